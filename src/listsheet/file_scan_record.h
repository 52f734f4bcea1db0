// The per-file record that a Read fills from the directory and the tag readers
// and turns into a list row, and that a Write reads back from a row: shared by
// both commands without either including the other's steps.
#pragma once

#include <cstdint>
#include <string>

#include "audio/mpeg_audio.h"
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

}  // namespace tagwell
