// Ranges of a live spreadsheet document: their geometry, values, formulas,
// hidden rows, selection and comments. The office has no Boolean cell, no
// error constant and no date cell: a Boolean is a number in the Boolean
// format, an error a formula of that error alone, a date a number in a date
// format, and each reads back as such.
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSheetAnnotationAnchor.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/util/NumberFormat.hpp>

#include <algorithm>
#include <cmath>

#include "calc/calc_model.h"
#include "support/cell_areas.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// Cells one read or write takes at most.
constexpr int64_t kMaxCellsPerCall = int64_t{1} << 24;

// Returns the first area IntersectAreas yields for the two single-area lists, or nullopt when they
// share no cell.
std::optional<CellArea> Common(const CellArea& a, const CellArea& b) {
  const std::vector<CellArea> common = IntersectAreas({a}, {b});
  if (common.empty()) return std::nullopt;
  return common.front();
}

// The error formulas by which cells hold error values.
std::u16string ErrorFormula(int32_t code) {
  // A code with no literal is written as a #VALUE! formula, so every code still produces an error
  // formula.
  const std::u16string_view literal = ErrorLiteral(code);
  return u"=" + std::u16string(literal.empty() ? u"#VALUE!" : literal);
}

// Matches only the exact text ErrorFormula builds for one of the seven listed codes, so a formula
// with anything beside the lone error literal is not treated as an error value.
bool IsErrorFormula(std::u16string_view formula) {
  for (int32_t code : {kErrorNull, kErrorDiv0, kErrorValue, kErrorRef, kErrorName, kErrorNum, kErrorNA}) {
    if (formula == ErrorFormula(code)) return true;
  }
  return false;
}

// NumberFormat types are bit flags: a date-only, time-only or combined date-time format all count
// as a date here.
bool IsDateType(int16_t type) { return (type & (css::util::NumberFormat::DATE | css::util::NumberFormat::TIME)) != 0; }
bool IsLogicalType(int16_t type) { return (type & css::util::NumberFormat::LOGICAL) != 0; }

// The number format key of every cell of `area` (rows of columns), from the
// office's blocks of equally formatted cells.
std::vector<std::vector<int32_t>> FormatKeys(const Reference<css::table::XCellRange>& cells, const CellArea& area) {
  // One key per cell of `area`, indexed [row - firstRow][column - firstColumn]; a cell no block
  // covers keeps key 0.
  std::vector<std::vector<int32_t>> keys(static_cast<size_t>(area.lastRow - area.firstRow + 1),
                                         std::vector<int32_t>(static_cast<size_t>(area.lastColumn - area.firstColumn + 1)));
  // Each block groups cells sharing one format and may consist of several rectangles, hence the
  // inner loop over its addresses.
  Reference<css::container::XIndexAccess> blocks =
      Reference<css::sheet::XUniqueCellFormatRangesSupplier>(cells, UNO_QUERY_THROW)->getUniqueCellFormatRanges();
  for (int32_t i = 0; i < blocks->getCount(); ++i) {
    Reference<css::sheet::XSheetCellRanges> block(blocks->getByIndex(i), UNO_QUERY_THROW);
    // The block's NumberFormat applies to every cell of every rectangle in the block.
    const int32_t key = Reference<css::beans::XPropertySet>(block, UNO_QUERY_THROW)->getPropertyValue("NumberFormat").get<int32_t>();
    for (const css::table::CellRangeAddress& address : block->getRangeAddresses()) {
      // Each rectangle is clipped to `area`, and rectangles outside it are skipped; e.g. area rows
      // 3–5 and a block over rows 1–4 fill only rows 3–4, at indices 0–1.
      const auto part = Common(FromAddress(address), area);
      if (!part) continue;
      for (int32_t r = part->firstRow; r <= part->lastRow; ++r) {
        for (int32_t c = part->firstColumn; c <= part->lastColumn; ++c) {
          keys[static_cast<size_t>(r - area.firstRow)][static_cast<size_t>(c - area.firstColumn)] = key;
        }
      }
    }
  }
  return keys;
}

}  // namespace

// Areas are not merged, so a cell lying in two areas (as Union can produce) counts twice.
int64_t CalcRange::Count() const {
  int64_t n = 0;
  for (const auto& a : areas_) n += CellCount(a);
  return n;
}

std::unique_ptr<Range> CalcRange::Area(int32_t index) const {
  // Areas are numbered from 1; an index outside 1..AreaCount() gives nullptr.
  if (index < 1 || index > AreaCount()) return nullptr;
  return std::make_unique<CalcRange>(*sheet_, std::vector<CellArea>{areas_[static_cast<size_t>(index - 1)]});
}

