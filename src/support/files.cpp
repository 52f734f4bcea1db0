// FileHandle on POSIX: open(2) with O_CLOEXEC and O_NONBLOCK, regular files
// only, flock(2) for "no sharing", read/write loops that survive short
// transfers and EINTR.

#include "support/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/path_bytes.h"

namespace tagwell {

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

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Open(std::u16string_view path, FileAccess access) { return OpenUtf8(ToNativePath(path), access); }

bool FileHandle::OpenUtf8(const std::string& path, FileAccess access) {
  Close();
  // O_NONBLOCK: opening a FIFO or a device returns at once instead of waiting
  // for the other end; the descriptor's type is then checked, so that a file
  // swapped for a FIFO after the directory facts were read cannot hang either.
  // Reads and writes of a regular file do not heed the flag.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    case FileAccess::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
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
  if (access != FileAccess::Read && flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
  }
}

int64_t FileHandle::Read(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  return ReadFully(fd_, buffer, size);
}

bool FileHandle::Write(const void* buffer, size_t size) {
  if (fd_ < 0) return false;
  return WriteFully(fd_, buffer, size);
}

int64_t FileHandle::Seek(int64_t position) {
  if (fd_ < 0 || position < 0) return -1;
  return ::lseek(fd_, position, SEEK_SET);
}

int64_t FileHandle::SeekFromEnd(int64_t offset) {
  if (fd_ < 0) return -1;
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

}  // namespace tagwell
