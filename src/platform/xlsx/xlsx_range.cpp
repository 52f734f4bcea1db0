// Ranges of the .xlsx workbook model: reading and writing values and formulas,
// restyling cells, outline grouping, selection and comments of their areas.
#include "platform/xlsx/xlsx_range.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/xlsx_app.h"
#include "platform/xlsx/xlsx_book.h"
#include "platform/xlsx/xlsx_sheet.h"
#include "support/text.h"

namespace tagwell::xlsx {

// Every range holds a raw, non-owning pointer to its sheet, so the reference returned stays valid
// only while that sheet object lives.
Worksheet& XlsxRange::Sheet() const { return *sheet_; }

// The index is 1-based, as in the host object model: index 1 gives the first area and 0 or a value
// above AreaCount gives null.
std::unique_ptr<Range> XlsxRange::Area(int32_t index) const {
  if (index < 1 || index > AreaCount()) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::vector<CellArea>{areas_[index - 1]});
}

// Every area is shifted by the same number of rows and columns. If OffsetAreas finds no result,
// for example when a shifted area would leave the sheet, no range is returned at all.
std::unique_ptr<Range> XlsxRange::Offset(int32_t rows, int32_t columns) const {
  std::optional<std::vector<CellArea>> moved = OffsetAreas(areas_, rows, columns);
  if (!moved) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::move(*moved));
}

namespace {

// The hidden rows from `top` down that no collapsed outline group hides: the
// rows hidden by hand or by a filter. A group of level k ends above the first
// row below it whose level is less than k (its summary row); the group is
// collapsed when that row is. The rows are walked from the bottom, so each
// level's nearest summary row below is known when a row is met.
std::set<int32_t> RowsHiddenByHand(const std::map<int32_t, xlsx::RowData>& rows, int32_t top) {
  // Levels above 8 are clamped to 8, so the array always has a slot for the row's level. Slot 0 is
  // never read, because a level-0 row sits inside no group.
  constexpr int kLevels = 9;  // outline levels 0..8
  std::set<int32_t> byHand;
  std::array<bool, kLevels> folded{};  // [k]: the level-k group around the row is collapsed
  // This holds the number of the previous row walked, which is the nearest row record below the
  // current one; 0 means no row has been walked yet.
  int32_t below = 0;
  // Example: rows 2 and 3 are hidden at level 1 and row 4 is level 0 and collapsed. Row 4 sets
  // folded[1..8] to true, so rows 2 and 3 count as folded away and are not returned. A hidden
  // level-0 row 5 below them would be returned. The walk starts at the sheet's last row record,
  // not at the range's last row, because a summary row can lie below the range.
  for (auto it = rows.rbegin(); it != rows.rend() && it->first >= top; ++it) {
    const int32_t r = it->first;
    // A row without a record between is of level 0 and not collapsed: it ends every group.
    if (below != 0 && r + 1 < below) folded.fill(false);
    const int level = std::min<int>(it->second.outlineLevel, kLevels - 1);
    bool foldedAway = false;
    for (int k = 1; k <= level; ++k) foldedAway = foldedAway || folded[static_cast<size_t>(k)];
    if (it->second.hidden && !foldedAway) byHand.insert(r);
    // The row closes every group deeper than its own level, so each of those slots now records
    // this row's collapsed flag. Slots at or above its level keep the state of the summary rows
    // further down.
    for (int k = level + 1; k < kLevels; ++k) folded[static_cast<size_t>(k)] = it->second.collapsed;
    below = r;
  }
  return byHand;
}

}  // namespace

std::unique_ptr<Range> XlsxRange::CellsShownOrFolded() const {
  // The scan has to begin at the range's topmost row across all areas, since the walk stops at the
  // first row record above it.
  int32_t top = host::kMaxRows;
  for (const auto& a : areas_) top = std::min(top, a.firstRow);
  std::vector<CellArea> kept = AreasWithoutRows(areas_, RowsHiddenByHand(sheet_->Part().rows, top));
  if (kept.empty()) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::move(kept));
}

// Every row record marked hidden is removed, whether it was hidden by hand, by a filter or by a
// collapsed group. CellsShownOrFolded, by contrast, keeps the rows that groups fold away.
std::unique_ptr<Range> XlsxRange::VisibleCells() const {
  std::set<int32_t> hidden;
  for (const auto& [row, data] : sheet_->Part().rows) {
    if (data.hidden) hidden.insert(row);
  }
  std::vector<CellArea> visible = AreasWithoutRows(areas_, hidden);
  if (visible.empty()) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::move(visible));
}