std::unique_ptr<Range> CalcRange::Offset(int32_t rows, int32_t columns) const {
  std::optional<std::vector<CellArea>> moved = OffsetAreas(areas_, rows, columns);
  // When OffsetAreas returns nothing, no range is made.
  if (!moved) return nullptr;
  return std::make_unique<CalcRange>(*sheet_, std::move(*moved));
}

std::unique_ptr<Range> CalcRange::Intersect(const Range& other) const {
  const auto* o = dynamic_cast<const CalcRange*>(&other);
  // Only ranges of this implementation on the very same sheet object can combine; anything else
  // gives nullptr.
  if (o == nullptr || o->sheet_ != sheet_) return nullptr;
  std::vector<CellArea> common = IntersectAreas(areas_, o->areas_);
  // An empty intersection gives nullptr rather than a range with no areas.
  if (common.empty()) return nullptr;
  return std::make_unique<CalcRange>(*sheet_, std::move(common));
}

std::unique_ptr<Range> CalcRange::Union(const Range& other) const {
  const auto* o = dynamic_cast<const CalcRange*>(&other);
  if (o == nullptr || o->sheet_ != sheet_) return nullptr;
  // The area lists are concatenated without merging, this range's first, so the result's first
  // area stays this range's first area.
  std::vector<CellArea> areas = areas_;
  areas.insert(areas.end(), o->areas_.begin(), o->areas_.end());
  return std::make_unique<CalcRange>(*sheet_, std::move(areas));
}

std::unique_ptr<Range> CalcRange::WithoutRows(const std::set<int32_t>& rows) const {
  std::vector<CellArea> kept = AreasWithoutRows(areas_, rows);
  // When every row is removed, nullptr is returned instead of an empty range.
  if (kept.empty()) return nullptr;
  return std::make_unique<CalcRange>(*sheet_, std::move(kept));
}

namespace {

// The hidden rows (by hand, by a filter or by a collapsed outline group)
// between two rows: those of the rows' full width that the office does not
// report as visible.
std::set<int32_t> HiddenRows(const CalcSheet& sheet, int32_t first, int32_t last) {
  std::set<int32_t> hidden;
  // The full width of the rows is queried, so a row counts as hidden only when none of its cells
  // is visible.
  Reference<css::table::XCellRange> rows = sheet.Cells({first, 1, last, host::kMaxColumns});
  // Cells returns null when the rows lie beyond the office's sheet; then no row is reported
  // hidden.
  if (!rows.is()) return hidden;
  // The span comes from the address Cells actually returned, which may be cut short, so rows past
  // the office's last row are never added as hidden.
  const CellArea span = FromAddress(Reference<css::sheet::XCellRangeAddressable>(rows, UNO_QUERY_THROW)->getRangeAddress());
  std::vector<std::pair<int32_t, int32_t>> visible;
  Reference<css::sheet::XSheetCellRanges> shown =
      Reference<css::sheet::XCellRangesQuery>(rows, UNO_QUERY_THROW)->queryVisibleCells();
  // Office rows are 0-based; the +1 turns them into the host's 1-based rows.
  for (const auto& address : shown->getRangeAddresses()) visible.emplace_back(address.StartRow + 1, address.EndRow + 1);
  std::sort(visible.begin(), visible.end());
  // Rows in the gaps between visible blocks are hidden; e.g. span 1–10 with visible 1–3 and 6–10
  // gives next = 4 after the first block, then adds 4 and 5, and next = 11 leaves nothing for the
  // tail.
  int32_t next = span.firstRow;
  for (const auto& [from, to] : visible) {
    for (int32_t r = next; r < from; ++r) hidden.insert(r);
    // std::max keeps `next` from moving backwards when a block overlaps one already passed.
    next = std::max(next, to + 1);
  }
  for (int32_t r = next; r <= span.lastRow; ++r) hidden.insert(r);
  return hidden;
}

}  // namespace

std::unique_ptr<Range> CalcRange::VisibleCells() const {
  // first starts at the largest row and last at the smallest so the min/max over the areas give
  // the row span they cover.
  int32_t first = host::kMaxRows, last = 1;
  for (const auto& a : areas_) {
    first = std::min(first, a.firstRow);
    last = std::max(last, a.lastRow);
  }
  // If the office query throws, the empty set makes every row count as visible.
  return WithoutRows(GuardedRead<std::set<int32_t>>({}, [&] { return HiddenRows(*sheet_, first, last); }));
}

