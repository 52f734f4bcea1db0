// Recovery of what an interrupted write left in a folder: a song whose MP3 name
// was lost between the two renames of an older exchange, temporary rewrite files
// beside their MP3 files, and partial copies. Read and Write run it per folder.
#pragma once

#include <string>
#include <vector>

#include "support/message_table.h"

namespace tagwell {

// One leftover put right.
enum class RecoveryKind {
  RestoredNew,      // a backup and a complete rewritten file without the MP3 name: the rewritten file took the name
  RestoredOld,      // the same, but the rewritten file was not whole: the backup took the name back
  RemovedTemp,      // a temporary rewrite file beside its MP3 file was removed
  RemovedCopyPart,  // a partial copy of a move onto another file system was removed
};

struct RecoveryStep {
  RecoveryKind kind;
  std::string path;      // the MP3 file, or the removed partial copy
  std::string leftover;  // the side file that took the MP3 name or was removed
};

// Puts right what interrupted writes left in `folder` (with or without a final
// "/"), and logs (LogLine, with the status texts of `messages`) and reports on
// stderr each step:
// - NAME.OLD and NAME.KZR without an MP3 file NAME.mp3 (any case of "mp3"): an
//   exchange of an older kind was stopped between its renames. The temporary file
//   was flushed before the exchange began, so it is the complete new file; it
//   takes the MP3 name when its audio equals the backup's (apart from the ID3v1
//   trailer) and the backup goes; otherwise the backup takes the name back.
// - NAME.KZR beside an MP3 file of that name: a rewrite stopped before or just
//   after its one-step exchange; the MP3 file is whole, the temporary file goes.
// - .tagwell-copy-PID-N.part of a process that no longer runs: a copy stopped
//   before its rename; the source of the copy still exists, the part goes.
// A side file that a running writer holds locked is left alone, as is a lone
// NAME.OLD (it may be the user's). `expected` names MP3 files (file names without
// the folder) that the caller needs: a pair whose MP3 name is one of them takes
// that name even when another case of it exists.
std::vector<RecoveryStep> RecoverInterruptedWrites(const MessageTable& messages, const std::string& folder,
                                                   const std::vector<std::string>& expected = {});

}  // namespace tagwell
