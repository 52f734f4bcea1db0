// File operations of the tag writers: an exclusively locked file with the reads,
// writes, seeks, truncation, flush and times they need, the one-step replacement
// of a file's content, and one seam through which tests make any of these
// operations fail.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tagwell {

// The operations that can be made to fail through the seam below.
// Exchange is the one-step swap of a new file with the file it replaces, Replace
// the rename over the old name where the file system cannot swap.
enum class WriteOp { Open, Create, Read, Write, Seek, Truncate, Sync, GetTimes, SetTimes, Remove, Exchange, Replace };

// A hook called before every operation of the tag writers; returning true makes
// that operation fail as the system would (errno EIO, ENOSPC for writes, unless
// the hook set errno itself, e.g. EINVAL for a file system that cannot swap).
// Tests use it to fail or stop the writers at a chosen step. Empty: no hook.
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
