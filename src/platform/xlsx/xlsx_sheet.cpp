// Sheets of the .xlsx workbook model: renaming, ranges, names, tables and the
// cell values, styles and views stored in the sheet's part.
#include "platform/xlsx/xlsx_sheet.h"

#include <cstdio>

#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/xlsx_book.h"
#include "platform/xlsx/xlsx_range.h"
#include "support/text.h"

namespace tagwell::xlsx {

// A comment object is built for each stored comment, keyed by its (row, column). If two stored
// comments share a cell, the later one replaces the earlier.
XlsxSheet::XlsxSheet(XlsxBook& book, SheetSlot& slot) : book_(book), slot_(slot) {
  for (auto& data : slot.comments) {
    const auto key = std::make_pair(data.row, data.column);
    comments_[key] = std::make_unique<XlsxComment>(*this, data);
  }
}

Workbook& XlsxSheet::Parent() { return book_; }

std::string XlsxSheet::NameUtf8() const {
  // Sheet indices are 1-based, so index 1 reads sheets[0].
  return book_.Doc().workbook.sheets[static_cast<size_t>(book_.IndexOf(this) - 1)].name;
}

std::u16string XlsxSheet::Name() const { return FromUtf8(NameUtf8()); }

HostResult XlsxSheet::SetName(std::u16string_view name) {
  if (!IsValidSheetName(name)) return Fail(u"\"" + std::u16string(name) + u"\" is not a valid sheet name");
  for (int32_t i = 1; i <= book_.SheetCount(); ++i) {
    Worksheet* other = book_.Sheet(i);
    // Names are compared without case against every other sheet, so a sheet may be renamed to a
    // different case of its own name.
    if (other != this && EqualsNoCase(other->Name(), name)) {
      return Fail(u"a sheet named \"" + std::u16string(name) + u"\" exists already");
    }
  }
  auto& entry = book_.Doc().workbook.sheets[static_cast<size_t>(Index() - 1)];
  const std::string oldName = entry.name;
  entry.name = ToUtf8(name);
  book_.Doc().workbook.sheetsDirty = true;
  // The old name is passed along so that defined names referring to this sheet can be updated to
  // the new one.
  book_.RenameSheetInNames(oldName, entry.name);
  book_.MarkChanged();
  return {};
}

int32_t XlsxSheet::Index() const { return book_.IndexOf(this); }

HostResult XlsxSheet::Activate() {
  XlsxWindow* window = book_.CurrentWindow();
  if (window == nullptr) return Fail(u"the workbook has no window");
  window->Show(this);
  return {};
}

bool XlsxSheet::Hidden() const {
  const auto& sheets = book_.Doc().workbook.sheets;
  const auto index = static_cast<size_t>(Index() - 1);
  // A sheet counts as hidden when its state text is not empty, whatever that text is. An index
  // outside the list reports the sheet as visible.
  return index < sheets.size() && !sheets[index].state.empty();
}

HostResult XlsxSheet::SetHidden(bool hidden) {
  auto& entry = book_.Doc().workbook.sheets[static_cast<size_t>(Index() - 1)];
  // Nothing changes when the sheet is already in the requested state, so the book is not marked as
  // changed.
  if (Hidden() == hidden) return {};
  entry.state = hidden ? "hidden" : "";
  book_.Doc().workbook.sheetsDirty = true;
  book_.MarkChanged();
  return {};
}

std::unique_ptr<Range> XlsxSheet::CellRange(int32_t row1, int32_t column1, int32_t row2, int32_t column2) {
  if (!slot_.worksheet) return nullptr;  // a chart sheet has no cells
  for (int32_t v : {row1, row2}) {
    if (v < 1 || v > host::kMaxRows) return nullptr;
  }
  for (int32_t v : {column1, column2}) {
    if (v < 1 || v > host::kMaxColumns) return nullptr;
  }
  // The corners are normalized. Example: (5, 3, 2, 1) gives rows 2–5 and columns 1–3.
  const CellArea area{std::min(row1, row2), std::min(column1, column2), std::max(row1, row2),
                      std::max(column1, column2)};
  return std::make_unique<XlsxRange>(*this, std::vector<CellArea>{area});
}

std::unique_ptr<Range> XlsxSheet::UsedRange() {
  if (!slot_.worksheet) return nullptr;
  std::optional<CellArea> used = slot_.part ? slot_.part->UsedArea() : std::nullopt;
  // A sheet without a part, or with no used area, gets a range over a default-constructed area.
  return std::make_unique<XlsxRange>(*this, std::vector<CellArea>{used.value_or(CellArea{})});
}

int32_t XlsxSheet::NameCount() const { return static_cast<int32_t>(book_.SortedNames(this, true).size()); }

// The index is 1-based over the names scoped to this sheet, as SortedNames orders them.
WorkbookName* XlsxSheet::NameAt(int32_t index) {
  const auto names = book_.SortedNames(this, true);
  return index >= 1 && index <= static_cast<int32_t>(names.size()) ? names[index - 1] : nullptr;
}

WorkbookName* XlsxSheet::AddName(std::u16string_view name, const Range& refersTo) {
  return book_.DefineName(this, name, refersTo);
}

std::u16string XlsxSheet::AddTable(const Range& range) {
  const auto* r = dynamic_cast<const XlsxRange*>(&range);
  if (r == nullptr || r->SheetImpl() != this || r->AreaCount() != 1 || !slot_.worksheet) return u"";
  const CellArea area = r->Areas().front();
  // An area whose column span reaches 16,384 or more is refused, as is one above the per-call cell
  // limit.
  if (CellCount(area) > kMaxCellsPerCall || area.lastColumn - area.firstColumn >= 16384) return u"";
  for (const auto& t : slot_.tables) {
    // Two areas overlap unless one lies wholly above, below, left or right of the other. The new
    // table is refused if it overlaps any existing table.
    if (!(area.lastRow < t.ref.firstRow || area.firstRow > t.ref.lastRow || area.lastColumn < t.ref.firstColumn ||
          area.firstColumn > t.ref.lastColumn)) {
      return u"";  // tables cannot overlap
    }
  }
  std::string name;
  // The first free name among Table1, Table2 and so on is taken, checked across the whole book.
  for (int n = 1;; ++n) {
    name = "Table" + std::to_string(n);
    if (!book_.TableNameTaken(name)) break;
  }
  // Header cells hold the column names; empty ones get "ColumnN".
  std::vector<std::string> headers;
  for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) {
    HostValue v = CellValue(area.firstRow, c, true);
    std::string header;
    if (v.IsText()) {
      header = ToUtf8(v.AsText());
    } else if (v.IsNumber()) {
      char buf[32];
      // A numeric header is formatted with 15 significant digits. Example: 2024 gives "2024" and
      // 0.5 gives "0.5".
      std::snprintf(buf, sizeof buf, "%.15g", v.AsNumber());
      header = buf;
    }
    if (header.empty()) {
      // An empty header is written into its cell as "ColumnN", where N is the column's 1-based
      // position in the table, so the sheet matches the table's header list.
      header = "Column" + std::to_string(c - area.firstColumn + 1);
      CellData& cell = Part().At(area.firstRow, c);
      cell.kind = CellKind::kShared;
      cell.text = book_.Doc().strings.Intern(header);
      cell.formula = 0;
    }
    headers.push_back(header);
  }
  xlsx::TableData table;
  table.id = book_.Doc().NextTableId();
  table.name = name;
  table.ref = area;
  table.xml = xlsx::NewTableXml(table.id, name, area, headers);
  table.dirty = true;
  slot_.tables.push_back(std::move(table));
  slot_.tablesDirty = true;
  Touch();
  return FromUtf8(name);
}

