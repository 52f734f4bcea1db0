// The ID3v1 reader: the 128-byte trailer at the end of an mp3 file (v1.0 and
// v1.1 with its track byte) into an Id3v1Tag, read through the file handle that
// the ID3v2 reader opened.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "support/files.h"
#include "tags/tag_options.h"
#include "tags/tag_version.h"

namespace tagwell {

struct Id3v1Tag {
  int32_t version = kTagUnknown;  // TagVersion: 0 not read, 1 none, 2 v1.0, 3 v1.1
  std::u16string title;
  std::u16string artist;
  std::u16string album;
  std::u16string comment;
  int16_t year = 0;     // 0 when absent or not a number
  uint8_t track = 0;    // v1.1 only
  uint8_t genre = 0;
  std::u16string genreText;  // "" for codes 126..255

  bool operator==(const Id3v1Tag&) const = default;
};

inline constexpr size_t kId3v1Size = 128;

// Fills `tag` from the bytes read at 128 bytes before the end of the file (fewer
// than 128 bytes, or no "TAG": version 1). Text fields use options.codePage, the
// year the system ANSI code page; the genre's name comes from options.genres.
void ParseId3v1Trailer(std::span<const uint8_t> trailer, Id3v1Tag& tag, const TagReadOptions& options);

// The trailer's bytes as read through a file, apart from their decoding.
struct Id3v1Bytes {
  static constexpr int64_t kNoTrailer = -2;  // the file is shorter than a trailer
  int64_t count = -1;  // bytes read; -1 for an invalid handle or a failed read, or kNoTrailer
  std::array<uint8_t, kId3v1Size> bytes{};
};

// The file half of ReadId3v1Tag (one seek, one read of 128 bytes); reads no
// state shared with other threads.
void FetchId3v1Trailer(FileHandle& file, Id3v1Bytes& trailer);
// The decoding half: resets `tag` and fills it from what FetchId3v1Trailer read.
void DecodeId3v1Trailer(const Id3v1Bytes& trailer, Id3v1Tag& tag, const TagReadOptions& options);

// Resets `tag` and reads the trailer through `file` (one seek, one read of 128
// bytes). An invalid handle or a failed read leaves version 0; a file shorter
// than 128 bytes has no trailer (version 1).
void ReadId3v1Tag(FileHandle& file, Id3v1Tag& tag, const TagReadOptions& options);

}  // namespace tagwell
