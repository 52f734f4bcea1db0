// The per-file record of a Read and the step that fills it for one file: the
// directory facts, then the ID3v2 tag, the audio properties and the ID3v1 trailer
// through one open file, closed at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "audio/mpeg_audio.h"
#include "support/files.h"
#include "support/status.h"
#include "tags/id3v1_reader.h"
#include "tags/id3v2_reader.h"

namespace tagwell {

struct FileScanRecord {
  std::u16string fullPath;  // folder (ending in "/") + file name
  std::u16string nameOnly;  // the name without its last 4 characters when it has 5 or more
  uint64_t size = 0;
  StatusCode resultCode = status::kOk;  // 28 for a read-only file
  double timeCreated = 0;   // host date number, local time
  double timeModified = 0;  // host date number, local time
  AudioProperties audio;
  Id3v1Tag id3v1;
  Id3v2TagInfo id3v2;
  int64_t id3v2TagSize = 0;  // 10 + the header's size field (+ 10 for a v2.4 footer); 0 when no tag was measured
  std::u16string newName;    // Write: the row's name cell, then the new name asked for ("" for none)
};

// What the directory knows about a file.
struct FileEntryFacts {
  uint64_t size = 0;
  bool readOnly = false;    // the owner lacks write permission
  double timeCreated = 0;   // host date numbers in local time
  double timeModified = 0;
  uint64_t device = 0;      // with the inode, which file this is whatever path reached it
  uint64_t inode = 0;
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

// Fills `record` for the file `folder` + `fileName` (`folder` ends with "/"):
// path, name, size, result code and times from `facts`, then ID3v2 with
// `wantedFrames`, the audio from behind the tag and the ID3v1 trailer through
// `file`, which is closed at the end. A file that cannot be opened keeps only
// its directory facts; the errno of that open is returned (0 when it opened).
int ScanFile(std::u16string_view folder, std::u16string_view fileName, const FileEntryFacts& facts,
              std::u16string_view wantedFrames, FileHandle& file, FileScanRecord& record);

}  // namespace tagwell
