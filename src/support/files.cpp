// FileHandle on POSIX: open(2) with O_CLOEXEC and O_NONBLOCK, regular files
// only, flock(2) for "no sharing", read/write loops that survive short
// transfers and EINTR, ftruncate, fsync, futimens, and the test fault seam.

#include "support/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "support/path_bytes.h"

namespace tagwell {
namespace {

WriteFaultHook& Hook() {
  static WriteFaultHook hook;
  return hook;
}

FileEventHook& EventHook() {
  static FileEventHook hook;
  return hook;
}

// The hook never changes errno: callers report the errno of the call itself.
void Notify(FileEvent event, std::string_view path = {}) {
  if (const FileEventHook& hook = EventHook()) {
    const int saved = errno;
    hook(event, path);
    errno = saved;
  }
}

}  // namespace

void SetFileEventHook(FileEventHook hook) { EventHook() = std::move(hook); }

void SetWriteFaultHook(WriteFaultHook hook) { Hook() = std::move(hook); }

bool WriteFaulted(WriteOp op) {
  WriteFaultHook& hook = Hook();
  if (!hook) return false;
  errno = 0;
  if (!hook(op)) return false;
  if (errno == 0) errno = op == WriteOp::Write ? ENOSPC : EIO;
  return true;
}

int64_t ReadFully(int fd, void* buffer, size_t size, int64_t offset) {
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < size) {
    const ssize_t n = offset >= 0 ? ::pread(fd, out + done, size - done, offset + static_cast<int64_t>(done))
                                  : ::read(fd, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool WriteFully(int fd, const void* buffer, size_t size) {
  size_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (done < size) {
    const ssize_t n = ::write(fd, in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), seam_(std::exchange(other.seam_, false)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    seam_ = std::exchange(other.seam_, false);
  }
  return *this;
}

bool FileHandle::Open(std::u16string_view path, FileAccess access) { return OpenUtf8(ToNativePath(path), access); }

bool FileHandle::OpenUtf8(const std::string& path, FileAccess access) {
  Close();
  seam_ = access != FileAccess::Read;
  if (Faulted(access == FileAccess::ReadWrite ? WriteOp::Open : WriteOp::Create)) return false;
  // O_NONBLOCK: opening a FIFO or a device returns at once instead of waiting
  // for the other end; the descriptor's type is then checked, so that a file
  // swapped for a FIFO after the directory facts were read cannot hang either.
  // Reads and writes of a regular file do not heed the flag.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    case FileAccess::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    // Not O_TRUNC: a file of that name that someone else holds locked must not
    // be emptied under them; it is cut once the lock is ours. A symbolic link
    // of that name is not followed: the file it names is not ours to empty.
    case FileAccess::Replace: flags |= O_RDWR | O_CREAT | O_NOFOLLOW; break;
  }
  Notify(FileEvent::Open, path);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  int refused = 0;
  if (fstat(fd, &st) != 0) refused = errno;
  else if (!S_ISREG(st.st_mode)) refused = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (refused != 0) {
    ::close(fd);
    errno = refused;
    return false;
  }
  if ((access != FileAccess::Read && flock(fd, LOCK_EX | LOCK_NB) != 0) ||
      (access == FileAccess::Replace && ::ftruncate(fd, 0) != 0)) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  fd_ = fd;
  return true;
}

void FileHandle::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // also releases the lock
    fd_ = -1;
    Notify(FileEvent::Close);
  }
}

int64_t FileHandle::Read(void* buffer, size_t size) {
  if (fd_ < 0 || Faulted(WriteOp::Read)) return -1;
  Notify(FileEvent::Read);
  return ReadFully(fd_, buffer, size);
}

int64_t FileHandle::ReadOnce(void* buffer, size_t size) {
  if (fd_ < 0 || Faulted(WriteOp::Read)) return -1;
  Notify(FileEvent::Read);
  ssize_t n;
  do {
    n = ::read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int64_t FileHandle::ReadAt(void* buffer, size_t size, int64_t offset) {
  if (fd_ < 0 || offset < 0 || Faulted(WriteOp::Read)) return -1;
  Notify(FileEvent::Read);
  return ReadFully(fd_, buffer, size, offset);
}

bool FileHandle::Write(const void* buffer, size_t size) {
  if (fd_ < 0 || Faulted(WriteOp::Write)) return false;
  return WriteFully(fd_, buffer, size);
}

int64_t FileHandle::Seek(int64_t position) {
  if (fd_ < 0 || position < 0 || Faulted(WriteOp::Seek)) return -1;
  return ::lseek(fd_, position, SEEK_SET);
}

int64_t FileHandle::SeekFromEnd(int64_t offset) {
  if (fd_ < 0 || Faulted(WriteOp::Seek)) return -1;
  return ::lseek(fd_, offset, SEEK_END);
}

int64_t FileHandle::Position() const {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, 0, SEEK_CUR);
}

int64_t FileHandle::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool FileHandle::Truncate(int64_t length) {
  if (fd_ < 0 || length < 0 || Faulted(WriteOp::Truncate)) return false;
  return ::ftruncate(fd_, length) == 0;
}

bool FileHandle::Sync() {
  if (fd_ < 0 || Faulted(WriteOp::Sync)) return false;
  return ::fsync(fd_) == 0;
}

bool FileHandle::GetTimes(FileTimes& times) {
  struct stat st;
  if (fd_ < 0 || Faulted(WriteOp::GetTimes) || ::fstat(fd_, &st) != 0) return false;
  times.access = st.st_atim;
  times.modify = st.st_mtim;
  return true;
}

bool FileHandle::SetTimes(const FileTimes& times) {
  if (fd_ < 0 || Faulted(WriteOp::SetTimes)) return false;
  const struct timespec both[2] = {times.access, times.modify};
  return ::futimens(fd_, both) == 0;
}

namespace {

// Copies [in, end) of `from` to `to` at `out` with copy_file_range; false with
// errno when the kernel cannot copy between these files (the caller then copies
// through memory) or on a failure. A source that ends early stops the copy.
bool KernelCopy(int from, int to, int64_t& in, int64_t end, int64_t& out) {
  while (in < end) {
    off_t inOffset = in, outOffset = out;
    const ssize_t n = ::copy_file_range(from, &inOffset, to, &outOffset, static_cast<size_t>(end - in), 0);
    if (n < 0) return false;
    if (n == 0) return true;  // the source ended
    in += n;
    out += n;
  }
  return true;
}

bool BufferCopy(int from, int to, int64_t& in, int64_t end, int64_t& out, std::span<uint8_t> scratch) {
  while (in < end) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(end - in, static_cast<int64_t>(scratch.size())));
    const ssize_t n = ::pread(from, scratch.data(), want, in);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, scratch.data() + done, static_cast<size_t>(n - done), out + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    in += n;
    out += n;
  }
  return true;
}

}  // namespace