std::unique_ptr<Range> CalcRange::CellsShownOrFolded() const {
  int32_t first = host::kMaxRows, last = 1;
  for (const auto& a : areas_) {
    first = std::min(first, a.firstRow);
    last = std::max(last, a.lastRow);
  }
  std::set<int32_t> hidden = GuardedRead<std::set<int32_t>>({}, [&] { return HiddenRows(*sheet_, first, last); });
  // Rows of collapsed groups stay: only rows hidden otherwise drop out. The
  // office cannot report its outline (and taking an expansion back with undo
  // brings a headless office down), so the groups are those made through the
  // host; in a document opened from a file every hidden row counts as hidden
  // by hand.
  for (const RowGroup& group : sheet_->Groups()) {
    if (!group.collapsed) continue;
    // Erasing a collapsed group's rows keeps them in the result even though the office reports
    // them as hidden.
    for (int32_t r = group.first; r <= group.last; ++r) hidden.erase(r);
  }
  return WithoutRows(hidden);
}

HostValue CalcRange::Read(bool asValue2) const {
  // Only the first area is read; other areas of a multi-area range are ignored.
  const CellArea& a = areas_.front();
  // The size cap is checked before the array is allocated, so an oversized range costs no memory
  // and reads as #VALUE!.
  if (CellCount(a) > kMaxCellsPerCall) return ErrorValue(kErrorValue);
  HostArray array(1, RowCount(), 1, ColumnCount());
  try {
    // Cells outside the used area are empty: only the used part is read.
    const auto part = Common(a, sheet_->UsedArea());
    // A missing intersection, or cells beyond the office's grid, leave every element of the array
    // empty.
    Reference<css::table::XCellRange> cells = part ? sheet_->Cells(*part) : nullptr;
    if (cells.is()) {
      // `read` is the clipped address actually fetched; its offset from `a` places the data
      // correctly within the array.
      const CellArea read = FromAddress(Reference<css::sheet::XCellRangeAddressable>(cells, UNO_QUERY_THROW)->getRangeAddress());
      const Sequence<Sequence<Any>> data = Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->getDataArray();
      // Format keys are loaded lazily, on the first number met, because FormatKeys walks every
      // format block of the range.
      std::vector<std::vector<int32_t>> keys;
      for (int32_t r = 0; r < data.getLength(); ++r) {
        for (int32_t c = 0; c < data[r].getLength(); ++c) {
          const Any& element = data[r][c];
          HostValue value;
          if (!element.hasValue()) {
            // The office leaves error cells out of the data.
            value = ErrorValue(HostErrorOf(cells->getCellByPosition(c, r)->getError()));
          } else if (element.getValueTypeClass() == css::uno::TypeClass_STRING) {
            const OUString text = element.get<OUString>();
            // An empty string stays a default (empty) HostValue rather than becoming empty text.
            if (!text.isEmpty()) value = HostValue::Text(ToU16(text));
          } else {
            const double number = element.get<double>();
            if (keys.empty()) keys = FormatKeys(cells, read);
            const int16_t type = sheet_->Book().FormatType(keys[static_cast<size_t>(r)][static_cast<size_t>(c)]);
            // A Boolean format wins even for Value2; a date format only yields a Date for Value,
            // so Value2 returns the plain serial number.
            if (IsLogicalType(type)) {
              value = HostValue::Boolean(number != 0);
            } else if (!asValue2 && IsDateType(type)) {
              value = HostValue::Date(number);
            } else {
              value = HostValue::Number(number);
            }
          }
          // Array positions are 1-based and offset by where the used part begins; e.g. `a`
          // starting at row 2 and `read` at row 4 put data row 0 into array row 3.
          array.Set(read.firstRow - a.firstRow + r + 1, read.firstColumn - a.firstColumn + c + 1, std::move(value));
        }
      }
    }
  } catch (const css::uno::Exception&) {
    // Any office exception turns the whole read into a single #VALUE! error.
    return ErrorValue(kErrorValue);
  }
  // A single-cell range returns its value directly instead of a 1×1 array.
  if (CellCount(a) == 1) return array.At(1, 1);
  return HostValue::Array(std::move(array));
}

