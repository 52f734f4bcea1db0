// POSIX implementation of the writers' file operations: open(2) with flock(2),
// read/write loops, ftruncate, fsync, futimens, renameat2 with RENAME_EXCHANGE
// (rename(2) where the file system lacks it), and the test fault seam.

#include "tags/write_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "support/files.h"
#include "support/paths.h"

namespace tagwell {
namespace {

WriteFaultHook& Hook() {
  static WriteFaultHook hook;
  return hook;
}

// True when the seam says this operation fails; errno is set as a real failure would.
bool Faulted(WriteOp op) {
  WriteFaultHook& hook = Hook();
  if (!hook) return false;
  errno = 0;
  if (!hook(op)) return false;
  if (errno == 0) errno = op == WriteOp::Write ? ENOSPC : EIO;
  return true;
}

int OpenLocked(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);  // a FIFO or device: no wait
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int saved = errno == 0 ? EINVAL : errno;
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : saved;
    return -1;
  }
  return fd;
}

}  // namespace

void SetWriteFaultHook(WriteFaultHook hook) { Hook() = std::move(hook); }

WriterFile& WriterFile::operator=(WriterFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool WriterFile::OpenExisting(const std::string& path) {
  Close();
  if (Faulted(WriteOp::Open)) return false;
  fd_ = OpenLocked(path, O_RDWR);
  return fd_ >= 0;
}

bool WriterFile::CreateReplacing(const std::string& path) {
  Close();
  if (Faulted(WriteOp::Create)) return false;
  // Not O_TRUNC: a file of that name that someone else holds locked must not be
  // emptied under them. Truncate only once the lock is ours. A symbolic link of
  // that name is not followed: the file it names is not ours to empty.
  fd_ = OpenLocked(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) Close();
  return fd_ >= 0;
}

void WriterFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // also releases the lock
    fd_ = -1;
  }
}

int64_t WriterFile::Read(void* buffer, size_t size) {
  if (fd_ < 0 || Faulted(WriteOp::Read)) return -1;
  return ReadFully(fd_, buffer, size);
}

int64_t WriterFile::ReadAt(void* buffer, size_t size, int64_t offset) {
  if (fd_ < 0 || offset < 0 || Faulted(WriteOp::Read)) return -1;
  return ReadFully(fd_, buffer, size, offset);
}

bool WriterFile::Write(const void* buffer, size_t size) {
  if (fd_ < 0 || Faulted(WriteOp::Write)) return false;
  return WriteFully(fd_, buffer, size);
}

int64_t WriterFile::Seek(int64_t position) {
  if (fd_ < 0 || position < 0 || Faulted(WriteOp::Seek)) return -1;
  return ::lseek(fd_, position, SEEK_SET);
}

int64_t WriterFile::SeekFromEnd(int64_t offset) {
  if (fd_ < 0 || Faulted(WriteOp::Seek)) return -1;
  return ::lseek(fd_, offset, SEEK_END);
}

int64_t WriterFile::Size() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool WriterFile::Truncate(int64_t length) {
  if (fd_ < 0 || length < 0 || Faulted(WriteOp::Truncate)) return false;
  return ::ftruncate(fd_, length) == 0;
}

bool WriterFile::Sync() {
  if (fd_ < 0 || Faulted(WriteOp::Sync)) return false;
  return ::fsync(fd_) == 0;
}

void WriterFile::StartWriteback() {
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool WriterFile::GetTimes(FileTimes& times) {
  struct stat st;
  if (fd_ < 0 || Faulted(WriteOp::GetTimes) || ::fstat(fd_, &st) != 0) return false;
  times.access = st.st_atim;
  times.modify = st.st_mtim;
  return true;
}

bool WriterFile::CopyOwnerAndMode(WriterFile& other) {
  struct stat st {};
  if (fd_ < 0 || other.fd_ < 0 || ::fstat(other.fd_, &st) != 0) return false;
  // Owner first: a change of owner may clear the set-user-ID bits that fchmod sets.
  const bool owner = ::fchown(fd_, st.st_uid, st.st_gid) == 0;
  return ::fchmod(fd_, st.st_mode & 07777) == 0 && owner;
}

bool WriterFile::SetTimes(const FileTimes& times) {
  if (fd_ < 0 || Faulted(WriteOp::SetTimes)) return false;
  const struct timespec both[2] = {times.access, times.modify};
  return ::futimens(fd_, both) == 0;
}

bool RemoveFile(const std::string& path) {
  if (Faulted(WriteOp::Remove)) return false;
  return ::unlink(path.c_str()) == 0;
}

Replaced ReplaceContent(const std::string& from, const std::string& to) {
  if (!Faulted(WriteOp::Exchange) &&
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
  if (Faulted(WriteOp::Replace) || ::rename(from.c_str(), to.c_str()) != 0) return Replaced::Failed;
  return Replaced::Renamed;
}

}  // namespace tagwell