HostResult XlsxSheet::RenameTable(std::u16string_view name, std::u16string_view newName) {
  if (!IsValidDefinedName(newName)) return Fail(u"\"" + std::u16string(newName) + u"\" is not a valid table name");
  const std::string from = ToUtf8(name), to = ToUtf8(newName);
  for (auto& table : slot_.tables) {
    // Tables are found by name without regard to case.
    if (!EqualsNoCase(FromUtf8(table.name), name)) continue;
    // The taken-check is skipped when the new name differs only in case, since the name the check
    // would find belongs to this same table.
    if (!EqualsNoCase(name, newName) && book_.TableNameTaken(to)) {
      return Fail(u"the name \"" + std::u16string(newName) + u"\" is taken");
    }
    std::string xml = xlsx::RenameTableXml(table.xml, to);
    if (xml.empty()) return Fail(u"the table part cannot be read");
    table.xml = std::move(xml);
    table.name = to;
    table.dirty = true;
    slot_.tablesDirty = true;
    Touch();
    return {};
  }
  return Fail(u"no table named \"" + std::u16string(name) + u"\" on this sheet");
}

// Touch marks the part for rewriting. TouchViews also flags the view data, so that views are
// written again too.
void XlsxSheet::Touch() {
  if (slot_.part) slot_.part->dirty = true;
  book_.MarkChanged();
}

