// The tag writers' file operations beyond the open file itself (FileHandle):
// the removal of a file and the one-step replacement of a file's content, both
// through the test fault seam.
#pragma once

#include <string>

#include "support/files.h"

namespace tagwell {

// Deletes a file.
bool RemoveFile(const std::string& path);

// How ReplaceContent put the new file in place.
enum class Replaced {
  Failed,     // nothing changed: the name holds the old file, `from` the new one
  Exchanged,  // swapped: the name holds the new file, `from` the old one
  Renamed,    // the file system cannot swap: the new file was renamed over the name
};
// Puts the file `from` under the name `to`, which must exist, in one step, so that
// `to` names the old or the new file at every moment and never nothing: a swap of
// the two names (renameat2 RENAME_EXCHANGE), which keeps the old file under `from`
// as the backup until the caller removes it; where the file system cannot swap, a
// rename over `to`. The test fault seam can make either step fail.
Replaced ReplaceContent(const std::string& from, const std::string& to);

}  // namespace tagwell
