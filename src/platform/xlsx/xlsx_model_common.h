// Constants and small helpers shared by the classes of the workbook model on
// .xlsx files: failures, cell counts of areas and column-width conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "support/cell_areas.h"
#include "support/workbook.h"

namespace tagwell::xlsx {

constexpr int32_t kChartType = -4109;  // a chart sheet's Type
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kMaxDigitWidth = 7;    // pixels of a digit of the standard font
constexpr int64_t kMaxCellsPerCall = int64_t{1} << 24;

inline HostResult Fail(std::u16string message) { return HostResult::Failure(std::move(message)); }

inline bool WholeColumns(const CellArea& a) { return a.firstRow == 1 && a.lastRow == host::kMaxRows; }
inline bool WholeRows(const CellArea& a) { return a.firstColumn == 1 && a.lastColumn == host::kMaxColumns; }

// Column width in characters from the file's width and back (ECMA-376 Part 1 §18.3.1.13).
inline double CharsFromFileWidth(double width) {
  return std::trunc(((width * kMaxDigitWidth - 5) / kMaxDigitWidth) * 100 + 0.5) / 100;
}
inline double FileWidthFromChars(double chars) {
  if (chars <= 0) return 0;
  return std::trunc((chars * kMaxDigitWidth + 5) / kMaxDigitWidth * 256) / 256;
}

}  // namespace tagwell::xlsx