std::unique_ptr<Range> XlsxRange::Intersect(const Range& other) const {
  const auto* o = dynamic_cast<const XlsxRange*>(&other);
  // Null is returned both when the other range belongs to a different host model and when it lies
  // on another sheet; sheets are compared by object identity.
  if (o == nullptr || o->sheet_ != sheet_) return nullptr;
  std::vector<CellArea> common = IntersectAreas(areas_, o->areas_);
  if (common.empty()) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::move(common));
}

std::unique_ptr<Range> XlsxRange::Union(const Range& other) const {
  const auto* o = dynamic_cast<const XlsxRange*>(&other);
  if (o == nullptr || o->sheet_ != sheet_) return nullptr;
  // The areas are concatenated without merging, so overlapping cells appear in two areas and Count
  // counts them twice.
  std::vector<CellArea> areas = areas_;
  areas.insert(areas.end(), o->areas_.begin(), o->areas_.end());
  return std::make_unique<XlsxRange>(*sheet_, std::move(areas));
}

HostValue XlsxRange::Read(bool asValue2) const {
  if (!sheet_->Slot().worksheet) return HostValue();
  // Only the first area is read; the other areas of a multi-area range are ignored.
  const CellArea& a = areas_.front();
  if (CellCount(a) == 1) return sheet_->CellValue(a.firstRow, a.firstColumn, asValue2);
  if (CellCount(a) > kMaxCellsPerCall) return ErrorValue(kErrorValue);
  // The array is 1-based in both dimensions. Cells without a record, or empty ones, stay unset in
  // it, so only the stored cells are visited, through lower_bound on the sorted rows and the
  // sorted cells of each row.
  HostArray array(1, RowCount(), 1, ColumnCount());
  const auto& rows = sheet_->Part().rows;
  for (auto it = rows.lower_bound(a.firstRow); it != rows.end() && it->first <= a.lastRow; ++it) {
    const auto& cells = it->second.cells;
    auto c = std::lower_bound(cells.begin(), cells.end(), a.firstColumn,
                              [](const CellData& cell, int32_t col) { return cell.column < col; });
    for (; c != cells.end() && c->column <= a.lastColumn; ++c) {
      if (c->kind == CellKind::kEmpty) continue;
      // Example: area B3:D5 (rows 3–5, columns 2–4). Cell C4 lands at array position (4-3+1,
      // 3-2+1) = (2, 2).
      array.Set(it->first - a.firstRow + 1, c->column - a.firstColumn + 1,
                sheet_->CellValue(it->first, c->column, asValue2));
    }
  }
  return HostValue::Array(std::move(array));
}