int64_t FileHandle::CopyFrom(FileHandle& source, int64_t length, std::span<uint8_t> scratch) {
  if (fd_ < 0 || !source.Valid() || length < 0 || source.Faulted(WriteOp::Read) || Faulted(WriteOp::Write)) return -1;
  const int64_t start = source.Position();
  int64_t out = Position();
  struct stat st;
  if (start < 0 || out < 0 || ::fstat(source.fd_, &st) != 0) return -1;
  const int64_t end = std::min<int64_t>(start + length, st.st_size);
  int64_t in = start;
  bool kernel = true;
  while (in < end) {
    // The next stretch of data; a hole before it is skipped, so it stays a hole.
    int64_t data = ::lseek(source.fd_, in, SEEK_DATA);
    if (data < 0) data = errno == ENXIO ? end : in;  // ENXIO: only a hole is left; else no hole support
    data = std::min(data, end);
    out += data - in;
    in = data;
    if (in >= end) break;
    int64_t hole = ::lseek(source.fd_, in, SEEK_HOLE);
    hole = hole < 0 ? end : std::min(hole, end);
    if (kernel && !KernelCopy(source.fd_, fd_, in, hole, out)) {
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return -1;
      kernel = false;  // this pair of files needs the copy through memory
    }
    if (!kernel && !BufferCopy(source.fd_, fd_, in, hole, out, scratch)) return -1;
    if (in < hole) break;  // the source ended early
  }
  // A copy that ends in a hole still makes the file that long.
  struct stat self;
  if (::fstat(fd_, &self) != 0 || (self.st_size < out && ::ftruncate(fd_, out) != 0)) return -1;
  if (::lseek(source.fd_, in, SEEK_SET) < 0 || ::lseek(fd_, out, SEEK_SET) < 0) return -1;
  return in - start;
}

bool FileHandle::CopyOwnerAndMode(FileHandle& other) {
  struct stat st {};
  if (fd_ < 0 || other.fd_ < 0 || ::fstat(other.fd_, &st) != 0) return false;
  // Owner first: a change of owner may clear the set-user-ID bits that fchmod sets.
  const bool owner = ::fchown(fd_, st.st_uid, st.st_gid) == 0;
  return ::fchmod(fd_, st.st_mode & 07777) == 0 && owner;
}

}  // namespace tagwell
