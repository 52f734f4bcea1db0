// Geometry of the cell areas that ranges are made of.
#include "support/cell_areas.h"

#include <algorithm>

namespace tagwell {

// Counts the cells with both bounds inclusive, in 64 bits so that a large area cannot overflow;
// rows 2 to 4 by columns 1 to 3 give 3 × 3 = 9.
int64_t CellCount(const CellArea& area) {
  return (int64_t{area.lastRow} - area.firstRow + 1) * (int64_t{area.lastColumn} - area.firstColumn + 1);
}

std::optional<std::vector<CellArea>> OffsetAreas(const std::vector<CellArea>& areas, int32_t rows, int32_t columns) {
  std::vector<CellArea> moved;
  for (const auto& a : areas) {
    // Sums are taken in 64 bits so that the bounds check below sees the true position, not a
    // wrapped one.
    const int64_t r1 = int64_t{a.firstRow} + rows, r2 = int64_t{a.lastRow} + rows;
    const int64_t c1 = int64_t{a.firstColumn} + columns, c2 = int64_t{a.lastColumn} + columns;
    // One area pushed off the sheet makes the whole move fail, rather than clipping or dropping
    // that area.
    if (r1 < 1 || c1 < 1 || r2 > host::kMaxRows || c2 > host::kMaxColumns) return std::nullopt;
    moved.push_back({static_cast<int32_t>(r1), static_cast<int32_t>(c1), static_cast<int32_t>(r2),
                     static_cast<int32_t>(c2)});
  }
  return moved;
}

std::vector<CellArea> IntersectAreas(const std::vector<CellArea>& a, const std::vector<CellArea>& b) {
  std::vector<CellArea> common;
  for (const auto& x : a) {
    for (const auto& y : b) {
      // Every area of `a` is paired with every area of `b`; overlapping areas within one list can
      // yield the same cells twice.
      const CellArea c{std::max(x.firstRow, y.firstRow), std::max(x.firstColumn, y.firstColumn),
                       std::min(x.lastRow, y.lastRow), std::min(x.lastColumn, y.lastColumn)};
      if (c.firstRow <= c.lastRow && c.firstColumn <= c.lastColumn) common.push_back(c);
    }
  }
  return common;
}

std::vector<CellArea> AreasWithoutRows(const std::vector<CellArea>& areas, const std::set<int32_t>& rows) {
  std::vector<CellArea> kept;
  for (const auto& a : areas) {
    int32_t start = a.firstRow;
    // The row set is sorted, so lower_bound visits only the removed rows inside this area; rows 3
    // to 7 without {5} give 3–4 and 6–7.
    for (auto it = rows.lower_bound(a.firstRow); it != rows.end() && *it <= a.lastRow; ++it) {
      // Adjacent removed rows leave no gap, so no empty area is added.
      if (*it > start) kept.push_back({start, a.firstColumn, *it - 1, a.lastColumn});
      start = *it + 1;
    }
    if (start <= a.lastRow) kept.push_back({start, a.firstColumn, a.lastRow, a.lastColumn});
  }
  return kept;
}

}  // namespace tagwell