HostResult XlsxRange::Write(const HostValue& value, bool asValue2) {
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no cells");
  if (Count() > kMaxCellsPerCall) return Fail(u"too many cells for one write");
  const HostArray& array = value.AsArray();
  // Every text is measured before anything is written, so one text that is too long fails the
  // whole write and leaves the sheet unchanged.
  auto tooLong = [](const HostValue& v) { return v.IsText() && v.AsText().size() > size_t(host::kMaxCellText); };
  if (tooLong(value)) return Fail(u"a text is longer than 32767 characters");
  if (value.IsArray()) {
    for (int32_t r = array.RowLower(); r <= array.RowUpper(); ++r) {
      for (int32_t c = array.ColumnLower(); c <= array.ColumnUpper(); ++c) {
        if (tooLong(array.At(r, c))) return Fail(u"a text is longer than 32767 characters");
      }
    }
  }
  XlsxBook& book = sheet_->Book();
  auto& doc = book.Doc();
  WorksheetPart& part = sheet_->Part();
  // The key is an xf index times 2, plus 1 when the value has a time. Example: xf 5 with a time
  // gives key 11. Each pair is derived only once per write, and later cells reuse the result.
  std::unordered_map<uint32_t, uint32_t> dateStyles;
  int32_t reservedRow = 0;  // the row whose cells are reserved for the columns written
  std::string utf8;         // one buffer for the texts written
  // The texts of an array's row in UTF-8: their places in the string index
  // are fetched into the cache before the first of them is interned.
  std::vector<std::string> rowTexts;
  for (const auto& a : areas_) {
    reservedRow = 0;
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      // Prefetching is used only for array values spread over two or more columns. For a single
      // column, or a single value repeated over the area, the one shared buffer is enough.
      const bool prefetched = value.IsArray() && a.lastColumn > a.firstColumn;
      if (prefetched) {
        rowTexts.resize(static_cast<size_t>(a.lastColumn - a.firstColumn + 1));
        const int32_t ar = array.RowLower() + (r - a.firstRow);
        for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
          std::string& text = rowTexts[static_cast<size_t>(c - a.firstColumn)];
          text.clear();
          const int32_t ac = array.ColumnLower() + (c - a.firstColumn);
          if (!array.Contains(ar, ac) || !array.At(ar, ac).IsText()) continue;
          AppendUtf8(text, array.At(ar, ac).AsText(), true);
          // Each text of the row is fetched into the string index's cache before any of them is
          // interned. Interning is then done per cell, in the switch below.
          doc.strings.Prefetch(text);
        }
      }
      for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
        const HostValue* element = &value;
        HostValue na;
        if (value.IsArray()) {
          // The array is mapped from its own lower bounds. Example: for an array based at (1, 1)
          // written to B3, cell C4 reads element (2, 2). Cells beyond the array's extent receive
          // #N/A.
          const int32_t ar = array.RowLower() + (r - a.firstRow), ac = array.ColumnLower() + (c - a.firstColumn);
          if (array.Contains(ar, ac)) {
            element = &array.At(ar, ac);
          } else {
            na = ErrorValue(kErrorNA);
            element = &na;
          }
        }
        // An empty value, or empty text, written to a cell that has no record creates no record.
        // Such a value still clears an existing cell, which keeps its style.
        if (element->IsEmpty() || (element->IsText() && element->AsText().empty())) {
          if (const CellData* existing = part.Find(r, c); existing == nullptr) continue;
        }
        // Space is reserved only once per row of each area, when the first record of that row is
        // written. It covers the columns from that cell to the area's right edge.
        if (reservedRow != r) {
          part.ReserveCells(r, static_cast<size_t>(a.lastColumn - c + 1));
          reservedRow = r;
        }
        CellData& cell = part.At(r, c);
        // Any formula the cell held is dropped, because a written value replaces it.
        cell.formula = 0;
        switch (element->Type()) {
          case ValueType::kNumber:
            cell.kind = CellKind::kNumber;
            cell.number = element->AsNumber();
            break;
          case ValueType::kDate: {
            cell.kind = CellKind::kNumber;
            cell.number = element->AsNumber();
            // A date written through Value, into a cell whose format is not a date format, gets a
            // date format. The format includes the time only when the serial has a fraction.
            // Example: 45000.5 gets "m/d/yyyy h:mm" and 45000 gets "m/d/yyyy". A date written
            // through Value2 is stored as a plain serial number.
            if (!asValue2 && !doc.styles.IsDate(cell.style)) {
              const bool withTime = cell.number != std::floor(cell.number);
              auto [it, inserted] = dateStyles.try_emplace(cell.style * 2 + (withTime ? 1 : 0));
              if (inserted) it->second = doc.styles.WithNumberFormat(cell.style, withTime ? "m/d/yyyy h:mm" : "m/d/yyyy");
              cell.style = it->second;
            }
            break;
          }
          case ValueType::kText:
            if (element->AsText().empty()) {
              cell.kind = CellKind::kEmpty;
            } else {
              cell.kind = CellKind::kShared;
              // The text was prefetched only when it came from the array. The single value
              // repeated over an area (element == &value) is therefore converted here.
              if (prefetched && element != &value) {
                cell.text = doc.strings.Intern(rowTexts[static_cast<size_t>(c - a.firstColumn)]);
              } else {
                utf8.clear();
                AppendUtf8(utf8, element->AsText(), true);
                cell.text = doc.strings.Intern(utf8);
              }
            }
            break;
          case ValueType::kBoolean:
            cell.kind = CellKind::kBoolean;
            cell.number = element->AsBoolean() ? 1 : 0;
            break;
          case ValueType::kError:
            cell.kind = CellKind::kError;
            cell.number = element->ErrorCode();
            break;
          default:
            cell.kind = CellKind::kEmpty;
            break;
        }
      }
    }
  }
  // The sheet is marked dirty once, after all areas are written, not once per cell.
  sheet_->Touch();
  return {};
}

