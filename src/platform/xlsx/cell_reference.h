// Cell references in the forms the package uses: A1 cells and areas, sqref
// lists, defined-name formulas with a sheet prefix, and the translation of
// formulas between the A1 form stored in files and the R1C1 form of the model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/host_values.h"

namespace tagwell::xlsx {

// "A" -> 1, "XFD" -> 16384; 0 when not a column name in range.
int32_t ColumnNumber(std::string_view letters);
// 1 -> "A".
std::string ColumnName(int32_t column);
// Appends "B7" for row 7, column 2.
void AppendCellName(std::string& out, int32_t row, int32_t column);
std::string CellName(int32_t row, int32_t column);

// A cell "B7" or "$B$7"; nothing when malformed or outside the sheet.
std::optional<std::pair<int32_t, int32_t>> ParseCell(std::string_view text);
// An area "A1", "A1:C3", "A:C" (whole columns) or "2:5" (whole rows), with or
// without "$"; nothing when malformed or outside the sheet.
std::optional<CellArea> ParseArea(std::string_view text);
// A space-separated list of areas (sqref).
std::vector<CellArea> ParseAreaList(std::string_view text);
// "A1", "A1:C3", "A:C", "2:5" (absolute with `absolute`).
std::string AreaName(const CellArea& area, bool absolute = false);

// A reference with a sheet prefix, as defined names hold them:
// "Sheet1!$A$1:$B$2", "'Bob''s list'!$C:$C". The sheet name comes unquoted.
struct SheetAreas {
  std::string sheet;
  std::vector<CellArea> areas;
};
std::optional<SheetAreas> ParseSheetReference(std::string_view text);
// The sheet name quoted for a reference when it needs it.
std::string QuotedSheet(std::string_view sheet);

// Formula text in R1C1 form (without "=") to A1 form for the cell at
// (row, column); function names are upper-cased. Nothing when a reference
// leaves the sheet.
std::optional<std::string> R1C1ToA1(std::string_view formula, int32_t row, int32_t column);
// Formula text in A1 form (without "=") to R1C1 form for the cell at (row, column).
std::string A1ToR1C1(std::string_view formula, int32_t row, int32_t column);

}  // namespace tagwell::xlsx
