// Taking the rows of a selection for the commands that work on list rows.

#include "support/row_selection.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tagwell {

std::unique_ptr<Range> TakeSelectedRows(const Range& selection, bool rowsNamed) {
  if (selection.Count() < 2) return selection.Offset(0, 0);
  return rowsNamed ? selection.CellsShownOrFolded() : selection.VisibleCells();
}

int64_t DistinctRowCount(const Range& range) {
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (int32_t i = 1; i <= range.AreaCount(); ++i) {
    if (const std::unique_ptr<Range> area = range.Area(i)) {
      spans.emplace_back(area->Row(), area->Row() + area->RowCount() - 1);
    }
  }
  std::sort(spans.begin(), spans.end());
  int64_t count = 0;
  int64_t covered = 0;  // the last row counted
  for (const auto& [first, last] : spans) {
    const int64_t from = std::max<int64_t>(first, covered + 1);
    if (last >= from) {
      count += last - from + 1;
      covered = last;
    }
  }
  return count;
}

}  // namespace tagwell
