// In-memory spreadsheet host for tests: cells, formats, names, comments, tables,
// outline levels, windows and selections kept in plain containers.

#include "common/fake_workbook.h"

#include <algorithm>
#include <cmath>

#include "platform/xlsx/styles.h"
#include "support/text.h"

namespace tagwell {

namespace {

// The host's default palette, as RRGGBB.
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Names accepted by SetDocumentProperty, matched without regard to case; a stored property keeps
// the spelling given here.
constexpr std::u16string_view kBuiltinProperties[] = {
    u"Title", u"Subject", u"Author", u"Keywords", u"Comments", u"Category", u"Manager", u"Company",
};

// Width reported by ColumnWidth for any column that has no entry in columnWidths_.
constexpr double kDefaultColumnWidth = 8.43;
// rowGroups_ counts groupings per row and OutlineLevel adds 1, so a row at this count is at level
// 8 and Group refuses to go deeper.
constexpr int32_t kMaxRowGroupings = 7;  // the host's outline has 8 levels

// Unpacks each packed entry into its three bytes, for example 0x123456 into 0x12, 0x34, 0x56; the
// casts to uint8_t keep only the low byte of each shift.
HostPalette DefaultPalette() {
  HostPalette palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t rgb = kDefaultPalette[i];
    palette[i] = RgbColor(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                          static_cast<uint8_t>(rgb));
  }
  return palette;
}

// Maps the four border side constants to slots 0 to 3 of a cell's borderStyle and borderWeight
// arrays; any other value gives nullopt, which setters report as a failure and BorderLineStyle as
// no common style.
std::optional<size_t> SideIndex(int32_t side) {
  switch (side) {
    case host::kBorderLeft: return 0;
    case host::kBorderTop: return 1;
    case host::kBorderRight: return 2;
    case host::kBorderBottom: return 3;
    default: return std::nullopt;
  }
}

// Merges a partial font: only fields of change that test as set overwrite target, so a change
// carrying just a size keeps the name, flags and colours already in target.
void ApplyFont(HostFont& target, const HostFont& change) {
  if (change.name) target.name = change.name;
  if (change.size) target.size = change.size;
  if (change.bold) target.bold = change.bold;
  if (change.italic) target.italic = change.italic;
  if (change.colorIndex) target.colorIndex = change.colorIndex;
  if (change.color) target.color = change.color;
}

// Rows and columns are 1-based and both bounds are inclusive.
bool InSheet(int32_t row, int32_t column) {
  return row >= 1 && row <= host::kMaxRows && column >= 1 && column <= host::kMaxColumns;
}

// Normalises two corners given in any order, so (5, 7) and (2, 3) give rows 2 to 5 and columns 3
// to 7.
CellArea Ordered(int32_t row1, int32_t column1, int32_t row2, int32_t column2) {
  return {std::min(row1, row2), std::min(column1, column2), std::max(row1, row2), std::max(column1, column2)};
}

// Only the rows are checked: any area running from row 1 to the last row counts, whatever its
// columns.
bool WholeColumns(const CellArea& area) { return area.firstRow == 1 && area.lastRow == host::kMaxRows; }

// Computed in 64 bits so whole-sheet areas cannot overflow; rows 2 to 4 by columns 1 to 4 gives 3
// * 4 = 12.
int64_t CellCount(const CellArea& area) {
  return (static_cast<int64_t>(area.lastRow) - area.firstRow + 1) *
         (static_cast<int64_t>(area.lastColumn) - area.firstColumn + 1);
}

// Recurses into arrays, visiting every element between the lower and upper bounds inclusive, so
// one long text anywhere in a nested value makes the whole value too long.
bool TextTooLong(const HostValue& value) {
  if (value.IsText()) return value.AsText().size() > static_cast<size_t>(host::kMaxCellText);
  if (!value.IsArray()) return false;
  const HostArray& array = value.AsArray();
  for (int32_t r = array.RowLower(); r <= array.RowUpper(); ++r) {
    for (int32_t c = array.ColumnLower(); c <= array.ColumnUpper(); ++c) {
      if (TextTooLong(array.At(r, c))) return true;
    }
  }
  return false;
}

// Shared failure for every operation that would touch more than kFakeCellLimit cells, checked
// before anything changes.
HostResult TooManyCells() {
  return HostResult::Failure(u"the in-memory workbook handles at most " + Decimal(kFakeCellLimit) +
                             u" cells in one call");
}

// "Bob's list" from "'Bob''s list'"; plain names unchanged.
std::u16string UnquoteSheetName(std::u16string_view text) {
  // Text shorter than two characters, or not wrapped in single quotes at both ends, is returned as
  // given; a lone quote stays a lone quote.
  if (text.size() < 2 || text.front() != u'\'' || text.back() != u'\'') return std::u16string(text);
  std::u16string out;
  const std::u16string_view inner = text.substr(1, text.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    out.push_back(inner[i]);
    // After copying a quote, a second quote right behind it is skipped, so the inner text Bob''s
    // list becomes Bob's list.
    if (inner[i] == u'\'' && i + 1 < inner.size() && inner[i + 1] == u'\'') ++i;
  }
  return out;
}

}  // namespace

// ---- FakeComment ----

FakeComment::FakeComment(FakeWorksheet& sheet, std::u16string text) : sheet_(sheet), text_(std::move(text)) {}

// Every comment setter marks the owning workbook changed so Saved state reflects edits to comments
// too.
HostResult FakeComment::SetText(std::u16string_view text) {
  text_ = std::u16string(text);
  sheet_.Book().MarkChanged();
  return {};
}

HostResult FakeComment::SetVisible(bool visible) {
  visible_ = visible;
  sheet_.Book().MarkChanged();
  return {};
}

HostResult FakeComment::SetSize(double width, double height) {
  // Zero or negative sizes are refused before either dimension is stored.
  if (width <= 0 || height <= 0) return HostResult::Failure(u"comment size must be positive");
  width_ = width;
  height_ = height;
  sheet_.Book().MarkChanged();
  return {};
}

HostResult FakeComment::SetGradientFill(int32_t style, int32_t variant, int32_t color1, int32_t color2) {
  // The fields are stored as given, with no range check on style, variant or colours.
  gradient = Gradient{style, variant, color1, color2};
  sheet_.Book().MarkChanged();
  return {};
}

HostResult FakeComment::SetCharactersFont(int32_t start, int32_t length, const HostFont& font) {
  // Each call appends a run rather than replacing overlapping ones, so runs keep the order they
  // were set in; a length of 0 is accepted.
  if (start < 1 || length < 0) return HostResult::Failure(u"character positions start at 1");
  runs.push_back(Run{start, length, font});
  sheet_.Book().MarkChanged();
  return {};
}

// ---- FakeName ----

FakeName::FakeName(FakeWorkbook& book, FakeWorksheet* scope, std::u16string name, FakeWorksheet* target,
                   CellArea area)
    : book_(book), scope_(scope), name_(std::move(name)), target_(target), area_(area) {}

// A raw name keeps its R1C1 text as given and has no target sheet; RefersToRange answers null for
// it.
FakeName::FakeName(FakeWorkbook& book, FakeWorksheet* scope, std::u16string name, std::u16string refersToR1C1)
    : book_(book), scope_(scope), name_(std::move(name)), rawReference_(std::move(refersToR1C1)) {}

// A sheet-scoped name reads as the quoted sheet name, '!', then the plain name; a workbook-level
// name is the plain name alone.
std::u16string FakeName::Name() const {
  if (scope_ == nullptr) return name_;
  return QuoteSheetName(scope_->Name()) + u"!" + name_;
}

Worksheet* FakeName::Scope() const { return scope_; }