std::u16string XlsxRange::FormulaR1C1() const {
  if (!sheet_->Slot().worksheet) return u"";
  // The formula of the range's first cell is returned. Index 0 means the cell has no formula; any
  // other value n names formulas[n - 1].
  const CellData* cell = sheet_->Part().Find(Row(), Column());
  if (cell == nullptr || cell->formula == 0) return u"";
  // The stored A1 text is converted relative to the cell itself, so a reference to the cell one
  // row up comes back as R[-1]C.
  return u"=" + FromUtf8(xlsx::A1ToR1C1(sheet_->Part().formulas[cell->formula - 1].text, Row(), Column()));
}

HostResult XlsxRange::SetFormulaR1C1(std::u16string_view formula) {
  // Input that does not begin with "=" is parsed as a cell value and written as Value, not as a
  // formula.
  if (formula.empty() || formula.front() != u'=') return Write(ParseCellInput(formula), false);
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no cells");
  if (Count() > kMaxCellsPerCall) return Fail(u"too many cells for one write");
  const std::string r1c1 = ToUtf8(formula.substr(1));
  // Checked for every cell before any is written.
  for (const auto& a : areas_) {
    // Only each area's first and last corners are checked up front. The conversion is checked
    // again for each cell inside the loop below.
    if (!xlsx::R1C1ToA1(r1c1, a.firstRow, a.firstColumn) || !xlsx::R1C1ToA1(r1c1, a.lastRow, a.lastColumn)) {
      return Fail(u"the formula refers to cells outside the sheet");
    }
  }
  WorksheetPart& part = sheet_->Part();
  for (const auto& a : areas_) {
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
        auto a1 = xlsx::R1C1ToA1(r1c1, r, c);
        if (!a1) return Fail(u"the formula refers to cells outside the sheet");
        CellData& cell = part.At(r, c);
        // Each cell gets its own A1 text and its own formula entry. A relative formula therefore
        // reads differently in each cell of the area.
        cell.formula = part.AddFormula(std::move(*a1));
        cell.kind = CellKind::kNumber;  // the cached result, refreshed on save
        cell.number = 0;
      }
    }
  }
  // Subtotals are recalculated once, after every cell of every area has its formula.
  xlsx::RecalculateSubtotals(part);
  sheet_->Touch();
  return {};
}

// This is the effective xf of the range's first cell. The getters below report only this cell, not
// the whole range.
uint32_t XlsxRange::FirstStyle() const { return sheet_->StyleAt(Row(), Column()); }

std::u16string XlsxRange::NumberFormat() const {
  return FromUtf8(sheet_->Book().Doc().styles.NumberFormat(FirstStyle()));
}

HostResult XlsxRange::Restyle(const std::function<uint32_t(uint32_t)>& derive) {
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no cells");
  std::unordered_map<uint32_t, uint32_t> cache;
  // The derived xf is cached, so derive runs once for each distinct xf. Example: 1,000 cells that
  // share two xfs cause two derive calls.
  auto map = [&](uint32_t xf) {
    auto [it, inserted] = cache.try_emplace(xf);
    if (inserted) it->second = derive(xf);
    return it->second;
  };
  WorksheetPart& part = sheet_->Part();
  for (const auto& a : areas_) {
    // A whole-column or whole-row area is not expanded cell by cell. Instead, the format of each
    // column or row record is changed, and then only the cells that already exist in it. An area
    // that is both whole columns and whole rows takes the row branch.
    if (WholeColumns(a) || WholeRows(a)) {
      if (WholeColumns(a) && !WholeRows(a)) {
        for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
          auto& column = part.columns[c];
          // A column without its own style starts from xf 0.
          column.style = map(column.hasStyle ? column.style : 0);
          column.hasStyle = true;
        }
        part.columnsDirty = true;
      } else {
        for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
          auto& row = part.rows[r];
          // A row without a custom format starts from xf 0 and is then marked as carrying a custom
          // format.
          row.style = map(row.customFormat ? row.style : 0);
          row.customFormat = true;
        }
      }
      for (auto it = part.rows.lower_bound(a.firstRow); it != part.rows.end() && it->first <= a.lastRow; ++it) {
        for (CellData& cell : it->second.cells) {
          if (cell.column >= a.firstColumn && cell.column <= a.lastColumn) cell.style = map(cell.style);
        }
      }
      continue;
    }
    // An ordinary area creates a record for each of its cells, so it is capped by cell count.
    // Whole-row and whole-column areas are not capped.
    if (CellCount(a) > kMaxCellsPerCall) return Fail(u"too many cells for one change");
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
        CellData& cell = part.At(r, c);
        cell.style = map(cell.style);
      }
    }
  }
  sheet_->Touch();
  return {};
}

