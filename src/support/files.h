// File handles on POSIX descriptors: the open file that the tag reader, the
// audio analysis and the ID3v1 reader share for one file, and that the writers
// use, with the seam through which tests make the writers' operations fail.
// Paths are UTF-16 inside the library and their own bytes on disk.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tagwell {

// The operations that can be made to fail through the seam below.
// Exchange is the one-step swap of a new file with the file it replaces, Replace
// the rename over the old name where the file system cannot swap.
enum class WriteOp { Open, Create, Read, Write, Seek, Truncate, Sync, GetTimes, SetTimes, Remove, Exchange, Replace };

// A hook called before every operation of a file opened for writing (and of the
// writers' removals and replacements); returning true makes that operation fail
// as the system would (errno EIO, ENOSPC for writes, unless the hook set errno
// itself, e.g. EINVAL for a file system that cannot swap). Tests use it to fail
// or stop the writers at a chosen step. Empty: no hook. Files opened only for
// reading never consult it.
using WriteFaultHook = std::function<bool(WriteOp)>;
void SetWriteFaultHook(WriteFaultHook hook);

// Whether the hook makes `op` fail now (errno then set); for the writers' file
// operations that are not calls of a FileHandle.
bool WriteFaulted(WriteOp op);

// A second seam, for slow storage: a hook called on the calling thread before
// each open (with the path's bytes) and each read of a FileHandle, and after
// each close of an open one (both with an empty path), through which tests and
// benchmarks delay the calls (as a network mount would), see how many files
// are open at once, or change a file just before it is opened. It may be
// called from several threads at a time. Set it only while no file is being
// read; empty: no hook.
enum class FileEvent { Open, Read, Close };
using FileEventHook = std::function<void(FileEvent, std::string_view path)>;
void SetFileEventHook(FileEventHook hook);

// Last-access and last-write times of a file; Linux cannot set creation times.
struct FileTimes {
  struct timespec access {};
  struct timespec modify {};
};

// Reads up to `size` bytes from a descriptor, looping over short reads and
// EINTR until end of file: the count read, or -1 when a read call failed. With
// an offset >= 0 the reads are positioned (pread) and the file position stays.
int64_t ReadFully(int fd, void* buffer, size_t size, int64_t offset = -1);
// Writes all bytes, looping over short writes and EINTR; false on failure.
bool WriteFully(int fd, const void* buffer, size_t size);

enum class FileAccess {
  Read,        // existing file, read only, others may read
  ReadWrite,   // existing file, read and write, no sharing (exclusive lock)
  CreateNew,   // a new file that must not exist, write, no sharing
  Replace,     // a file created or emptied, read and write, no sharing, mode 0666 less
               // the umask; a symbolic link of that name is not followed
};

// An open file; invalid when default-constructed or after Close. Move-only.
// A file opened for writing (any access but Read) passes each operation through
// the fault seam first.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens `path` (library text, see path_bytes.h; OpenUtf8: the bytes); false
  // (handle invalid, errno kept) on failure. Only a regular file opens: a
  // folder fails with EISDIR, a FIFO, device or socket with EINVAL, at once.
  // Every access but Read holds an exclusive advisory lock (flock) while open:
  // a file another writer holds fails with EWOULDBLOCK.
  bool Open(std::u16string_view path, FileAccess access);
  bool OpenUtf8(const std::string& path, FileAccess access);
  void Close();
  bool Valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Reads up to `size` bytes at the current position; the count read, or -1
  // when the read call failed. Loops over short reads until end of file.
  int64_t Read(void* buffer, size_t size);
  // Reads up to `size` bytes at the current position in one read call (a
  // regular file answers in full unless its end comes first); the count read,
  // or -1 when the call failed.
  int64_t ReadOnce(void* buffer, size_t size);
  // Reads up to `size` bytes at `offset` without moving the position.
  int64_t ReadAt(void* buffer, size_t size, int64_t offset);
  // Writes all bytes; false when not all could be written.
  bool Write(const void* buffer, size_t size);
  // Moves to an absolute position; the new position or -1.
  int64_t Seek(int64_t position);
  // Moves relative to the end of the file; the new position or -1.
  int64_t SeekFromEnd(int64_t offset);
  int64_t Position() const;
  // The file's size, or -1.
  int64_t Size() const;
  // Cuts the file at `length` bytes.
  bool Truncate(int64_t length);
  // Flushes the file's data and size to the disk.
  bool Sync();
  bool GetTimes(FileTimes& times);
  bool SetTimes(const FileTimes& times);
  // Gives this file the owner, group and permission bits of `other` (as far as
  // the process may); false when some of it could not be done.
  bool CopyOwnerAndMode(FileHandle& other);
  // Copies up to `length` bytes from `source`'s position to this file's, both
  // positions moving on: in the kernel where the file system can (the bytes do
  // not pass through this process), else through `scratch`. Holes of a sparse
  // source stay holes. The number of bytes copied (less when the source ends
  // first), or -1 on a failure with errno set.
  int64_t CopyFrom(FileHandle& source, int64_t length, std::span<uint8_t> scratch);

 private:
  // Whether the seam makes `op` fail (only for a file opened for writing).
  bool Faulted(WriteOp op) const { return seam_ && WriteFaulted(op); }

  int fd_ = -1;
  bool seam_ = false;
};

}  // namespace tagwell