void XlsxSheet::TouchViews() {
  if (slot_.part) {
    slot_.part->viewsDirty = true;
    slot_.part->dirty = true;
  }
  book_.MarkChanged();
}

// Precedence: the cell's own xf, then the row's format when the row has a custom one, then the
// column's style, then xf 0.
uint32_t XlsxSheet::StyleAt(int32_t row, int32_t column) const {
  if (!slot_.part) return 0;
  if (const CellData* cell = slot_.part->Find(row, column)) return cell->style;
  if (const auto* r = slot_.part->FindRow(row); r && r->customFormat) return r->style;
  const auto it = slot_.part->columns.find(column);
  return it != slot_.part->columns.end() && it->second.hasStyle ? it->second.style : 0;
}

HostValue XlsxSheet::CellValue(int32_t row, int32_t column, bool asValue2) const {
  const CellData* cell = slot_.part ? slot_.part->Find(row, column) : nullptr;
  if (cell == nullptr) return HostValue();
  switch (cell->kind) {
    case CellKind::kNumber:
      // A number is reported as a date only through Value, and only when the cell's format is a
      // date format. Value2 always returns the plain serial.
      if (!asValue2 && book_.Doc().styles.IsDate(cell->style)) return HostValue::Date(cell->number);
      return HostValue::Number(cell->number);
    case CellKind::kShared: return HostValue::Text(FromUtf8(book_.Doc().strings.Text(cell->text), true));
    case CellKind::kLocalText: return HostValue::Text(FromUtf8(slot_.part->localTexts[cell->text], true));
    case CellKind::kBoolean: return HostValue::Boolean(cell->number != 0);
    case CellKind::kError: return ErrorValue(static_cast<int32_t>(cell->number));
    case CellKind::kEmpty: break;
  }
  return HostValue();
}

SheetViewData& XlsxSheet::View(int32_t viewId) {
  auto& views = slot_.part->views;
  // The vector is grown to hold viewId, so asking for a view creates it with default settings.
  if (views.size() <= static_cast<size_t>(viewId)) views.resize(static_cast<size_t>(viewId) + 1);
  return views[static_cast<size_t>(viewId)];
}

void XlsxSheet::CommentsChanged() {
  commentsChanged_ = true;
  Touch();
}

// The stored comment list is rebuilt from the comment objects only after a change. Because the map
// is keyed by (row, column), the rebuilt list is ordered by row, then by column.
void XlsxSheet::SyncComments() {
  if (!commentsChanged_) return;
  slot_.comments.clear();
  for (const auto& [key, comment] : comments_) slot_.comments.push_back(comment->Data());
  slot_.commentsDirty = true;
  commentsChanged_ = false;
}

}  // namespace tagwell::xlsx