HostResult XlsxRange::SetNumberFormat(std::u16string_view format) {
  const std::string code = ToUtf8(format);
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithNumberFormat(xf, code); });
}

double XlsxRange::ColumnWidth() const {
  if (!sheet_->Slot().worksheet) return kDefaultColumnWidth;
  const auto& columns = sheet_->Part().columns;
  const auto it = columns.find(Column());
  // A negative stored width means the column has none of its own, so the default width is
  // reported.
  if (it == columns.end() || it->second.width < 0) return kDefaultColumnWidth;
  // A hidden column reports a width of 0, matching SetColumnWidth, which hides a column when it is
  // given 0.
  return it->second.hidden ? 0 : CharsFromFileWidth(it->second.width);
}

HostResult XlsxRange::SetColumnWidth(double width) {
  // The test is written in negated form so that NaN fails it as well.
  if (!(width >= 0 && width <= 255)) return Fail(u"column width must be 0 to 255");
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no columns");
  WorksheetPart& part = sheet_->Part();
  for (const auto& a : areas_) {
    for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
      auto& column = part.columns[c];
      // Width 0 stores 0 and hides the column. Any other width is converted from characters to the
      // file's width unit.
      column.width = width == 0 ? 0 : FileWidthFromChars(width);
      column.hidden = width == 0;
    }
  }
  part.columnsDirty = true;
  sheet_->Touch();
  return {};
}

bool XlsxRange::WrapText() const { return sheet_->Book().Doc().styles.WrapText(FirstStyle()); }

HostResult XlsxRange::SetWrapText(bool wrap) {
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithWrapText(xf, wrap); });
}

HostFont XlsxRange::Font() const { return sheet_->Book().Doc().styles.Font(FirstStyle()); }

HostResult XlsxRange::SetFont(const HostFont& font) {
  // Only the fields the font sets are validated. A size must be above 0 and at most 409, and a
  // colour index must be automatic or from 1 to 56.
  if (font.size && !(*font.size > 0 && *font.size <= 409)) return Fail(u"font size must be 1 to 409");
  if (font.colorIndex && *font.colorIndex != host::kColorIndexAutomatic && (*font.colorIndex < 1 || *font.colorIndex > 56)) {
    return Fail(u"colour index must be 1 to 56");
  }
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithFont(xf, font); });
}

int32_t XlsxRange::InteriorColorIndex() const {
  return sheet_->Book().Doc().styles.InteriorColorIndex(FirstStyle());
}

HostResult XlsxRange::SetInteriorColorIndex(int32_t colorIndex) {
  // Any colour index from 1 to 56 is accepted, as is kNone.
  if (colorIndex != host::kNone && (colorIndex < 1 || colorIndex > 56)) return Fail(u"colour index must be 1 to 56");
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithInteriorColorIndex(xf, colorIndex); });
}

std::optional<int32_t> XlsxRange::BorderLineStyle(int32_t side) const {
  if (side != host::kBorderLeft && side != host::kBorderTop && side != host::kBorderRight &&
      side != host::kBorderBottom) {
    return std::nullopt;
  }
  // No value is returned for an unknown side, for a range above the per-call cell limit, or when
  // the cells differ on that side. Otherwise the style every cell shares is returned.
  if (Count() > kMaxCellsPerCall) return std::nullopt;
  const auto& styles = sheet_->Book().Doc().styles;
  std::optional<int32_t> style;
  for (const auto& a : areas_) {
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
        // Each cell's effective style is used, so a cell without a record takes its border from
        // its row or column format.
        const int32_t s = styles.BorderLineStyle(sheet_->StyleAt(r, c), side);
        if (style && *style != s) return std::nullopt;
        style = s;
      }
    }
  }
  return style;
}

HostResult XlsxRange::SetBorderLineStyle(int32_t side, int32_t lineStyle) {
  if (side != host::kBorderLeft && side != host::kBorderTop && side != host::kBorderRight &&
      side != host::kBorderBottom) {
    return Fail(u"unknown border side");
  }
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithBorderLineStyle(xf, side, lineStyle); });
}

