// File operations of the tag writers: an exclusively locked file with the reads,
// writes, seeks, truncation, flush and times they need, renames that never replace,
// and one seam through which tests make any of these operations fail.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tagwell {

// The operations that can be made to fail through the seam below.
enum class WriteOp { Open, Create, Read, Write, Seek, Truncate, Sync, GetTimes, SetTimes, Rename, Remove };

// A hook called before every operation of the tag writers; returning true makes
// that operation fail as the system would (errno EIO, ENOSPC for writes). Tests use
// it to fail or stop the writers at a chosen step. Empty: no hook.
using WriteFaultHook = std::function<bool(WriteOp)>;
void SetWriteFaultHook(WriteFaultHook hook);

// Last-access and last-write times of a file; Linux cannot set creation times.
struct FileTimes {
  struct timespec access {};
  struct timespec modify {};
};

// An open file of the writers. Existing files are opened for reading and writing
// with an exclusive advisory lock (no other writer or locker meanwhile). Move-only.
class WriterFile {
 public:
  WriterFile() = default;
  ~WriterFile() { Close(); }
  WriterFile(WriterFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  WriterFile& operator=(WriterFile&& other) noexcept;
  WriterFile(const WriterFile&) = delete;
  WriterFile& operator=(const WriterFile&) = delete;

  // An existing regular file, read and write, locked. False on failure.
  bool OpenExisting(const std::string& path);
  // A file for writing, created or emptied, locked, mode 0666 less the umask.
  bool CreateReplacing(const std::string& path);
  void Close();
  bool Valid() const { return fd_ >= 0; }

  // Reads up to `size` bytes at the current position, looping over short reads:
  // the count read (less at end of file), or -1 on failure.
  int64_t Read(void* buffer, size_t size);
  // Reads up to `size` bytes at `offset` without moving the position.
  int64_t ReadAt(void* buffer, size_t size, int64_t offset);
  // Writes all bytes at the current position; false when not all were written.
  bool Write(const void* buffer, size_t size);
  int64_t Seek(int64_t position);
  int64_t SeekFromEnd(int64_t offset);
  int64_t Size();
  // Cuts the file at `length` bytes.
  bool Truncate(int64_t length);
  // Flushes the file's data and size to the disk.
  bool Sync();
  // Starts writing the file's data to the disk without waiting for it (a later
  // Sync then has less to wait for). Only a hint: nothing to report.
  void StartWriteback();
  bool GetTimes(FileTimes& times);
  // Gives this file the owner, group and permission bits of `other` (as far as
  // the process may); false when some of it could not be done.
  bool CopyOwnerAndMode(WriterFile& other);
  bool SetTimes(const FileTimes& times);

 private:
  int fd_ = -1;
};

// Renames `from` to `to`, failing when `to` exists (never replaces a file);
// the test fault seam can make it fail.
bool RenameWithFaults(const std::string& from, const std::string& to);
// Deletes a file.
bool RemoveFile(const std::string& path);

// The current local date-time as a host date number (days since 30 December 1899).
double HostDateNow();

}  // namespace tagwell