std::u16string FakeName::RefersToR1C1() const {
  // A raw reference wins; otherwise the text is built from the target sheet's current name, so
  // renaming the sheet changes the result.
  if (rawReference_) return *rawReference_;
  return R1C1Reference(target_->Name(), area_);
}

std::unique_ptr<Range> FakeName::RefersToRange() const {
  // Raw names and names with no target have no range to give.
  if (rawReference_ || target_ == nullptr) return nullptr;
  return std::make_unique<FakeRange>(*target_, std::vector<CellArea>{area_});
}

HostResult FakeName::Delete() {
  // RemoveName frees this object, so nothing after this call may touch a member.
  book_.RemoveName(this);  // destroys this object
  return {};
}

// Switching to an area also drops any raw reference, so a raw name redefined through DefineName
// becomes an ordinary area name.
void FakeName::Redefine(FakeWorksheet* target, CellArea area) {
  target_ = target;
  area_ = area;
  rawReference_.reset();
}

// ---- FakeRange ----

FakeRange::FakeRange(FakeWorksheet& sheet, std::vector<CellArea> areas) : sheet_(&sheet), areas_(std::move(areas)) {
  // Guarantees at least one area, so front() in RowCount, ColumnCount, Value and the rest is
  // always valid.
  if (areas_.empty()) areas_.push_back(CellArea{});
}

Worksheet& FakeRange::Sheet() const { return *sheet_; }

// RowCount and ColumnCount describe the first area only, even for a range of several areas.
int32_t FakeRange::RowCount() const { return areas_.front().lastRow - areas_.front().firstRow + 1; }

int32_t FakeRange::ColumnCount() const { return areas_.front().lastColumn - areas_.front().firstColumn + 1; }

// Sums the areas as stored; areas that overlap, as Union can produce, are counted once for each
// area.
int64_t FakeRange::Count() const {
  int64_t n = 0;
  for (const auto& area : areas_) n += CellCount(area);
  return n;
}

std::unique_ptr<Range> FakeRange::Area(int32_t index) const {
  // Area numbers start at 1; 0 or a number past AreaCount gives null.
  if (index < 1 || index > AreaCount()) return nullptr;
  return std::make_unique<FakeRange>(*sheet_, std::vector<CellArea>{areas_[index - 1]});
}

std::unique_ptr<Range> FakeRange::Offset(int32_t rows, int32_t columns) const {
  std::vector<CellArea> moved;
  for (const auto& area : areas_) {
    // Shifted in 64 bits so large offsets cannot wrap before the bounds test.
    const int64_t r1 = int64_t{area.firstRow} + rows, r2 = int64_t{area.lastRow} + rows;
    const int64_t c1 = int64_t{area.firstColumn} + columns, c2 = int64_t{area.lastColumn} + columns;
    // If any area would leave the sheet the whole offset fails; shifting rows 1 to 3 by -1 gives
    // row 0 and so null.
    if (r1 < 1 || c1 < 1 || r2 > host::kMaxRows || c2 > host::kMaxColumns) return nullptr;
    moved.push_back({static_cast<int32_t>(r1), static_cast<int32_t>(c1), static_cast<int32_t>(r2),
                     static_cast<int32_t>(c2)});
  }
  return std::make_unique<FakeRange>(*sheet_, std::move(moved));
}

// hiddenRows_ is walked in ascending order from each area's first row; every hidden row ends the
// current run of kept rows and the next run starts below it.
std::unique_ptr<Range> FakeRange::WithoutHiddenRows(bool keepFolded) const {
  std::vector<CellArea> kept;
  for (const auto& area : areas_) {
    int32_t start = area.firstRow;
    for (auto it = sheet_->hiddenRows_.lower_bound(area.firstRow);
         it != sheet_->hiddenRows_.end() && *it <= area.lastRow; ++it) {
      // With keepFolded, a hidden row that a collapsed group folds away is treated as shown and
      // stays in the run.
      if (keepFolded && sheet_->FoldedAway(*it)) continue;
      // Worked case: area rows 2 to 8 with rows 4 and 5 hidden pushes 2 to 3 here, skips the empty
      // run between 4 and 5, and the tail push below adds 6 to 8.
      if (*it > start) kept.push_back({start, area.firstColumn, *it - 1, area.lastColumn});
      start = *it + 1;
    }
    if (start <= area.lastRow) kept.push_back({start, area.firstColumn, area.lastRow, area.lastColumn});
  }
  // An area made only of hidden rows leaves nothing, and an empty result is reported as null
  // rather than as a default area.
  if (kept.empty()) return nullptr;
  return std::make_unique<FakeRange>(*sheet_, std::move(kept));
}

std::unique_ptr<Range> FakeRange::VisibleCells() const { return WithoutHiddenRows(false); }

std::unique_ptr<Range> FakeRange::CellsShownOrFolded() const { return WithoutHiddenRows(true); }

// Only ranges of the same fake sheet can be combined; any other range gives null.
std::unique_ptr<Range> FakeRange::Intersect(const Range& other) const {
  const auto* fake = dynamic_cast<const FakeRange*>(&other);
  if (fake == nullptr || fake->sheet_ != sheet_) return nullptr;
  std::vector<CellArea> common;
  for (const auto& a : areas_) {
    for (const auto& b : fake->areas_) {
      // Each pair of areas is clipped to its overlap; rows 1 to 5 with rows 3 to 9 gives rows 3 to
      // 5, and pairs with no overlap are dropped.
      const CellArea c{std::max(a.firstRow, b.firstRow), std::max(a.firstColumn, b.firstColumn),
                       std::min(a.lastRow, b.lastRow), std::min(a.lastColumn, b.lastColumn)};
      if (c.firstRow <= c.lastRow && c.firstColumn <= c.lastColumn) common.push_back(c);
    }
  }
  if (common.empty()) return nullptr;
  return std::make_unique<FakeRange>(*sheet_, std::move(common));
}

std::unique_ptr<Range> FakeRange::Union(const Range& other) const {
  const auto* fake = dynamic_cast<const FakeRange*>(&other);
  if (fake == nullptr || fake->sheet_ != sheet_) return nullptr;
  // Areas are concatenated without merging, so shared cells appear in both areas and Count
  // includes them twice.
  std::vector<CellArea> areas = areas_;
  areas.insert(areas.end(), fake->areas_.begin(), fake->areas_.end());
  return std::make_unique<FakeRange>(*sheet_, std::move(areas));
}

const FakeCell& FakeRange::FirstCell() const {
  // A shared default cell answers reads on cells that were never stored, so reading never creates
  // entries in cells_.
  static const FakeCell empty;
  const FakeCell* cell = sheet_->FindCell(Row(), Column());
  return cell != nullptr ? *cell : empty;
}

std::u16string FakeRange::FormatOf(const FakeCell& cell, int32_t column) const {
  // The cell's own format wins, then the format of its column, then "General".
  if (cell.numberFormat) return *cell.numberFormat;
  const auto it = sheet_->columnFormats_.find(column);
  return it != sheet_->columnFormats_.end() ? it->second : u"General";
}

// As the host's Value: a number reads as a date in a date format, and a date
// as its number in any other format.
HostValue FakeRange::Shown(const FakeCell& cell, int32_t column) const {
  // Only numbers and dates are reinterpreted; text, booleans, errors and empty values pass through
  // unchanged.
  if (!cell.value.IsNumber() && !cell.value.IsDate()) return cell.value;
  const double number = cell.value.AsNumber();
  // The stored serial number is kept and only its kind follows the format, so one stored value
  // reads as a date under "m/d/yyyy" and as a number under "General".
  return xlsx::IsDateFormatCode(ToUtf8(FormatOf(cell, column))) ? HostValue::Date(number) : HostValue::Number(number);
}

