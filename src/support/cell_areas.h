// Geometry of the cell areas that ranges are made of: how many cells an area
// holds, areas moved by rows and columns, the parts two sets of areas share,
// and what is left of areas when some rows drop out.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "support/host_values.h"

namespace tagwell {

int64_t CellCount(const CellArea& area);

// The areas moved by rows and columns; nothing when one leaves the sheet.
std::optional<std::vector<CellArea>> OffsetAreas(const std::vector<CellArea>& areas, int32_t rows, int32_t columns);

// The part of each area of `a` that each area of `b` shares with it, in that
// order; empty when they do not meet.
std::vector<CellArea> IntersectAreas(const std::vector<CellArea>& a, const std::vector<CellArea>& b);

// The areas without the given rows: an area cut by them falls into the pieces
// between; empty when nothing is left.
std::vector<CellArea> AreasWithoutRows(const std::vector<CellArea>& areas, const std::set<int32_t>& rows);

}  // namespace tagwell
