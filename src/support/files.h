// File handles on POSIX descriptors: the open file that the tag reader, the
// audio analysis and the ID3v1 reader share for one file, and that the writers
// use. Paths are UTF-16 inside the library and their own bytes on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tagwell {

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
};

// An open file; invalid when default-constructed or after Close. Move-only.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens `path` (library text, see path_bytes.h; OpenUtf8: the bytes); false
  // (handle invalid, errno kept) on failure. Only a regular file opens: a
  // folder fails with EISDIR, a FIFO, device or socket with EINVAL, at once.
  bool Open(std::u16string_view path, FileAccess access);
  bool OpenUtf8(const std::string& path, FileAccess access);
  void Close();
  bool Valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Reads up to `size` bytes at the current position; the count read, or -1
  // when the read call failed. Loops over short reads until end of file.
  int64_t Read(void* buffer, size_t size);
  // Writes all bytes; false when not all could be written.
  bool Write(const void* buffer, size_t size);
  // Moves to an absolute position; the new position or -1.
  int64_t Seek(int64_t position);
  // Moves relative to the end of the file; the new position or -1.
  int64_t SeekFromEnd(int64_t offset);
  int64_t Position() const;
  // The file's size, or -1.
  int64_t Size() const;

 private:
  int fd_ = -1;
};

}  // namespace tagwell