HostResult CalcRange::Write(const HostValue& value, bool asValue2) {
  // Count covers every area, so a multi-area write is capped as a whole.
  if (Count() > kMaxCellsPerCall) return Fail(u"too many cells for one write");
  const HostArray& array = value.AsArray();
  auto tooLong = [](const HostValue& v) { return v.IsText() && v.AsText().size() > size_t(host::kMaxCellText); };
  // All text lengths are checked before anything is written, so a too-long text leaves the
  // document unchanged.
  if (tooLong(value)) return Fail(u"a text is longer than 32767 characters");
  if (value.IsArray()) {
    for (int32_t r = array.RowLower(); r <= array.RowUpper(); ++r) {
      for (int32_t c = array.ColumnLower(); c <= array.ColumnUpper(); ++c) {
        if (tooLong(array.At(r, c))) return Fail(u"a text is longer than 32767 characters");
      }
    }
  }
  // Cells that fall beyond the array's bounds receive #N/A.
  const HostValue na = ErrorValue(kErrorNA);
  return Guarded([&] {
    CalcBook& book = sheet_->Book();
    for (const CellArea& wanted : areas_) {
      Reference<css::table::XCellRange> cells = sheet_->Cells(wanted);
      // Areas handled before this one have already been written and stay written.
      if (!cells.is()) return Fail(u"the cells lie outside the office's sheet");
      const CellArea a = FromAddress(Reference<css::sheet::XCellRangeAddressable>(cells, UNO_QUERY_THROW)->getRangeAddress());
      const int32_t rows = a.lastRow - a.firstRow + 1, columns = a.lastColumn - a.firstColumn + 1;
      // Maps an office cell (r, c) of the clipped area to the array index relative to the
      // requested area's corner; e.g. lower bound 1, wanted.firstRow equal to a.firstRow and r = 2
      // give ar = 3. A scalar value fills every cell.
      auto elementAt = [&](int32_t r, int32_t c) -> const HostValue& {
        if (!value.IsArray()) return value;
        const int32_t ar = array.RowLower() + (r + a.firstRow - wanted.firstRow);
        const int32_t ac = array.ColumnLower() + (c + a.firstColumn - wanted.firstColumn);
        return array.Contains(ar, ac) ? array.At(ar, ac) : na;
      };
      Sequence<Sequence<Any>> data(rows);
      // These flags record whether any cell needs the second, per-cell pass for formats or error
      // formulas.
      bool numbers = false, dates = false, booleans = false, errors = false;
      for (int32_t r = 0; r < rows; ++r) {
        Sequence<Any> row(columns);
        Any* out = row.getArray();
        for (int32_t c = 0; c < columns; ++c) {
          const HostValue& element = elementAt(r, c);
          switch (element.Type()) {
            case ValueType::kNumber: out[c] <<= element.AsNumber(), numbers = true; break;
            // A date is written as its serial number; for Value2 it is treated as a plain number,
            // so no date format is applied.
            case ValueType::kDate: out[c] <<= element.AsNumber(), (asValue2 ? numbers : dates) = true; break;
            case ValueType::kBoolean: out[c] <<= (element.AsBoolean() ? 1.0 : 0.0), booleans = true; break;
            case ValueType::kText: out[c] <<= ToOUString(element.AsText()); break;
            // An error is written as an empty string first; its formula replaces that in the
            // second pass.
            case ValueType::kError: out[c] <<= OUString(), errors = true; break;
            default: out[c] <<= OUString(); break;
          }
        }
        data.getArray()[r] = row;
      }
      // The whole area is written in one call; formats and error formulas follow cell by cell.
      Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->setDataArray(data);
      if (!numbers && !dates && !booleans && !errors) continue;
      // The formats that make numbers Booleans and dates, and the error
      // formulas: a number written over a Boolean loses the Boolean format; a
      // date keeps a date format the cell has.
      const std::vector<std::vector<int32_t>> keys = FormatKeys(cells, a);
      // The date and date-time keys are looked up at most once per area and reused for every cell.
      std::optional<int32_t> dateKey, dateTimeKey;
      for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
          const HostValue& element = elementAt(r, c);
          const int16_t type = book.FormatType(keys[static_cast<size_t>(r)][static_cast<size_t>(c)]);
          std::optional<int32_t> key;
          // A Boolean gets the standard logical format unless its cell already has a logical
          // format.
          if (element.IsBoolean() && !IsLogicalType(type)) {
            key = book.StandardFormat(css::util::NumberFormat::LOGICAL);
          } else if ((element.IsNumber() || (element.IsDate() && asValue2)) && IsLogicalType(type)) {
            key = book.StandardFormat(css::util::NumberFormat::NUMBER);
          } else if (element.IsDate() && !asValue2 && !IsDateType(type)) {
            // A fractional serial takes the date-time format, a whole one the date-only format;
            // e.g. 45000.5 picks "m/d/yyyy h:mm" and 45000 picks "m/d/yyyy".
            const bool withTime = element.AsNumber() != std::floor(element.AsNumber());
            std::optional<int32_t>& wantedKey = withTime ? dateTimeKey : dateKey;
            // If FormatKey returns nothing, the key stays empty and the cell's format is left
            // unchanged.
            if (!wantedKey) wantedKey = book.FormatKey(withTime ? u"m/d/yyyy h:mm" : u"m/d/yyyy");
            key = wantedKey;
          }
          Reference<css::table::XCell> cell;
          // The cell is fetched only when it needs a format or an error formula.
          if (key || element.IsError()) cell = cells->getCellByPosition(c, r);
          if (key) Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->setPropertyValue("NumberFormat", Any(*key));
          // Setting the error formula after the bulk write replaces the empty string written for
          // the error.
          if (element.IsError()) cell->setFormula(ToOUString(ErrorFormula(element.ErrorCode())));
        }
      }
    }
    return HostResult::Success();
  });
}