HostValue FakeRange::Value() const {
  const CellArea& area = areas_.front();
  // Larger reads are beyond the fake: they answer empty.
  if (CellCount(area) > kFakeCellLimit) return HostValue();
  // A single cell answers a scalar; anything larger answers a 1-based array sized from the first
  // area.
  if (CellCount(area) == 1) return Shown(FirstCell(), Column());
  HostArray array(1, RowCount(), 1, ColumnCount());
  for (int32_t r = area.firstRow; r <= area.lastRow; ++r) {
    for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) {
      if (const FakeCell* cell = sheet_->FindCell(r, c)) {
        // Array positions are relative to the area's top-left cell; cells not stored are skipped
        // and keep the array's initial element.
        array.Set(r - area.firstRow + 1, c - area.firstColumn + 1, Shown(*cell, c));
      }
    }
  }
  return HostValue::Array(std::move(array));
}

// The shown value is converted afterwards, so Value2 sees the same date and number interpretation
// as Value.
HostValue FakeRange::Value2() const { return ToValue2(Value()); }

HostResult FakeRange::Write(const HostValue& value, bool asValue2) {
  // Both checks run before any cell is touched, so a failure leaves the sheet unchanged.
  if (TextTooLong(value)) {
    return HostResult::Failure(u"a text is longer than " + Decimal(host::kMaxCellText) + u" characters");
  }
  if (Count() > kFakeCellLimit) return TooManyCells();
  const HostArray& array = value.AsArray();
  for (const auto& area : areas_) {
    for (int32_t r = area.firstRow; r <= area.lastRow; ++r) {
      for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) {
        HostValue element = value;
        if (value.IsArray()) {
          // Each area is filled from the array's lower bounds again, so several areas receive the
          // same leading elements.
          const int32_t ar = array.RowLower() + (r - area.firstRow);
          const int32_t ac = array.ColumnLower() + (c - area.firstColumn);
          // Positions past the array's extent get #N/A; a 2 by 2 array written to a 3 by 3 area
          // fills the third row and third column with #N/A.
          element = array.Contains(ar, ac) ? array.At(ar, ac) : ErrorValue(kErrorNA);
        }
        if (asValue2) element = ToValue2(element);
        // An empty text is stored as an empty value.
        if (element.IsText() && element.AsText().empty()) element = HostValue();
        FakeCell& cell = sheet_->CellAt(r, c);
        // A date given to a cell not formatted as one gets the host's date format.
        if (element.IsDate() && !xlsx::IsDateFormatCode(ToUtf8(FormatOf(cell, c)))) {
          const double day = element.AsNumber();
          // A date with a fractional day gets a format that shows the time as well: 45000.5 gets
          // "m/d/yyyy h:mm", while 45000 gets "m/d/yyyy".
          cell.numberFormat = day != std::floor(day) ? u"m/d/yyyy h:mm" : u"m/d/yyyy";
        }
        cell.value = std::move(element);
        // Writing a value removes any formula the cell held.
        cell.formula.clear();
      }
    }
  }
  sheet_->Book().MarkChanged();
  return {};
}

HostResult FakeRange::SetValue(const HostValue& value) { return Write(value, false); }

HostResult FakeRange::SetValue2(const HostValue& value) { return Write(value, true); }

std::u16string FakeRange::FormulaR1C1() const { return FirstCell().formula; }

HostResult FakeRange::SetFormulaR1C1(std::u16string_view formula) {
  // Input not starting with '=' is parsed as typed cell input and written as a value, going
  // through the same checks as SetValue.
  if (formula.empty() || formula.front() != u'=') return Write(ParseCellInput(formula), false);
  return ForEachCell([&](FakeCell& cell) {
    cell.formula = std::u16string(formula);
    cell.value = HostValue();  // formulas are not calculated
  });
}

// Checks the limit first, then applies change to every position of every area; CellAt creates an
// entry for each position, so formatting blank cells enlarges UsedRange.
HostResult FakeRange::ForEachCell(const std::function<void(FakeCell&)>& change) {
  if (Count() > kFakeCellLimit) return TooManyCells();
  for (const auto& area : areas_) {
    for (int32_t r = area.firstRow; r <= area.lastRow; ++r) {
      for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) change(sheet_->CellAt(r, c));
    }
  }
  sheet_->Book().MarkChanged();
  return {};
}

std::u16string FakeRange::NumberFormat() const { return FormatOf(FirstCell(), Column()); }

HostResult FakeRange::SetNumberFormat(std::u16string_view format) {
  // Whole-column areas are stored per column; if even one area is not whole columns, every area is
  // formatted cell by cell instead.
  const bool allWholeColumns =
      std::all_of(areas_.begin(), areas_.end(), [](const CellArea& a) { return WholeColumns(a); });
  if (!allWholeColumns) return ForEachCell([&](FakeCell& cell) { cell.numberFormat = std::u16string(format); });
  // A whole column keeps its format for itself and passes it to the cells it holds.
  for (const auto& area : areas_) {
    // Later cells in these columns pick the format up through FormatOf without any entry being
    // created.
    for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) sheet_->columnFormats_[c] = std::u16string(format);
  }
  // Existing cells get the format too, because a cell's own format takes precedence over its
  // column's in FormatOf.
  for (auto& [key, cell] : sheet_->cells_) {
    for (const auto& area : areas_) {
      if (key.second >= area.firstColumn && key.second <= area.lastColumn) cell.numberFormat = std::u16string(format);
    }
  }
  sheet_->Book().MarkChanged();
  return {};
}

double FakeRange::ColumnWidth() const {
  // Width of the range's own column, falling back to kDefaultColumnWidth.
  const auto it = sheet_->columnWidths_.find(Column());
  return it != sheet_->columnWidths_.end() ? it->second : kDefaultColumnWidth;
}

HostResult FakeRange::SetColumnWidth(double width) {
  // Both bounds are inclusive; a width of 0 is accepted.
  if (width < 0 || width > 255) return HostResult::Failure(u"column width must be 0 to 255");
  for (const auto& area : areas_) {
    // Widths are kept per column, so a range of any rows sets the whole column.
    for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) sheet_->columnWidths_[c] = width;
  }
  sheet_->Book().MarkChanged();
  return {};
}

bool FakeRange::WrapText() const { return FirstCell().wrapText; }

HostResult FakeRange::SetWrapText(bool wrap) {
  return ForEachCell([&](FakeCell& cell) { cell.wrapText = wrap; });
}

HostFont FakeRange::Font() const {
  // Starts from the workbook's normal style, resets bold, italic and colour to their plain values,
  // then overlays only the fields the first cell set itself; a cell that set only bold reports the
  // normal size and name.
  HostFont font = sheet_->Book().NormalStyleFont();
  font.bold = false;
  font.italic = false;
  font.colorIndex = host::kColorIndexAutomatic;
  font.color = 0;
  ApplyFont(font, FirstCell().font);
  return font;
}

HostResult FakeRange::SetFont(const HostFont& font) {
  // A non-positive size fails before any cell is changed.
  if (font.size && *font.size <= 0) return HostResult::Failure(u"font size must be positive");
  return ForEachCell([&](FakeCell& cell) { ApplyFont(cell.font, font); });
}

int32_t FakeRange::InteriorColorIndex() const { return FirstCell().interiorColorIndex; }

HostResult FakeRange::SetInteriorColorIndex(int32_t colorIndex) {
  // kNone clears the fill; other indexes must fall within the 56-entry palette.
  if (colorIndex != host::kNone && (colorIndex < 1 || colorIndex > 56)) {
    return HostResult::Failure(u"colour index must be 1 to 56");
  }
  return ForEachCell([&](FakeCell& cell) { cell.interiorColorIndex = colorIndex; });
}

