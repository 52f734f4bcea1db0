// The Write command: writes the selected rows of a list sheet back to their mp3
// files (rename/move/copy, ID3v1 trailer, ID3v2 tag), puts each file's result
// into its row, shows progress and logs problems and a closing summary.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "listsheet/list_context.h"
#include "support/status.h"

namespace tagwell {

// What a Write did with its rows, for its caller to tell the user.
struct WriteTally {
  // 0 clean, 1 warnings or errors, 4 cancelled, 11/26/35/36 when nothing could be written.
  StatusCode result = status::kOk;
  bool notImplemented = false;  // the host is not the spreadsheet: nothing was tried
  int64_t rows = 0;         // distinct rows selected
  int64_t withoutFile = 0;  // rows that name no mp3 file (heading and subtotal rows): skipped
  int64_t written = 0;      // files whose row asked for a change and got it
  int64_t unchanged = 0;    // files whose row asked for none: left as they were
  int64_t failed = 0;       // files whose result was 5 or above
  int64_t warnings = 0;     // files whose result was 1..4 (among written and unchanged)
  bool cancelled = false;
};

// Runs the Write command (CommandId 3).
WriteTally WriteCommand(ListContext& list);

// The rows to write, one (first, last) pair per kept area of the selection in
// area order, after entry 0 that spans them all; fills `ranges` and binds the
// active sheet as the list sheet. 0, 11, 26 or 36 (the sheet unbound on failure).
StatusCode SelectRows(const CommandContext& command, std::vector<std::pair<int32_t, int32_t>>& ranges);

}  // namespace tagwell
