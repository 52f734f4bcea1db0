// The rows that the commands working on list rows (Write, Make Playlist) take
// from a selection: hidden rows drop out of a selection of several cells, and
// rows named on purpose are taken even when a collapsed outline folds them away.
#pragma once

#include <cstdint>
#include <memory>

#include "support/workbook.h"

namespace tagwell {

// The selection as the row commands take it: a single cell as it is (also in
// a hidden row); of several cells only the rows that are shown, and, when the
// rows were named (`rowsNamed`: every row, or rows given by number), also the
// rows folded away by a collapsed outline group, which were not hidden by the
// user. nullptr when no row is left.
std::unique_ptr<Range> TakeSelectedRows(const Range& selection, bool rowsNamed);

// The number of distinct rows the areas of a range cover.
int64_t DistinctRowCount(const Range& range);

}  // namespace tagwell