std::optional<int32_t> FakeRange::BorderLineStyle(int32_t side) const {
  const auto index = SideIndex(side);
  // An unknown side or a range beyond the limit gives nullopt, as does a range with mixed styles.
  if (!index || Count() > kFakeCellLimit) return std::nullopt;
  std::optional<int32_t> style;
  for (const auto& area : areas_) {
    for (int32_t r = area.firstRow; r <= area.lastRow; ++r) {
      for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) {
        const FakeCell* cell = sheet_->FindCell(r, c);
        // Cells never stored count as having no border.
        const int32_t s = cell != nullptr ? cell->borderStyle[*index] : host::kNone;
        // The first cell seeds the answer and the first different style ends the scan; kNone on
        // both of two cells gives kNone, kNone beside continuous gives nullopt.
        if (style && *style != s) return std::nullopt;
        style = s;
      }
    }
  }
  return style;
}

HostResult FakeRange::SetBorderLineStyle(int32_t side, int32_t lineStyle) {
  const auto index = SideIndex(side);
  if (!index) return HostResult::Failure(u"unknown border side");
  return ForEachCell([&](FakeCell& cell) { cell.borderStyle[*index] = lineStyle; });
}

HostResult FakeRange::SetBorderWeight(int32_t side, int32_t weight) {
  const auto index = SideIndex(side);
  if (!index) return HostResult::Failure(u"unknown border side");
  return ForEachCell([&](FakeCell& cell) {
    cell.borderWeight[*index] = weight;
    // A side without a line gets a continuous one, so the weight applies to a drawn line.
    if (cell.borderStyle[*index] == host::kNone) cell.borderStyle[*index] = host::kLineStyleContinuous;
  });
}

HostResult FakeRange::SetAllBordersWeight(int32_t weight) {
  return ForEachCell([&](FakeCell& cell) {
    // Same rule as SetBorderWeight, applied to all four slots.
    for (size_t i = 0; i < 4; ++i) {
      cell.borderWeight[i] = weight;
      if (cell.borderStyle[i] == host::kNone) cell.borderStyle[i] = host::kLineStyleContinuous;
    }
  });
}

int32_t FakeRange::HorizontalAlignment() const { return FirstCell().horizontalAlignment; }

HostResult FakeRange::SetHorizontalAlignment(int32_t alignment) {
  return ForEachCell([&](FakeCell& cell) { cell.horizontalAlignment = alignment; });
}

HostResult FakeRange::Group() {
  // The limit here is on rows, since grouping stores nothing per column.
  int64_t rows = 0;
  for (const auto& area : areas_) rows += int64_t{area.lastRow} - area.firstRow + 1;
  if (rows > kFakeCellLimit) return TooManyCells();
  for (const auto& area : areas_) {
    for (int32_t r = area.firstRow; r <= area.lastRow; ++r) {
      // Every row is checked before any is changed, so a too-deep row leaves the outline
      // untouched; rows checked here gain a zero entry in rowGroups_, which OutlineLevel treats
      // like a missing one.
      if (sheet_->rowGroups_[r] >= kMaxRowGroupings) return HostResult::Failure(u"outline is 8 levels deep already");
    }
  }
  for (const auto& area : areas_) {
    for (int32_t r = area.firstRow; r <= area.lastRow; ++r) ++sheet_->rowGroups_[r];
  }
  sheet_->Book().MarkChanged();
  return {};
}

// The range's row is taken as the summary row; the group is the block of rows directly above it
// with a deeper outline level.
HostResult FakeRange::SetShowDetail(bool show) {
  const int32_t summary = Row();
  const int32_t level = sheet_->OutlineLevel(summary);
  int32_t first = summary;
  while (first > 1 && sheet_->OutlineLevel(first - 1) > level) --first;
  // No deeper row directly above means the row summarises no group.
  if (first == summary) return HostResult::Failure(u"the row is not the summary row of a group");
  for (int32_t r = first; r < summary; ++r) {
    if (show) {
      // Showing unhides every row of the block, including ones hidden by SetRowHidden.
      sheet_->hiddenRows_.erase(r);
    } else {
      sheet_->hiddenRows_.insert(r);
    }
  }
  if (show) {
    // The collapsed mark on the summary row is what FoldedAway reads.
    sheet_->collapsedRows_.erase(summary);
  } else {
    sheet_->collapsedRows_.insert(summary);
  }
  sheet_->Book().MarkChanged();
  return {};
}

HostResult FakeRange::Select() {
  FakeWindow* window = sheet_->Book().CurrentWindow();
  // Selection fails if the workbook has no current window or that window shows another sheet.
  if (window == nullptr || window->ActiveSheet() != sheet_) {
    return HostResult::Failure(u"a range can only be selected on the sheet the window shows");
  }
  // The range's own top-left cell becomes the active cell.
  window->SetSelection(sheet_, areas_, Row(), Column());
  return {};
}

Comment* FakeRange::GetComment() {
  // A comment belongs to the top-left cell of the range.
  const auto it = sheet_->comments_.find({Row(), Column()});
  return it != sheet_->comments_.end() ? it->second.get() : nullptr;
}

Comment* FakeRange::AddComment(std::u16string_view text) {
  // operator[] makes an empty slot when the cell has none, and the test below keeps an existing
  // comment in place.
  auto& slot = sheet_->comments_[{Row(), Column()}];
  if (slot) return nullptr;  // the cell has a comment already
  slot = std::make_unique<FakeComment>(*sheet_, std::u16string(text));
  sheet_->Book().MarkChanged();
  return slot.get();
}

// ---- FakeWorksheet ----

FakeWorksheet::FakeWorksheet(FakeWorkbook& book, std::u16string name) : book_(book), name_(std::move(name)) {}

Workbook& FakeWorksheet::Parent() { return book_; }

HostResult FakeWorksheet::SetName(std::u16string_view name) {
  if (!IsValidSheetName(name)) {
    // Validity is checked first, then uniqueness against the other sheets without regard to case;
    // renaming a sheet to its own name in another case is allowed.
    return HostResult::Failure(u"a sheet name has 1 to 31 characters, none of [ ] : * ? / \\");
  }
  for (int32_t i = 1; i <= book_.SheetCount(); ++i) {
    const FakeWorksheet* other = book_.Sheet(i);
    if (other != this && EqualsNoCase(other->Name(), name)) {
      return HostResult::Failure(u"another sheet is named " + std::u16string(name));
    }
  }
  name_ = std::u16string(name);
  book_.MarkChanged();
  return {};
}

int32_t FakeWorksheet::Index() const {
  // Position is 1-based; 0 means the sheet is no longer in the book.
  for (int32_t i = 1; i <= book_.SheetCount(); ++i) {
    if (book_.Sheet(i) == this) return i;
  }
  return 0;
}

HostResult FakeWorksheet::Activate() {
  FakeWindow* window = book_.CurrentWindow();
  // Showing goes through the book's current window, so activating fails when the book has none.
  if (window == nullptr) return HostResult::Failure(u"the workbook has no window");
  window->Show(this);
  return {};
}

std::unique_ptr<Range> FakeWorksheet::Cell(int32_t row, int32_t column) {
  return CellRange(row, column, row, column);
}

std::unique_ptr<Range> FakeWorksheet::CellRange(int32_t row1, int32_t column1, int32_t row2, int32_t column2) {
  // Only sheets of worksheet type hand out ranges, and both corners must lie on the sheet; corners
  // may come in any order.
  if (type_ != host::kWorksheetType || !InSheet(row1, column1) || !InSheet(row2, column2)) return nullptr;
  return std::make_unique<FakeRange>(*this, std::vector<CellArea>{Ordered(row1, column1, row2, column2)});
}

