// The one way a finished new file takes the place of a name: written beside
// it under a temporary name, then renamed in one step, with an explicit choice
// of how much of that must survive a crash.
#pragma once

#include <string>

namespace tagwell {

// What a replacement guarantees once it has returned.
enum class Durability {
  None,   // the rename only: after a crash the name may hold the old file or a short new one
  Flush,  // the new file's data reach the disk before the rename, the folder's entry after it
};

// What happens when the name already exists.
enum class Existing {
  Replace,  // the new file replaces it
  Refuse,   // the replacement fails with EEXIST and the existing file stays
};

// How a replacement ended; after a failure `temp` is removed and `path` is as it was.
enum class ReplaceOutcome {
  Done,
  FlushFailed,   // the new file could not be flushed or closed (errno says why)
  RenameFailed,  // the rename failed (errno says why: EEXIST for Existing::Refuse)
};

// Puts the complete temporary file `temp` under the name `path` (in the same
// folder), so that `path` names the old file or the whole new one at every
// moment, never a part. `fd` is the temporary file still open for writing, or
// -1 when it is closed already (it is then opened again for writing to be
// flushed, which fails when its mode forbids writing); it is
// closed here either way. A failed flush of the folder after the rename is not
// reported: the new file is complete under its name either way.
ReplaceOutcome AtomicReplace(int fd, const std::string& temp, const std::string& path, Durability durability,
                   Existing existing = Existing::Replace);

}  // namespace tagwell
