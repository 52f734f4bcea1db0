// The operation log: per-file errors and warnings, frame replacements and the
// closing summary of a Write, as UTF-16LE lines in tagwell.log under the user's
// state folder. The first line of a load starts the file afresh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/message_table.h"
#include "support/status.h"

namespace tagwell {

// Where the log lives: $TAGWELL_STATE_DIR/tagwell.log when that variable is set,
// else $XDG_STATE_HOME/tagwell/tagwell.log (an absolute XDG_STATE_HOME only),
// else ~/.local/state/tagwell/tagwell.log. "" when no home folder is known.
std::string OperationLogPath();

// Writes one line "code TAB message TAB text CR LF". The first call of a load
// fixes the path, creates the folder and the file (replacing an older log) and
// writes the header first; later calls append. The file is opened and closed
// per line. Failures drop the line silently. The message is the code's text in `messages`.
void LogLine(const MessageTable& messages, StatusCode code, std::u16string_view text);

// The closing summary of a command: the same line as LogLine, but not counted
// among the problems of OperationLogProblems.
void LogSummaryLine(const MessageTable& messages, StatusCode code, std::u16string_view text);

// How many lines with a code other than 0 (problems) were written in this load,
// the summary lines not counted.
int64_t OperationLogProblems();

// The path fixed by the first line of this load; "" before it.
const std::string& OperationLogStartedPath();

// Back to "not started": the next line begins a new log, as after a new load.
void ResetOperationLog();

}  // namespace tagwell