HostResult XlsxRange::SetBorderWeight(int32_t side, int32_t weight) {
  if (side != host::kBorderLeft && side != host::kBorderTop && side != host::kBorderRight &&
      side != host::kBorderBottom) {
    return Fail(u"unknown border side");
  }
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithBorderWeight(xf, side, weight); });
}

HostResult XlsxRange::SetAllBordersWeight(int32_t weight) {
  auto& styles = sheet_->Book().Doc().styles;
  // All four sides are changed in one derive, so each distinct xf passes through Restyle's cache
  // once, not once per side.
  return Restyle([&](uint32_t xf) {
    for (int32_t side : {host::kBorderLeft, host::kBorderTop, host::kBorderRight, host::kBorderBottom}) {
      xf = styles.WithBorderWeight(xf, side, weight);
    }
    return xf;
  });
}

int32_t XlsxRange::HorizontalAlignment() const {
  return sheet_->Book().Doc().styles.HorizontalAlignment(FirstStyle());
}

HostResult XlsxRange::SetHorizontalAlignment(int32_t alignment) {
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithHorizontalAlignment(xf, alignment); });
}

HostResult XlsxRange::Group() {
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no rows");
  WorksheetPart& part = sheet_->Part();
  for (const auto& a : areas_) {
    // Every row is checked before any is changed, so a group that would get too deep fails and
    // leaves no row indented.
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      if (sheet_->OutlineLevel(r) >= 7) return Fail(u"the outline is 8 levels deep already");
    }
  }
  for (const auto& a : areas_) {
    // Rows of overlapping areas are indented once for each area that holds them.
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) ++part.Row(r).outlineLevel;
  }
  sheet_->Touch();
  return {};
}

HostResult XlsxRange::SetShowDetail(bool show) {
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no rows");
  // The summary row is the range's first row. Its group is the unbroken run of rows directly above
  // it with a deeper level. Example: rows 2–4 at level 1 and row 5 at level 0 give rows 2–4.
  const int32_t summary = Row();
  const int32_t level = sheet_->OutlineLevel(summary);
  int32_t first = summary;
  while (first > 1 && sheet_->OutlineLevel(first - 1) > level) --first;
  if (first == summary) return Fail(u"the row is not the summary row of a group");
  WorksheetPart& part = sheet_->Part();
  for (int32_t r = first; r < summary; ++r) {
    // Expanding shows the rows of this level; inner collapsed groups stay hidden.
    if (!show) {
      part.Row(r).hidden = true;
    } else if (sheet_->OutlineLevel(r) == level + 1 || !part.Row(r).hidden) {
      part.Row(r).hidden = false;
    }
  }
  // The collapsed flag is kept on the summary row, which is where RowsHiddenByHand looks for it.
  part.Row(summary).collapsed = !show;
  sheet_->Touch();
  return {};
}

HostResult XlsxRange::Select() {
  XlsxWindow* window = sheet_->Book().CurrentWindow();
  // The selection is stored in the view of the window's current sheet, so a range on any other
  // sheet cannot be selected.
  if (window == nullptr || window->Shown() != sheet_) {
    return Fail(u"a range can only be selected on the sheet the window shows");
  }
  SheetViewData& view = sheet_->View(window->ViewId());
  // All areas are selected. The active cell is the first cell of the first area.
  view.selection = areas_;
  view.activeRow = Row();
  view.activeColumn = Column();
  sheet_->TouchViews();
  return {};
}

Comment* XlsxRange::GetComment() {
  auto& comments = sheet_->Comments();
  // Comments are keyed by the (row, column) of the range's first cell.
  const auto it = comments.find({Row(), Column()});
  return it != comments.end() ? it->second.get() : nullptr;
}

Comment* XlsxRange::AddComment(std::u16string_view text) {
  if (!sheet_->Slot().worksheet || text.size() > size_t(host::kMaxCellText)) return nullptr;
  // When no comment exists yet, operator[] adds an empty slot, and the new comment is stored in
  // it. An existing comment is never replaced, and null is returned instead.
  auto& slot = sheet_->Comments()[{Row(), Column()}];
  if (slot) return nullptr;
  xlsx::CommentData data;
  data.row = Row();
  data.column = Column();
  // The comment's author is the application's user name.
  data.author = sheet_->Book().App().UserName();
  data.SetText(text);
  slot = std::make_unique<XlsxComment>(*sheet_, std::move(data));
  // This flags the sheet so that SyncComments copies the comments back into the slot.
  sheet_->CommentsChanged();
  return slot.get();
}

}  // namespace tagwell::xlsx
