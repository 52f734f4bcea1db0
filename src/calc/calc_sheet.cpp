// A worksheet of a live spreadsheet document: its name and place, cell handles,
// the used area, its sheet-level names and its tables. A table (list object)
// is a database range with headers and filter buttons in the office.
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XDatabaseRange.hpp>
#include <com/sun/star/sheet/XDatabaseRanges.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>

#include <algorithm>

#include "calc/calc_model.h"
#include "support/text.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

CalcSheet::CalcSheet(CalcBook& book, Reference<css::sheet::XSpreadsheet> sheet)
    : book_(book), sheet_(std::move(sheet)) {}

CalcSheet::~CalcSheet() = default;

std::u16string CalcSheet::Name() const {
  return GuardedRead<std::u16string>(u"", [&] {
    return ToU16(Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
  });
}

HostResult CalcSheet::SetName(std::u16string_view name) {
  // The name is checked, and compared case-insensitively for ASCII letters against every other
  // sheet, before anything is renamed.
  if (!IsValidSheetName(name)) return Fail(u"not a valid sheet name: " + std::u16string(name));
  for (int32_t i = 1; i <= book_.SheetCount(); ++i) {
    Worksheet* other = book_.Sheet(i);
    if (other != this && other != nullptr && LowerAscii(other->Name()) == LowerAscii(name)) {
      return Fail(u"another sheet is named " + other->Name());
    }
  }
  return Guarded([&] {
    Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->setName(ToOUString(name));
    return HostResult::Success();
  });
}

int16_t CalcSheet::OfficeIndex() const {
  return GuardedRead<int16_t>(0, [&] {
    // The office's 0-based position; on failure 0 is returned, which cannot be told apart from the
    // first sheet.
    return Reference<css::sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
  });
}

int32_t CalcSheet::Index() const { return OfficeIndex() + 1; }

HostResult CalcSheet::Activate() {
  CalcWindow* window = book_.CurrentWindow();
  if (window == nullptr) return Fail(u"the workbook has no window");
  return window->Show(*this);
}

bool CalcSheet::Hidden() const {
  return GuardedRead(false, [&] {
    // Hidden is the inverse of the office's IsVisible property.
    return !Reference<css::beans::XPropertySet>(sheet_, UNO_QUERY_THROW)->getPropertyValue("IsVisible").get<bool>();
  });
}

HostResult CalcSheet::SetHidden(bool hidden) {
  return Guarded([&] {
    Reference<css::beans::XPropertySet>(sheet_, UNO_QUERY_THROW)->setPropertyValue("IsVisible", Any(!hidden));
    return HostResult::Success();
  });
}

std::unique_ptr<Range> CalcSheet::Cell(int32_t row, int32_t column) { return CellRange(row, column, row, column); }

std::unique_ptr<Range> CalcSheet::CellRange(int32_t row1, int32_t column1, int32_t row2, int32_t column2) {
  // Each corner must lie within the host's grid; the corners are then ordered, so (5, 3, 2, 1)
  // gives rows 2–5 and columns 1–3.
  for (int32_t row : {row1, row2}) {
    if (row < 1 || row > host::kMaxRows) return nullptr;
  }
  for (int32_t column : {column1, column2}) {
    if (column < 1 || column > host::kMaxColumns) return nullptr;
  }
  return std::make_unique<CalcRange>(*this, std::vector<CellArea>{{std::min(row1, row2), std::min(column1, column2),
                                                                   std::max(row1, row2), std::max(column1, column2)}});
}

std::unique_ptr<Range> CalcSheet::Rows(int32_t first, int32_t last) {
  // Out-of-range row numbers give nullptr through CellRange.
  return CellRange(first, 1, last, host::kMaxColumns);
}

std::unique_ptr<Range> CalcSheet::Columns(int32_t first, int32_t last) {
  return CellRange(1, first, host::kMaxRows, last);
}

Reference<css::table::XCellRange> CalcSheet::Cells(const CellArea& area) const {
  // The office may have fewer columns (or rows) than the host's grid: areas
  // are cut to what the sheet has.
  const auto limits = GuardedRead<std::pair<int32_t, int32_t>>({0, 0}, [&] {
    Reference<css::table::XColumnRowRange> sheet(sheet_, UNO_QUERY_THROW);
    return std::pair<int32_t, int32_t>(sheet->getRows()->getCount(), sheet->getColumns()->getCount());
  });
  const int32_t lastRow = std::min(area.lastRow, limits.first), lastColumn = std::min(area.lastColumn, limits.second);
  if (area.firstRow > lastRow || area.firstColumn > lastColumn) return nullptr;
  // The office addresses cells 0-based, column before row.
  return sheet_->getCellRangeByPosition(area.firstColumn - 1, area.firstRow - 1, lastColumn - 1, lastRow - 1);
}

CellArea CalcSheet::UsedArea() const {
  return GuardedRead<CellArea>({}, [&] {
    Reference<css::sheet::XSheetCellCursor> cursor = sheet_->createCursor();
    Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
    // The cursor is moved to the start of the used area, then extended to its end, so it spans the
    // whole used area; on failure the default CellArea is returned.
    used->gotoStartOfUsedArea(false);
    used->gotoEndOfUsedArea(true);
    return FromAddress(Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress());
  });
}

std::unique_ptr<Range> CalcSheet::UsedRange() {
  return std::make_unique<CalcRange>(*this, std::vector<CellArea>{UsedArea()});
}

int32_t CalcSheet::NameCount() const {
  // NamesOf takes a non-const sheet, hence the const_cast.
  return GuardedRead(0, [&] { return book_.NamesOf(const_cast<CalcSheet*>(this))->getElementNames().getLength(); });
}

WorkbookName* CalcSheet::NameAt(int32_t index) {
  std::vector<std::u16string> names;
  try {
    for (const OUString& name : book_.NamesOf(this)->getElementNames()) names.push_back(ToU16(name));
  } catch (const css::uno::Exception&) {
    return nullptr;
  }
  // Names are sorted case-insensitively (ASCII) so the 1-based index does not depend on the
  // office's order.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return LowerAscii(a) < LowerAscii(b); });
  if (index < 1 || index > static_cast<int32_t>(names.size())) return nullptr;
  return book_.NameFor(this, names[static_cast<size_t>(index - 1)]);
}

WorkbookName* CalcSheet::AddName(std::u16string_view name, const Range& refersTo) {
  const auto* range = dynamic_cast<const CalcRange*>(&refersTo);
  // Only ranges of this implementation in the same workbook, with a valid name, are accepted.
  if (range == nullptr || &range->OwnSheet().Book() != &book_ || !IsValidDefinedName(name)) return nullptr;
  try {
    if (book_.NameFor(this, name) == nullptr) {
      // A new name is first created with the content "0" at the sheet's first cell; Define then
      // gives it the range. An existing name is just redefined.
      book_.NamesOf(this)->addNewByName(ToOUString(name), "0", css::table::CellAddress(OfficeIndex(), 0, 0), 0);
    }
  } catch (const css::uno::Exception&) {
    return nullptr;
  }
  CalcName* added = book_.NameFor(this, name);
  if (added == nullptr || !added->Define(*range).ok()) return nullptr;
  return added;
}

std::u16string CalcSheet::AddTable(const Range& range) {
  const auto* cells = dynamic_cast<const CalcRange*>(&range);
  if (cells == nullptr || &cells->OwnSheet() != this) return u"";
  return GuardedRead<std::u16string>(u"", [&]() -> std::u16string {
    Reference<css::beans::XPropertySet> document(book_.Document(), UNO_QUERY_THROW);
    Reference<css::sheet::XDatabaseRanges> tables(document->getPropertyValue("DatabaseRanges"), UNO_QUERY_THROW);
    std::u16string name;
    // Picks the first free name, Table1, Table2 and so on.
    for (int32_t n = 1;; ++n) {
      name = u"Table" + FromUtf8(std::to_string(n));
      if (!tables->hasByName(ToOUString(name))) break;
    }
    // Only the range's first area becomes the table; headers and filter buttons are turned on
    // right after.
    tables->addNewByName(ToOUString(name), ToAddress(OfficeIndex(), cells->Areas().front()));
    Reference<css::beans::XPropertySet> table(tables->getByName(ToOUString(name)), UNO_QUERY_THROW);
    table->setPropertyValue("ContainsHeader", Any(true));
    table->setPropertyValue("AutoFilter", Any(true));
    return name;
  });
}

HostResult CalcSheet::RenameTable(std::u16string_view name, std::u16string_view newName) {
  return Guarded([&] {
    Reference<css::beans::XPropertySet> document(book_.Document(), UNO_QUERY_THROW);
    Reference<css::sheet::XDatabaseRanges> tables(document->getPropertyValue("DatabaseRanges"), UNO_QUERY_THROW);
    if (!tables->hasByName(ToOUString(name))) return Fail(u"no table " + std::u16string(name));
    Reference<css::sheet::XDatabaseRange> table(tables->getByName(ToOUString(name)), UNO_QUERY_THROW);
    // Only a table whose data lies on this sheet can be renamed here.
    if (table->getDataArea().Sheet != OfficeIndex()) return Fail(u"the table is on another sheet");
    // The new name must be a valid defined name and unused by any table in the document.
    if (!IsValidDefinedName(newName) || tables->hasByName(ToOUString(newName))) {
      return Fail(u"not a free table name: " + std::u16string(newName));
    }
    Reference<css::container::XNamed>(table, UNO_QUERY_THROW)->setName(ToOUString(newName));
    return HostResult::Success();
  });
}

}  // namespace tagwell::calc
