// Subtotals and outline of a Read: whenever the folder changes, one bold
// subtotal row per folder level that ended, with SUBTOTAL sums of size and
// duration and a collapsed outline group over the folder's rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listsheet/list_context.h"
#include "support/status.h"

namespace tagwell {

// Call codes of InsertSubtotals besides the file number: the first file of a
// Read, and the close after the walk ended.
inline constexpr int32_t kSubtotalsFirstFile = 1;
inline constexpr int32_t kSubtotalsClose = -1;

// The folder levels of the current Read.
struct FolderStack {
  std::vector<std::u16string> levels;  // components of the folder below the Read's root; "." for the root
  std::vector<int32_t> startRows;      // sheet row where each level's group began
  int32_t depth = 0;                   // highest level index
  std::u16string lastFolder;           // folder of the previous file, as the walk passed it
  int32_t labelColumn = -1;            // sheet column of kzr_FileNameOnly; -1 turns subtotals off
  int32_t sizeOffset = 0;              // distance from the label column to kzr_FileSize; 0 when missing
  int32_t durationOffset = 0;          // distance to kzr_FileDuration; 0 when missing
};

// A level that ended: its label and the row its group began on; a start row
// of 0 marks an entry emptied by merging.
struct ClosedLevel {
  std::u16string label;
  int32_t startRow = 0;
};

// The folder stack of the current Read.
FolderStack& SubtotalFolders();

// Before each file's row (callCode 1 for the first file of a Read, else the
// file number) and once after the walk (kSubtotalsClose, empty folder). The
// first call finds the columns and sets the stack up; later calls write the
// subtotal rows of the levels that the new folder leaves; the close writes
// those of all open levels. Returns kOk, or kSystemError with the host's
// reason as the detail when the host refused a change to the sheet.
StatusDetail InsertSubtotals(const ListContext& list, int32_t callCode, std::u16string_view folder);

// The folder below `readFolder`, without the trailing "/"; "." for the root.
std::u16string RelativeFolder(std::u16string_view folder, std::u16string_view readFolder);

// The levels a change to the folder `relative` closes, merged, outermost
// first; stores the new levels with their start rows (right after the
// subtotal rows about to be written at `currentRow`).
std::vector<ClosedLevel> CloseLevels(FolderStack& stack, std::u16string_view relative, int32_t currentRow);

// Joins levels whose groups began on the same row into one entry labelled
// "outer/inner" and empties the entries freed; returns how many are left.
int32_t MergeEqualStarts(std::vector<ClosedLevel>& closed);

// The R1C1 formula that sums a column from `startRow` to the row above `row`.
std::u16string SubtotalFormula(int32_t startRow, int32_t row);

}  // namespace tagwell