std::unique_ptr<Range> FakeWorksheet::Rows(int32_t first, int32_t last) {
  // A row range spans every column; a column range spans every row, which is what WholeColumns
  // recognises.
  return CellRange(first, 1, last, host::kMaxColumns);
}

std::unique_ptr<Range> FakeWorksheet::Columns(int32_t first, int32_t last) {
  return CellRange(1, first, host::kMaxRows, last);
}

std::unique_ptr<Range> FakeWorksheet::UsedRange() {
  // An empty sheet reports A1.
  if (cells_.empty()) return Cell(1, 1);
  // cells_ is ordered by row then column, so its first and last keys give the first and last rows;
  // columns need the scan below. Any stored entry counts, including one that holds only
  // formatting.
  CellArea used{cells_.begin()->first.first, cells_.begin()->first.second, cells_.rbegin()->first.first,
                cells_.begin()->first.second};
  for (const auto& entry : cells_) {
    used.firstColumn = std::min(used.firstColumn, entry.first.second);
    used.lastColumn = std::max(used.lastColumn, entry.first.second);
  }
  return CellRange(used.firstRow, used.firstColumn, used.lastRow, used.lastColumn);
}

// Counts names scoped to this sheet; the sorted list is rebuilt on every call, so an index can
// point to another name after a name is added.
int32_t FakeWorksheet::NameCount() const { return static_cast<int32_t>(book_.SortedNames(this).size()); }

WorkbookName* FakeWorksheet::NameAt(int32_t index) {
  const auto names = book_.SortedNames(this);
  if (index < 1 || index > static_cast<int32_t>(names.size())) return nullptr;
  return names[index - 1];
}

WorkbookName* FakeWorksheet::AddName(std::u16string_view name, const Range& refersTo) {
  return book_.DefineName(this, name, refersTo);
}

WorkbookName* FakeWorksheet::AddRawName(std::u16string_view name, std::u16string_view refersToR1C1) {
  return book_.DefineRawName(this, name, refersToR1C1);
}

std::u16string FakeWorksheet::AddTable(const Range& range) {
  const auto* fake = dynamic_cast<const FakeRange*>(&range);
  // A table needs one area of this sheet; anything else gives an empty name rather than a failure.
  if (fake == nullptr || &fake->Sheet() != this || fake->AreaCount() != 1) return {};
  const CellArea area = fake->Areas().front();
  for (const auto& table : tables_) {
    // Rectangles overlap when they overlap on both axes; tables that only touch at an edge are
    // allowed.
    const bool overlap = area.firstRow <= table.area.lastRow && table.area.firstRow <= area.lastRow &&
                         area.firstColumn <= table.area.lastColumn && table.area.firstColumn <= area.lastColumn;
    if (overlap) return {};
  }
  // The name comes from the workbook so it is unique across all sheets.
  tables_.push_back(Table{book_.NextTableName(), area});
  book_.MarkChanged();
  return tables_.back().name;
}

HostResult FakeWorksheet::RenameTable(std::u16string_view name, std::u16string_view newName) {
  const auto it = std::find_if(tables_.begin(), tables_.end(),
                               [&](const Table& table) { return EqualsNoCase(table.name, name); });
  if (it == tables_.end()) return HostResult::Failure(u"no table named " + std::u16string(name));
  if (!IsValidDefinedName(newName)) return HostResult::Failure(u"not a valid table name");
  // Changing only the case of a table's own name skips the taken test, which would otherwise find
  // the table itself.
  if (!EqualsNoCase(it->name, newName) && book_.TableNameTaken(newName)) {
    return HostResult::Failure(u"another table is named " + std::u16string(newName));
  }
  it->name = std::u16string(newName);
  book_.MarkChanged();
  return {};
}

