// The per-file step of a Read, which fills the file's record: the directory
// facts, then the ID3v2 tag, the audio properties and the ID3v1 trailer through
// one open file, closed at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "listsheet/file_scan_record.h"
#include "support/files.h"

namespace tagwell {

// What the directory knows about a file.
struct FileEntryFacts {
  uint64_t size = 0;
  bool readOnly = false;    // the owner lacks write permission
  double timeCreated = 0;   // host date numbers in local time
  double timeModified = 0;
  uint64_t device = 0;      // with the inode, which file this is whatever path reached it
  uint64_t inode = 0;
  int64_t modifiedNs = 0;   // modification and status-change times, ns since 1970
  int64_t changedNs = 0;
};

// The directory facts of a path with one statx call. The creation time is the
// file's birth time where the file system records it, else its modification
// time. False (errno set) when the path cannot be examined or is not a regular
// file: errno EISDIR for a directory, EINVAL for a FIFO, device or socket.
// `path` is the file system's bytes (ToNativePath).
bool ReadFileEntryFacts(const std::string& path, FileEntryFacts& facts);

// Why ReadFileEntryFacts failed, for a user: "not a regular file" for EINVAL,
// else the system's text for `error`.
std::u16string EntryFactsProblem(int error);

// The name shown in the name-only column.
std::u16string NameOnly(std::u16string_view fileName);

// What a scan reads from a file, apart from its decoding: the reading can then
// run on another thread (see ReadAhead) and the decoding, which converts code
// pages and uses the tag readers' caches, stays on the caller's. The tag's
// bytes stand in the TagBuffer that ReadFileBytes was given.
struct FileBytes {
  Id3v2TagBytes id3v2;
  bool openBehindTag = false;  // the file was still open once the tag had been read
  int closedError = 0;         // else the errno then (that of a failed open)
  int64_t audioRead = -1;      // bytes of `audio` read behind the tag; -1 when the read failed
  std::array<uint8_t, kAudioBlockSize> audio{};
  Id3v1Bytes id3v1;
};

// The file half of ScanFile for `path`: open, the tag (its frames only when
// `readFrames`) into `buffer`, the audio block and the trailer, close. Touches
// nothing shared with other threads but the file event seam.
void ReadFileBytes(std::u16string_view path, bool readFrames, FileHandle& file, TagBuffer& buffer,
                   FileBytes& bytes);
// The same for a path already in the file system's bytes (ToNativePath).
void ReadFileBytes(const std::string& nativePath, bool readFrames, FileHandle& file, TagBuffer& buffer,
                   FileBytes& bytes);

// The directory facts of `folder` + `fileName` into `record` (path, name, size,
// result code, times), the rest of it reset.
void SetRecordFacts(std::u16string_view folder, std::u16string_view fileName, const FileEntryFacts& facts,
                    FileScanRecord& record);

// The decoding half: fills the rest of `record` (whose facts SetRecordFacts
// set) from what ReadFileBytes read and returns what ScanFile returns.
int DecodeFileBytes(FileBytes& bytes, std::u16string_view wantedFrames, TagBuffer& buffer, FileScanRecord& record,
                    const TagReadOptions& options);

// Fills `record` for the file `folder` + `fileName` (`folder` ends with "/"):
// path, name, size, result code and times from `facts`, then ID3v2 with
// `wantedFrames`, the audio from behind the tag and the ID3v1 trailer through
// `file`, which is closed at the end; the tag is read into `buffer` and decoded
// with `options`. A file that cannot be opened keeps only its directory facts;
// the errno of that open is returned (0 when it opened).
int ScanFile(std::u16string_view folder, std::u16string_view fileName, const FileEntryFacts& facts,
             std::u16string_view wantedFrames, FileHandle& file, FileScanRecord& record, TagBuffer& buffer,
             const TagReadOptions& options);

}  // namespace tagwell
