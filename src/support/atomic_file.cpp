// Replacement of a file through a temporary file and a rename: the flush of
// the data before the rename and of the folder's entry after it, or neither.

#include "support/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "support/paths.h"

namespace tagwell {
namespace {

// The folder part of a path ("." for a bare name, "/" for the root's entries).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// fsync of the file `fd` (or of `path` opened again for writing when `fd` is
// -1, which fails for a file whose mode forbids writing it), then close; false
// with errno set when the data may not have reached the disk.
bool FlushAndClose(int fd, const std::string& path, Durability durability) {
  int error = 0;
  if (durability == Durability::Flush) {
    const int flushFd = fd >= 0 ? fd : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (flushFd < 0 || ::fsync(flushFd) != 0) error = errno;
    if (fd < 0 && flushFd >= 0) ::close(flushFd);
  }
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  errno = error;
  return error == 0;
}

}  // namespace

ReplaceOutcome AtomicReplace(int fd, const std::string& temp, const std::string& path, Durability durability,
                             Existing existing) {
  ReplaceOutcome outcome = ReplaceOutcome::Done;
  if (!FlushAndClose(fd, temp, durability)) {
    outcome = ReplaceOutcome::FlushFailed;
  } else if (!(existing == Existing::Refuse ? RenameNoReplace(temp, path)
                                             : ::rename(temp.c_str(), path.c_str()) == 0)) {
    outcome = ReplaceOutcome::RenameFailed;
  }
  if (outcome != ReplaceOutcome::Done) {
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return outcome;
  }
  if (durability == Durability::Flush) {
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return ReplaceOutcome::Done;
}

}  // namespace tagwell