std::unique_ptr<Range> FakeWorksheet::MultiRange(std::vector<CellArea> areas) {
  // Any area off the sheet fails the whole range; the others are normalised so first is never
  // after last.
  if (areas.empty() || type_ != host::kWorksheetType) return nullptr;
  for (auto& area : areas) {
    if (!InSheet(area.firstRow, area.firstColumn) || !InSheet(area.lastRow, area.lastColumn)) return nullptr;
    area = Ordered(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
  }
  return std::make_unique<FakeRange>(*this, std::move(areas));
}

// Only the set changes; the workbook is not marked changed.
void FakeWorksheet::SetRowHidden(int32_t row, bool hidden) {
  if (hidden) {
    hiddenRows_.insert(row);
  } else {
    hiddenRows_.erase(row);
  }
}

int32_t FakeWorksheet::OutlineLevel(int32_t row) const {
  const auto it = rowGroups_.find(row);
  // Rows with no groupings are at level 1, so a row grouped twice is at level 3.
  return 1 + (it != rowGroups_.end() ? it->second : 0);
}

bool FakeWorksheet::FoldedAway(int32_t row) const {
  // The group of each level around the row ends above the first row below it
  // of a lower level: its summary row, collapsed or not.
  const int32_t level = OutlineLevel(row);
  // For each level above 1, finds the first row below whose level is lower; that is the summary
  // row of the enclosing group at that level. Rows 3 and 4 at level 3, row 5 at level 2 and row 6
  // at level 1 give summary 6 for k = 2 and summary 5 for k = 3; either collapsed folds row 3
  // away.
  for (int32_t k = 2; k <= level; ++k) {
    int32_t summary = row + 1;
    while (summary < host::kMaxRows && OutlineLevel(summary) >= k) ++summary;
    if (Collapsed(summary)) return true;
  }
  return false;
}

const FakeCell* FakeWorksheet::FindCell(int32_t row, int32_t column) const {
  // Finding never creates an entry; CellAt below does, which ForEachCell and Write rely on.
  const auto it = cells_.find({row, column});
  return it != cells_.end() ? &it->second : nullptr;
}

FakeCell& FakeWorksheet::CellAt(int32_t row, int32_t column) { return cells_[{row, column}]; }

// ---- FakeWindow ----

FakeWindow::FakeWindow(FakeWorkbook& book, std::u16string caption) : book_(book), caption_(std::move(caption)) {}

Workbook& FakeWindow::Parent() { return book_; }

HostResult FakeWindow::Activate() {
  // The application tracks the active window and tells the book its current one.
  book_.App().Activate(this);
  return {};
}

std::unique_ptr<Range> FakeWindow::ActiveCell() {
  if (shown_ == nullptr) return nullptr;
  // The active cell is kept per sheet in that sheet's view.
  return shown_->Cell(View().activeRow, View().activeColumn);
}

std::unique_ptr<Range> FakeWindow::RangeSelection() {
  // Only worksheets have a range selection.
  if (shown_ == nullptr || shown_->Type() != host::kWorksheetType) return nullptr;
  return std::make_unique<FakeRange>(*shown_, View().selection);
}

// Creates a default view for the shown sheet if there is none, so setters always have one to write
// into.
FakeWindow::SheetView& FakeWindow::View() { return views_[shown_]; }

const FakeWindow::SheetView& FakeWindow::View() const {
  // The read-only form never inserts; an unseen sheet reports the default view.
  static const SheetView none;
  const auto it = views_.find(shown_);
  return it != views_.end() ? it->second : none;
}

HostResult FakeWindow::NeedsSheet() const {
  if (shown_ == nullptr) return HostResult::Failure(u"the window shows no sheet");
  return {};
}

HostResult FakeWindow::NeedsSize() const {
  // Only a maximised window refuses; a minimised one can still be sized and moved.
  if (state_ == host::kWindowStateMaximized) {
    return HostResult::Failure(u"a maximised window cannot be sized or moved");
  }
  return {};
}

HostResult FakeWindow::SetWindowState(int32_t state) {
  if (state != host::kWindowStateNormal && state != host::kWindowStateMaximized &&
      state != host::kWindowStateMinimized) {
    return HostResult::Failure(u"unknown window state");
  }
  state_ = state;
  return {};
}

HostResult FakeWindow::SetZoom(double zoom) {
  if (auto r = NeedsSheet(); !r.ok()) return r;
  // Bounds inclusive, checked after the window is known to show a sheet.
  if (zoom < 10 || zoom > 400) return HostResult::Failure(u"zoom must be 10 to 400");
  View().zoom = zoom;
  return {};
}

HostResult FakeWindow::SetDisplayGridlines(bool display) {
  if (auto r = NeedsSheet(); !r.ok()) return r;
  View().gridlines = display;
  return {};
}

HostResult FakeWindow::SetSplitRow(int32_t rows) {
  if (auto r = NeedsSheet(); !r.ok()) return r;
  // A split may not be at or past the last row; 0 removes it.
  if (rows < 0 || rows >= host::kMaxRows) return HostResult::Failure(u"split row out of range");
  View().splitRow = rows;
  return {};
}

HostResult FakeWindow::SetSplitColumn(int32_t columns) {
  if (auto r = NeedsSheet(); !r.ok()) return r;
  if (columns < 0 || columns >= host::kMaxColumns) return HostResult::Failure(u"split column out of range");
  View().splitColumn = columns;
  return {};
}

HostResult FakeWindow::SetFreezePanes(bool freeze) {
  if (auto r = NeedsSheet(); !r.ok()) return r;
  SheetView& view = View();
  // Freezing with no split derives one from the active cell's distance from the scroll position:
  // active row 5 with scroll row 1 gives splitRow 4.
  if (freeze && view.splitRow == 0 && view.splitColumn == 0) {
    view.splitRow = std::max(0, view.activeRow - view.scrollRow);
    view.splitColumn = std::max(0, view.activeColumn - view.scrollColumn);
  }
  // Unfreezing also removes the split.
  if (!freeze) {
    view.splitRow = 0;
    view.splitColumn = 0;
  }
  view.frozen = freeze;
  return {};
}

HostResult FakeWindow::SetScrollRow(int32_t row) {
  if (auto r = NeedsSheet(); !r.ok()) return r;
  if (row < 1 || row > host::kMaxRows) return HostResult::Failure(u"scroll row out of range");
  View().scrollRow = row;
  return {};
}

HostResult FakeWindow::SetScrollColumn(int32_t column) {
  if (auto r = NeedsSheet(); !r.ok()) return r;
  if (column < 1 || column > host::kMaxColumns) return HostResult::Failure(u"scroll column out of range");
  View().scrollColumn = column;
  return {};
}

std::unique_ptr<Range> FakeWindow::VisibleRange() {
  if (shown_ == nullptr) return nullptr;
  const SheetView& view = View();
  // Sums in 64 bits and clamps to the sheet; scroll row 10 with 20 visible rows gives rows 10 to
  // 29.
  const int32_t lastRow = std::min<int64_t>(host::kMaxRows, int64_t{view.scrollRow} + visibleRows - 1);
  const int32_t lastColumn = std::min<int64_t>(host::kMaxColumns, int64_t{view.scrollColumn} + visibleColumns - 1);
  return shown_->CellRange(view.scrollRow, view.scrollColumn, lastRow, lastColumn);
}

HostResult FakeWindow::SetWidth(double width) {
  // Size and position setters all share the maximised-window guard; Left and Top accept any value.
  if (auto r = NeedsSize(); !r.ok()) return r;
  if (width <= 0) return HostResult::Failure(u"width must be positive");
  width_ = width;
  return {};
}

HostResult FakeWindow::SetHeight(double height) {
  if (auto r = NeedsSize(); !r.ok()) return r;
  if (height <= 0) return HostResult::Failure(u"height must be positive");
  height_ = height;
  return {};
}

HostResult FakeWindow::SetLeft(double left) {
  if (auto r = NeedsSize(); !r.ok()) return r;
  left_ = left;
  return {};
}

HostResult FakeWindow::SetTop(double top) {
  if (auto r = NeedsSize(); !r.ok()) return r;
  top_ = top;
  return {};
}

HostResult FakeWindow::SetCaption(std::u16string_view caption) {
  caption_ = std::u16string(caption);
  return {};
}

void FakeWindow::Show(FakeWorksheet* sheet) {
  shown_ = sheet;
  // operator[] creates the default view for a sheet shown the first time, keeping an existing one
  // as it was.
  if (sheet != nullptr) views_[sheet];  // a sheet shown for the first time gets the default view
}

void FakeWindow::SetSelection(FakeWorksheet* sheet, std::vector<CellArea> areas, int32_t activeRow,
                              int32_t activeColumn) {
  SheetView& view = views_[sheet];
  // An empty selection becomes the active cell alone.
  view.selection = areas.empty() ? std::vector<CellArea>{CellArea{activeRow, activeColumn, activeRow, activeColumn}}
                                 : std::move(areas);
  view.activeRow = activeRow;
  view.activeColumn = activeColumn;
}

// ---- FakeWorkbook ----

FakeWorkbook::FakeWorkbook(FakeApplication& app, std::u16string name)
    : app_(app), name_(std::move(name)), palette_(DefaultPalette()) {
  // The normal font starts from the application's standard font at 11 points.
  normalFont_ = HostFont{app.standardFont, 11.0, false, false, host::kColorIndexAutomatic, 0};
  // A new book always has one window, captioned with the book's name and made current.
  windows_.push_back(std::make_unique<FakeWindow>(*this, name_));
  current_ = windows_.front().get();
}

// Path and name are joined with '/', matching how SetFile split them.
std::u16string FakeWorkbook::FullName() const { return path_.empty() ? name_ : path_ + u"/" + name_; }

FakeWorksheet* FakeWorkbook::Sheet(int32_t index) {
  // Sheet numbers start at 1.
  if (index < 1 || index > SheetCount()) return nullptr;
  return sheets_[index - 1].get();
}

FakeWorksheet* FakeWorkbook::ActiveSheet() { return current_ != nullptr ? current_->ActiveSheet() : nullptr; }

Worksheet* FakeWorkbook::AddSheetAfter(Worksheet& after) {
  // The sheet must belong to this book, otherwise null.
  const auto it = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.get() == &after; });
  if (it == sheets_.end()) return nullptr;
  const size_t position = static_cast<size_t>(it - sheets_.begin()) + 1;
  FakeWorksheet* sheet = AddSheet();
  // AddSheet appends, and the rotate moves the new last sheet to just after the anchor: A, B, C
  // with D added after A become A, D, B, C.
  std::rotate(sheets_.begin() + static_cast<std::ptrdiff_t>(position), sheets_.end() - 1, sheets_.end());
  if (current_ != nullptr) current_->Show(sheet);
  return sheet;
}

FakeWorksheet* FakeWorkbook::AddSheet(std::u16string name) {
  if (name.empty()) {
    // With no name given, the first "SheetN" not used by any sheet, compared without regard to
    // case, is taken.
    for (int32_t n = 1;; ++n) {
      name = u"Sheet" + Decimal(n);
      const bool taken = std::any_of(sheets_.begin(), sheets_.end(),
                                     [&](const auto& s) { return EqualsNoCase(s->Name(), name); });
      if (!taken) break;
    }
  } else if (!IsValidSheetName(name) ||
             std::any_of(sheets_.begin(), sheets_.end(), [&](const auto& s) { return EqualsNoCase(s->Name(), name); })) {
    return nullptr;
  }
  sheets_.push_back(std::make_unique<FakeWorksheet>(*this, std::move(name)));
  FakeWorksheet* sheet = sheets_.back().get();
  for (auto& window : windows_) {
    // Windows showing no sheet, such as those of a new empty book, show the first sheet added.
    if (window->ActiveSheet() == nullptr) window->Show(sheet);
  }
  MarkChanged();
  return sheet;
}

