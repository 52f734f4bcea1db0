// The Write command: writes the selected rows of a list sheet back to their mp3
// files (rename/move/copy, ID3v1 trailer, ID3v2 tag), puts each file's result
// into its row, shows progress and logs problems and a closing summary.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "support/status.h"

namespace tagwell {

// Runs the Write command (CommandId 3).
void WriteCommand();

// The outcome R of the last Write: 0 clean, 1 warnings or errors, 4 cancelled,
// 11/26/35/36 when nothing could be written.
StatusCode LastWriteResult();
// Files of the last Write whose result was 5 or above.
int64_t LastWriteErrors();

// The rows to write, one (first, last) pair per kept area of the selection in
// area order, after entry 0 that spans them all; fills `ranges` and binds the
// active sheet as the list sheet. 0, 11, 26 or 36 (the sheet unbound on failure).
StatusCode SelectRows(std::vector<std::pair<int32_t, int32_t>>& ranges);

}  // namespace tagwell
