// The ID3v2 tag reader: recognises a tag at the start of a file, reads the whole
// tag in one read into the caller's TagBuffer, walks its frames and keeps the decoded
// values of the frames the list wants. v2.2 tags are measured and skipped.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "tags/frame_catalogue.h"
#include "tags/frame_codecs.h"
#include "tags/tag_buffer.h"
#include "tags/tag_options.h"
#include "tags/tag_version.h"
#include "tags/text_decoding.h"

namespace tagwell {

// What the writer does with a frame of the tag it builds: Set writes it with its
// values; Remove writes nothing, but the frame still names its ID, so that the
// old tag's frames of that ID are not kept either.
enum class FrameEdit { Set, Remove };

struct TagFrame {
  int32_t column = 0;       // ColumnIndex 22..113 (0 on the write path: a frame dropped from the list)
  FrameEdit edit = FrameEdit::Set;
  std::u16string frameId;   // 4 characters, as read from the tag
  uint8_t statusFlags = 0;  // first frame-flag byte, as read
  uint8_t formatFlags = 0;  // second frame-flag byte, as read
  FrameKind kind = FrameKind::Other;
  FrameValues values;       // decoded content, shaped by kind
  int32_t textEncoding = 0; // TextEncoding to write with (write path); the reader leaves 0
};

struct Id3v2TagInfo {
  int32_t version = kTagUnknown;  // TagVersion: 0, 1, 4, 5 or 6 from this reader
  uint8_t headerFlags = 0;        // byte 5 of the header, as read
  std::vector<TagFrame> frames;   // kept frames in the order first met
};

// What the 10 header bytes say.
struct Id3v2Header {
  bool hasId3 = false;            // the bytes start with "ID3"
  int32_t version = kTagUnknown;  // kTagNone without "ID3"; 4, 5, 6, or 0 for other versions
  uint8_t flags = 0;
  int64_t tagSize = 0;            // 10 + the size field (high bits not masked); 0 unless version 4..6
  int64_t extent = 0;             // the bytes the tag takes in the file: tagSize, + 10 for an ID3v2.4 footer
};
Id3v2Header ParseId3v2Header(std::span<const uint8_t, 10> header);

// The bytes of a file's start that ReadId3v2Tag reads, before any frame is
// decoded: the file half of the reader, which can run on another thread, the
// decoding half (DecodeId3v2Tag) following later on the caller's.
struct Id3v2TagBytes {
  int64_t headerRead = -1;  // bytes of the 10-byte header read; -1 when the open or the read failed
  std::array<uint8_t, 10> header{};
  bool tagRead = false;     // the whole tag (header included, footer too) stands in the buffer
};

// The file half of ReadId3v2Tag: the same open, reads and seeks, leaving the
// handle as ReadId3v2Tag leaves it, with the tag's bytes read into `buffer`
// only when `readFrames` (the wanted frames are not empty). Reads no state
// shared with other threads.
void FetchId3v2Tag(std::u16string_view path, bool readFrames, FileHandle& file, TagBuffer& buffer,
                   Id3v2TagBytes& bytes);
// The same for a path already in the file system's bytes (ToNativePath).
void FetchId3v2Tag(const std::string& nativePath, bool readFrames, FileHandle& file, TagBuffer& buffer,
                   Id3v2TagBytes& bytes);

// The decoding half: fills `info` from what FetchId3v2Tag read (the tag in
// `buffer`) and returns what ReadId3v2Tag returns for that file.
int64_t DecodeId3v2Tag(const Id3v2TagBytes& bytes, std::u16string_view wantedFrames, TagBuffer& buffer,
                       Id3v2TagInfo& info, const TagReadOptions& options);

// Reads the ID3v2 tag of a file. `file` may hold an open handle from an earlier
// file; it is closed first. Returns the tag's extent in the file (0 when none was
// measured): 10 + the header's size field, and 10 more for the footer that an
// ID3v2.4 tag may have behind it. When the handle is left open its position is:
// behind the tag (and footer) when a v2.2/v2.3/v2.4 tag was measured, 0 without a
// tag, 10 for "ID3" with an unknown version. A file shorter than 10 bytes or than
// its tag leaves the handle closed (invalid).
// `wantedFrames` holds the wanted frame IDs joined by "_"; empty reads no frames.
// The tag is read into `buffer`; 8-bit text is decoded in options.codePage.
int64_t ReadId3v2Tag(std::u16string_view path, std::u16string_view wantedFrames, FileHandle& file,
                     Id3v2TagInfo& info, TagBuffer& buffer, const TagReadOptions& options);

// The same outcome for a file whose bytes are already in memory (`fileStart` holds
// the file from offset 0, at least as far as the tag reaches): returns the tag size
// as ReadId3v2Tag would, and fills `info`. Copies the tag into `buffer`.
int64_t ReadId3v2TagFromBytes(std::span<const uint8_t> fileStart, std::u16string_view wantedFrames,
                              TagBuffer& buffer, Id3v2TagInfo& info, const TagReadOptions& options);

// Walks the frames of a tag that stands in `buffer` at offsets 0 .. tagSize - 1
// (header included, no footer), appending kept frames to `info.frames`. `version`
// is 5 or 6 and must be the header's. The tag's bytes are changed in place where
// unsynchronisation is undone; decompressed frames go into the buffer behind the
// tag, which may grow. Encrypted frames and frames that cannot be unpacked or
// decoded are not kept.
void WalkId3v2Frames(TagBuffer& buffer, int64_t tagSize, int32_t version, std::u16string_view wantedFrames,
                     Id3v2TagInfo& info, const TagReadOptions& options);

}  // namespace tagwell