WorkbookName* FakeWorkbook::NameAt(int32_t index) {
  // Names of every scope, sorted by their qualified names.
  const auto names = SortedNames(nullptr);
  if (index < 1 || index > static_cast<int32_t>(names.size())) return nullptr;
  return names[index - 1];
}

WorkbookName* FakeWorkbook::FindName(std::u16string_view name) {
  const FakeWorksheet* sheet = nullptr;
  std::u16string_view plain = name;
  // The last '!' splits a qualified name; the part before it may be a quoted sheet name.
  const size_t bang = name.rfind(u'!');
  if (bang != std::u16string_view::npos) {
    const std::u16string sheetName = UnquoteSheetName(name.substr(0, bang));
    plain = name.substr(bang + 1);
    const auto it = std::find_if(sheets_.begin(), sheets_.end(),
                                 [&](const auto& s) { return EqualsNoCase(s->Name(), sheetName); });
    // A qualified name on a sheet not in this book finds nothing.
    if (it == sheets_.end()) return nullptr;
    sheet = it->get();
  }
  const auto find = [&](const FakeWorksheet* scope) -> FakeName* {
    for (const auto& n : names_) {
      if (n->ScopeSheet() == scope && EqualsNoCase(n->PlainName(), plain)) return n.get();
    }
    return nullptr;
  };
  // A qualified name searches only that sheet's scope; an unqualified one tries the active sheet's
  // names first, then workbook-level names.
  if (sheet != nullptr) return find(sheet);
  if (FakeWorksheet* active = ActiveSheet()) {
    if (FakeName* local = find(active)) return local;
  }
  return find(nullptr);
}

WorkbookName* FakeWorkbook::AddName(std::u16string_view name, const Range& refersTo) {
  return DefineName(nullptr, name, refersTo);
}

WorkbookName* FakeWorkbook::AddRawName(std::u16string_view name, std::u16string_view refersToR1C1) {
  return DefineRawName(nullptr, name, refersToR1C1);
}

WorkbookName* FakeWorkbook::DefineName(FakeWorksheet* scope, std::u16string_view name, const Range& refersTo) {
  // The fake keeps names of one rectangle on a sheet of the same workbook.
  const auto* range = dynamic_cast<const FakeRange*>(&refersTo);
  // Only a single-area fake range on a sheet of this same workbook, with a valid name, can be
  // named.
  if (range == nullptr || range->AreaCount() != 1 || !IsValidDefinedName(name)) return nullptr;
  auto* target = dynamic_cast<FakeWorksheet*>(&range->Sheet());
  if (target == nullptr || &target->Book() != this) return nullptr;
  for (const auto& existing : names_) {
    // An existing name of the same scope is redefined in place, so pointers to it stay valid.
    if (existing->ScopeSheet() == scope && EqualsNoCase(existing->PlainName(), name)) {
      existing->Redefine(target, range->Areas().front());
      MarkChanged();
      return existing.get();
    }
  }
  names_.push_back(std::make_unique<FakeName>(*this, scope, std::u16string(name), target, range->Areas().front()));
  MarkChanged();
  return names_.back().get();
}

WorkbookName* FakeWorkbook::DefineRawName(FakeWorksheet* scope, std::u16string_view name,
                                          std::u16string_view reference) {
  if (!IsValidDefinedName(name)) return nullptr;
  // Unlike DefineName, an existing name of the same scope is removed and replaced by a new object,
  // so earlier pointers to it no longer refer to a live name.
  std::erase_if(names_, [&](const auto& n) { return n->ScopeSheet() == scope && EqualsNoCase(n->PlainName(), name); });
  names_.push_back(std::make_unique<FakeName>(*this, scope, std::u16string(name), std::u16string(reference)));
  MarkChanged();
  return names_.back().get();
}

void FakeWorkbook::RemoveName(const FakeName* name) {
  // Erasing the owning pointer frees the name, which is why FakeName::Delete touches nothing after
  // calling this.
  std::erase_if(names_, [&](const auto& n) { return n.get() == name; });
  MarkChanged();
}

std::vector<FakeName*> FakeWorkbook::SortedNames(const FakeWorksheet* onlyScope) const {
  std::vector<FakeName*> names;
  for (const auto& n : names_) {
    if (onlyScope == nullptr || n->ScopeSheet() == onlyScope) names.push_back(n.get());
  }
  // A stable sort keeps names that compare equal in the order they were added.
  std::stable_sort(names.begin(), names.end(),
                   [](const FakeName* a, const FakeName* b) { return CompareNoCase(a->Name(), b->Name()) < 0; });
  return names;
}

std::u16string FakeWorkbook::DocumentProperty(std::u16string_view name) const {
  // An unset property reads as empty text.
  for (const auto& [key, value] : properties_) {
    if (EqualsNoCase(key, name)) return value;
  }
  return {};
}

HostResult FakeWorkbook::SetDocumentProperty(std::u16string_view name, std::u16string_view value) {
  const auto builtin = std::find_if(std::begin(kBuiltinProperties), std::end(kBuiltinProperties),
                                    [&](std::u16string_view p) { return EqualsNoCase(p, name); });
  // Only the built-in names are accepted; other names fail without storing anything.
  if (builtin == std::end(kBuiltinProperties)) {
    return HostResult::Failure(u"no built-in document property " + std::u16string(name));
  }
  for (auto& [key, stored] : properties_) {
    if (EqualsNoCase(key, name)) {
      stored = std::u16string(value);
      MarkChanged();
      return {};
    }
  }
  // A new property is stored under the table's spelling, so "author" is kept as "Author".
  properties_.emplace_back(std::u16string(*builtin), std::u16string(value));
  MarkChanged();
  return {};
}

void FakeWorkbook::SetColors(const HostPalette& colors) {
  palette_ = colors;
  MarkChanged();
}

HostResult FakeWorkbook::SetNormalStyleFont(const HostFont& font) {
  // A non-positive size fails before the font changes; otherwise only the fields set in font are
  // merged.
  if (font.size && *font.size <= 0) return HostResult::Failure(u"font size must be positive");
  ApplyFont(normalFont_, font);
  MarkChanged();
  return {};
}

FakeWindow* FakeWorkbook::WindowAt(int32_t index) {
  // Window numbers within a book start at 1.
  if (index < 1 || index > WindowCount()) return nullptr;
  return windows_[index - 1].get();
}

FakeWindow* FakeWorkbook::NewWindow() {
  windows_.push_back(std::make_unique<FakeWindow>(*this, name_));
  FakeWindow* window = windows_.back().get();
  // The new window shows the book's active sheet and becomes the application's active window.
  window->Show(ActiveSheet());
  app_.Activate(window);
  return window;
}

HostResult FakeWorkbook::Save() {
  // A book that never had a path cannot be saved in place.
  if (path_.empty()) return HostResult::Failure(u"the workbook was never saved: use SaveAs");
  saved_ = true;
  return {};
}

HostResult FakeWorkbook::SaveAs(std::u16string_view path, int32_t fileFormat) {
  if (fileFormat != host::kFileFormatWorkbook && fileFormat != host::kFileFormatTemplate) {
    return HostResult::Failure(u"unknown file format");
  }
  // A path ending in '/' names a folder, not a file.
  if (path.empty() || path.back() == u'/') return HostResult::Failure(u"no file name");
  // Each save is recorded on the application so tests can check what was saved and in which
  // format.
  app_.savedAs.emplace_back(std::u16string(path), fileFormat);
  SetFile(path);
  saved_ = true;
  return {};
}

