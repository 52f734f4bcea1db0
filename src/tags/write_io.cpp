// POSIX implementation of the writers' removal and replacement of files:
// unlink(2), renameat2 with RENAME_EXCHANGE (rename(2) where the file system
// lacks it), each through the test fault seam.

#include "tags/write_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tagwell {

bool RemoveFile(const std::string& path) {
  if (WriteFaulted(WriteOp::Remove)) return false;
  return ::unlink(path.c_str()) == 0;
}

Replaced ReplaceContent(const std::string& from, const std::string& to) {
  if (!WriteFaulted(WriteOp::Exchange) &&
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    return Replaced::Exchanged;
  }
  // Only a file system (or kernel) that cannot swap falls back; any other failure
  // leaves both files as they are.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Replaced::Failed;
  // rename(2) replaces the name's target in one step as well; only the old file
  // is gone at once instead of staying under `from`. The name must exist, as for
  // the swap: a file that vanished meanwhile is not brought back under its name.
  struct stat st {};
  if (::lstat(to.c_str(), &st) != 0) return Replaced::Failed;
  if (WriteFaulted(WriteOp::Replace) || ::rename(from.c_str(), to.c_str()) != 0) return Replaced::Failed;
  return Replaced::Renamed;
}

}  // namespace tagwell