std::u16string CalcRange::FormulaR1C1() const {
  return GuardedRead<std::u16string>(u"", [&]() -> std::u16string {
    // Only the cell at Row() and Column() is read; failures give an empty string through
    // GuardedRead.
    Reference<css::table::XCell> cell = sheet_->Uno()->getCellByPosition(Column() - 1, Row() - 1);
    if (cell->getType() != css::table::CellContentType_FORMULA) return u"";
    // An error value is held as a formula of the error alone: no formula.
    if (IsErrorFormula(ToU16(cell->getFormula()))) return u"";
    // Tokens are printed relative to this cell's address so relative references come out as
    // offsets from it.
    const css::table::CellAddress at(sheet_->OfficeIndex(), Column() - 1, Row() - 1);
    return u"=" + sheet_->Book().PrintR1C1(Reference<css::sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)->getTokens(), at);
  });
}

HostResult CalcRange::SetFormulaR1C1(std::u16string_view formula) {
  // Input that is empty or does not start with '=' is parsed as a constant and written like a
  // value.
  if (formula.empty() || formula.front() != u'=') return Write(ParseCellInput(formula), false);
  if (Count() > kMaxCellsPerCall) return Fail(u"too many cells for one write");
  return Guarded([&] {
    // Relative references in the tokens are offsets: one parse serves every cell.
    const css::table::CellAddress at(sheet_->OfficeIndex(), Column() - 1, Row() - 1);
    // Parsed once relative to the first cell; each cell then receives the same tokens, which keeps
    // relative references pointing the same distance away.
    const Sequence<css::sheet::FormulaToken> tokens = sheet_->Book().ParseR1C1(formula, at);
    for (const CellArea& a : areas_) {
      for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
        for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
          // Office positions are 0-based, column first, hence c - 1, r - 1.
          Reference<css::sheet::XFormulaTokens>(sheet_->Uno()->getCellByPosition(c - 1, r - 1), UNO_QUERY_THROW)
              ->setTokens(tokens);
        }
      }
    }
    return HostResult::Success();
  });
}

HostResult CalcRange::Select() {
  CalcWindow* window = sheet_->Book().CurrentWindow();
  // Selection is refused unless the current window shows this range's sheet.
  if (window == nullptr || window->ActiveSheet() != sheet_) {
    return Fail(u"a range can only be selected on the sheet the window shows");
  }
  return window->SelectAreas(*sheet_, areas_);
}

Comment* CalcRange::GetComment() {
  auto& comments = sheet_->Comments();
  const std::pair<int32_t, int32_t> at{Row(), Column()};
  auto it = comments.find(at);
  // Comment wrappers are cached in the sheet's map keyed by (row, column) and created on first
  // request.
  if (it == comments.end()) it = comments.emplace(at, std::make_unique<CalcComment>(*sheet_, Row(), Column())).first;
  if (it->second->Exists()) return it->second.get();
  // A wrapper whose annotation no longer exists is dropped, so a nullptr result leaves no entry
  // behind.
  comments.erase(it);
  return nullptr;
}

Comment* CalcRange::AddComment(std::u16string_view text) {
  // Fails when the text is too long or the cell already has a comment.
  if (text.size() > size_t(host::kMaxCellText) || GetComment() != nullptr) return nullptr;
  try {
    Reference<css::sheet::XSheetAnnotations> annotations =
        Reference<css::sheet::XSheetAnnotationsSupplier>(sheet_->Uno(), UNO_QUERY_THROW)->getAnnotations();
    annotations->insertNew(css::table::CellAddress(sheet_->OfficeIndex(), Column() - 1, Row() - 1), ToOUString(text));
  } catch (const css::uno::Exception&) {
    return nullptr;
  }
  // Looked up again so the fresh wrapper, now finding the inserted annotation, is returned.
  return GetComment();
}

}  // namespace tagwell::calc