void FakeWorkbook::Close() {
  // The application frees this object; nothing may touch it afterwards.
  app_.CloseWorkbook(this);  // destroys this object
}

void FakeWorkbook::SetFile(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  // A path with no '/' is taken as a bare file name and clears the folder.
  if (slash == std::u16string_view::npos) {
    path_.clear();
    name_ = std::u16string(path);
  } else {
    path_ = std::u16string(path.substr(0, slash));
    name_ = std::u16string(path.substr(slash + 1));
  }
}

std::u16string FakeWorkbook::NextTableName() {
  std::u16string name;
  do {
    // The counter only grows, and names already used by any table, for example one renamed to
    // "Table2", are skipped.
    name = u"Table" + Decimal(++tableCounter_);
  } while (TableNameTaken(name));
  return name;
}

bool FakeWorkbook::TableNameTaken(std::u16string_view name) const {
  // Table names are unique across all sheets of the book, compared without regard to case.
  for (const auto& sheet : sheets_) {
    for (const auto& table : sheet->Tables()) {
      if (EqualsNoCase(table.name, name)) return true;
    }
  }
  return false;
}

// ---- FakeApplication ----

FakeApplication::FakeApplication() {
  // International settings start out with these values; indexes not set here read as empty.
  international_[host::kIntlDateSeparator] = HostValue::Text(u"/");
  international_[host::kIntlTimeSeparator] = HostValue::Text(u":");
  international_[host::kIntlDateOrder] = HostValue::Number(1);
  international_[host::kIntl24HourClock] = HostValue::Boolean(true);
  international_[host::kIntlMonthLeadingZero] = HostValue::Boolean(true);
  international_[host::kIntlDayLeadingZero] = HostValue::Boolean(true);
  international_[host::kIntl4DigitYears] = HostValue::Boolean(true);
}

FakeApplication::~FakeApplication() = default;

HostValue FakeApplication::International(int32_t index) const {
  const auto it = international_.find(index);
  return it != international_.end() ? it->second : HostValue();
}

FakeWorkbook* FakeApplication::ActiveWorkbook() {
  // Active workbook, sheet, cell and selection all follow the active window; with no window all
  // are null.
  return activeWindow_ != nullptr ? &activeWindow_->Book() : nullptr;
}

FakeWorksheet* FakeApplication::ActiveSheet() {
  return activeWindow_ != nullptr ? activeWindow_->ActiveSheet() : nullptr;
}

std::unique_ptr<Range> FakeApplication::ActiveCell() {
  return activeWindow_ != nullptr ? activeWindow_->ActiveCell() : nullptr;
}

std::unique_ptr<Range> FakeApplication::Selection() {
  return activeWindow_ != nullptr ? activeWindow_->RangeSelection() : nullptr;
}

FakeWorkbook* FakeApplication::WorkbookAt(int32_t index) {
  if (index < 1 || index > WorkbookCount()) return nullptr;
  return workbooks_[index - 1].get();
}

FakeWorkbook* FakeApplication::NewBook(std::u16string name) {
  workbooks_.push_back(std::make_unique<FakeWorkbook>(*this, std::move(name)));
  FakeWorkbook* book = workbooks_.back().get();
  // Each new book's first window becomes active.
  Activate(book->WindowAt(1));
  return book;
}

FakeWorkbook* FakeApplication::AddWorkbook() {
  FakeWorkbook* book = NewBook(u"Book" + Decimal(++bookCounter_));
  // A fresh book holds "Sheet1" and is marked saved, so it starts with no unsaved changes.
  book->AddSheet(u"Sheet1");
  book->MarkSaved();
  return book;
}

FakeWorkbook* FakeApplication::AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure) {
  // files_ maps a path to a function that fills a new book; an unknown path fails, with the reason
  // given only if failure is not null.
  const auto it = files_.find(std::u16string(path));
  if (it == files_.end()) {
    if (failure != nullptr) *failure = HostResult::Failure(u"file not found: " + std::u16string(path));
    return nullptr;
  }
  // A workbook made from "list.xlt" is called "list1".
  std::u16string stem(path.substr(path.rfind(u'/') == std::u16string_view::npos ? 0 : path.rfind(u'/') + 1));
  // dot > 0 keeps a name that only starts with a dot whole.
  if (const size_t dot = stem.rfind(u'.'); dot != std::u16string::npos && dot > 0) stem.resize(dot);
  FakeWorkbook* book = NewBook(stem + u"1");
  it->second(*book);
  // A filler that adds no sheet still leaves the book with one.
  if (book->SheetCount() == 0) book->AddSheet();
  book->MarkSaved();
  return book;
}

FakeWorkbook* FakeApplication::OpenWorkbook(std::u16string_view path, HostResult* failure) {
  for (auto& open : workbooks_) {
    // A path already open, compared exactly with each book's full name, reactivates that book
    // instead of opening it twice.
    if (open->FullName() == path) {
      Activate(open->CurrentWindow());
      return open.get();
    }
  }
  const auto it = files_.find(std::u16string(path));
  if (it == files_.end()) {
    if (failure != nullptr) *failure = HostResult::Failure(u"file not found: " + std::u16string(path));
    return nullptr;
  }
  FakeWorkbook* book = NewBook(std::u16string(path));
  // SetFile splits the path into folder and name, replacing the name the book was created with.
  book->SetFile(path);
  it->second(*book);
  if (book->SheetCount() == 0) book->AddSheet();
  book->MarkSaved();
  return book;
}

int32_t FakeApplication::WindowCount() const {
  int32_t count = 0;
  for (const auto& book : workbooks_) count += book->WindowCount();
  return count;
}

// Windows are numbered across books in workbook order: with two windows in the first book and one
// in the second, index 3 is the second book's window 1.
FakeWindow* FakeApplication::WindowAt(int32_t index) {
  if (index < 1) return nullptr;
  for (auto& book : workbooks_) {
    if (index <= book->WindowCount()) return book->WindowAt(index);
    index -= book->WindowCount();
  }
  return nullptr;
}

std::optional<std::u16string> FakeApplication::GetOpenFilename(std::u16string_view filter, int32_t filterIndex,
                                                               std::u16string_view title) {
  // Each dialog call is recorded and answered with the scripted reply, which may be empty to mean
  // cancel.
  dialogRequests.push_back({std::u16string(title), std::u16string(filter), filterIndex});
  return openFileAnswer;
}

std::optional<SaveFileChoice> FakeApplication::GetSaveAsFilename(const SaveFileRequest& request) {
  saveRequests.push_back(request);
  return saveFileAnswer;
}

std::optional<std::u16string> FakeApplication::PickFolder(std::u16string_view title) {
  dialogRequests.push_back({std::u16string(title), {}, 0});
  return folderAnswer;
}

bool FakeApplication::FireDoubleClick(Range& target) {
  // Answers false when no handler is set or events are disabled; otherwise the handler gets the
  // range's sheet and the range.
  if (!doubleClick_ || !enableEvents_) return false;
  doubleClick_(target.Sheet(), target);
  return true;
}

void FakeApplication::Activate(FakeWindow* window) {
  activeWindow_ = window;
  // The window's book is told too, so its current window matches the application's active one.
  if (window != nullptr) window->Book().SetCurrentWindow(window);
}

void FakeApplication::CloseWorkbook(const FakeWorkbook* book) {
  // Checked before erasing, since the book is freed by the erase.
  const bool wasActive = activeWindow_ != nullptr && &activeWindow_->Book() == book;
  std::erase_if(workbooks_, [&](const auto& b) { return b.get() == book; });
  // Closing the active book activates the current window of the last book still open, or no window
  // when none remain.
  if (wasActive) Activate(workbooks_.empty() ? nullptr : workbooks_.back()->CurrentWindow());
}

}  // namespace tagwell
