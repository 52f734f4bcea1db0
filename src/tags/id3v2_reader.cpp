// The ID3v2 tag reader: header checks, one read of the whole tag into the
// caller's TagBuffer, and the frame walk that decodes and keeps the wanted frames.
//
// Frames running past the tag: a frame whose 10-byte header or whose declared data
// does not fit inside the tag ends the walk and is dropped. Its text would be cut
// off, and a cut value written back by the Write command would lose data for good.
// Decompressed content is only ever read up to the length zlib produced.

#include "tags/id3v2_reader.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include "support/path_bytes.h"
#include "tags/frame_data.h"
#include "tags/frame_walk.h"
#include "tags/tag_numbers.h"

namespace tagwell {
namespace {

constexpr size_t kHeaderSize = 10;
constexpr uint8_t kFooterFlag = 0x10;  // ID3v2.4: a 10-byte footer follows the tag

// Room for 21 frames at first, 10 more whenever the list is full.
void PrepareSlot(std::vector<TagFrame>& frames) {
  if (frames.size() == frames.capacity()) frames.reserve(frames.size() + 10);
}

// Keeps a frame's decoded values as a new TagFrame or adds them to the first
// frame of its ID, as the kind's codec asks. Values that say nothing are dropped.
// A text frame keeps all its values in both versions: ID3v2.3 has no rule for
// several values, but taggers write them NUL-separated there as in ID3v2.4.
void KeepFrame(Id3v2TagInfo& info, TagFrame* first, const FrameDef& def, std::u16string_view id,
               uint8_t statusFlags, uint8_t formatFlags, FrameValues values) {
  const FrameCodec& codec = CodecOf(def.kind);
  if (!codec.keeps(values)) return;
  const bool ownFrame = !codec.gathersRepeats || first == nullptr;  // rather than appended values
  if (!ownFrame) {
    for (auto& value : values) first->values.push_back(std::move(value));
    return;
  }
  PrepareSlot(info.frames);
  TagFrame& frame = info.frames.emplace_back();
  frame.column = def.column;
  frame.frameId.assign(id);
  frame.statusFlags = statusFlags;
  frame.formatFlags = formatFlags;
  frame.kind = def.kind;
  frame.values = std::move(values);
}

using WantedSet = std::bitset<FrameCatalogue::kFrameCount>;

// The catalogue frames whose ID stands in a WantedFrames text, by frame index.
// A Read asks with the same text for every file, so the last answer is kept
// (everything runs on one thread).
const WantedSet& WantedCatalogueFrames(const FrameCatalogue& catalogue, std::u16string_view wantedFrames) {
  static std::u16string lastText;
  static WantedSet lastSet;
  static bool known = false;
  if (!known || wantedFrames != lastText) {
    lastSet.reset();
    for (int32_t column = FrameCatalogue::kFirstColumn; column <= FrameCatalogue::kLastColumn; ++column) {
      const FrameDef* def = catalogue.FindByColumn(column);
      if (def != nullptr && wantedFrames.find(def->id) != std::u16string_view::npos) {
        lastSet.set(static_cast<size_t>(column - FrameCatalogue::kFirstColumn));
      }
    }
    lastText.assign(wantedFrames);
    known = catalogue.Loaded();
  }
  return lastSet;
}

void ResetInfo(Id3v2TagInfo& info) {
  info.version = kTagUnknown;
  info.headerFlags = 0;
  info.frames.clear();
  info.frames.reserve(21);
}

}  // namespace

Id3v2Header ParseId3v2Header(std::span<const uint8_t, 10> h) {
  Id3v2Header header;
  if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') {
    header.version = kTagNone;
    return header;
  }
  header.hasId3 = true;
  header.flags = h[5];
  if (h[4] == 0 && h[3] == 4) header.version = kTagV2_4;
  else if (h[4] == 0 && h[3] == 3) header.version = kTagV2_3;
  else if (h[4] == 0 && h[3] == 2) header.version = kTagV2_2;
  else return header;
  header.tagSize = ReadTagNumber(h.data(), 6, true) + static_cast<int64_t>(kHeaderSize);
  header.extent = header.tagSize;
  if (header.version == kTagV2_4 && (header.flags & kFooterFlag) != 0) header.extent += 10;
  return header;
}

void WalkId3v2Frames(TagBuffer& buffer, int64_t tagSize, int32_t version, std::u16string_view wantedFrames,
                     Id3v2TagInfo& info, const TagReadOptions& options) {
  if (version != kTagV2_3 && version != kTagV2_4) return;
  if (tagSize < 0 || static_cast<uint64_t>(tagSize) > buffer.size()) return;
  const FrameCatalogue& catalogue = Catalogue();
  const WantedSet& wanted = WantedCatalogueFrames(catalogue, wantedFrames);
  const size_t end = static_cast<size_t>(tagSize);
  const FrameWalk walk = WalkFrames({buffer.data(), end});
  if (walk.version != version) return;

  // A frame that runs past the end of the tag (walk.overrun) is dropped: its text
  // would be cut off, and a cut value written back would lose data for good.
  for (const WalkedFrame& frame : walk.frames) {
    // IDs are ASCII letters and digits; the catalogue knows no other.
    if (std::any_of(frame.id.begin(), frame.id.end(), [](uint8_t c) { return c >= 0x80; })) continue;
    const std::array<char16_t, 4> idUnits{frame.id[0], frame.id[1], frame.id[2], frame.id[3]};
    const std::u16string_view id(idUnits.data(), idUnits.size());
    // Only catalogue frames can be kept, so the substring test of WantedFrames
    // is the precomputed answer for the frame's catalogue entry.
    const FrameDef* def = catalogue.FindById(id, version);
    if (def == nullptr || def->kind == FrameKind::Other) continue;
    if (!wantedFrames.empty() && !wanted.test(static_cast<size_t>(def->column - FrameCatalogue::kFirstColumn))) {
      continue;
    }
    // Encrypted frames and those whose data cannot be unpacked show nothing.
    const auto content = UnpackFrameContent(buffer, end, walk, frame);
    if (!content) continue;
    TagFrame* first = nullptr;  // the earlier kept frame of this ID
    for (TagFrame& kept : info.frames) {
      if (kept.frameId == id) {
        first = &kept;
        break;
      }
    }
    KeepFrame(info, first, *def, id, frame.statusFlags, frame.formatFlags,
              ReadFrameContent(def->kind, *content, options.codePage));
  }
}

void FetchId3v2Tag(std::u16string_view path, bool readFrames, FileHandle& file, TagBuffer& buffer,
                   Id3v2TagBytes& bytes) {
  FetchId3v2Tag(ToNativePath(path), readFrames, file, buffer, bytes);
}

void FetchId3v2Tag(const std::string& nativePath, bool readFrames, FileHandle& file, TagBuffer& buffer,
                   Id3v2TagBytes& bytes) {
  bytes.headerRead = -1;
  bytes.tagRead = false;
  file.Close();
  if (!file.OpenUtf8(nativePath, FileAccess::Read)) return;

  buffer.EnsureExists();
  bytes.headerRead = file.Read(bytes.header.data(), bytes.header.size());
  if (bytes.headerRead < 0) return;
  if (bytes.headerRead < static_cast<int64_t>(kHeaderSize)) {
    file.Close();
    return;
  }
  const Id3v2Header header = ParseId3v2Header(bytes.header);
  if (!header.hasId3) {
    file.Seek(0);
    return;
  }
  if (header.version == kTagUnknown) return;
  // The tag's extent in the file includes an ID3v2.4 footer; the frames lie in
  // the first tagSize bytes.
  const int64_t extent = header.extent;
  if (header.version == kTagV2_2 || !readFrames || header.tagSize <= 20) {
    file.Seek(extent);
    return;
  }

  if (static_cast<uint64_t>(extent) > buffer.size()) {
    // A size beyond the buffer is rare; when the file cannot hold it the tag is
    // truncated, and no memory is taken for a size that is only a bad header.
    const int64_t fileSize = file.Size();
    if (fileSize >= 0 && fileSize < extent) {
      file.Close();
      return;
    }
    if (!buffer.EnlargeDiscarding(static_cast<size_t>(extent))) {
      file.Seek(extent);  // no memory for the frames: skip the tag like a v2.2 one
      return;
    }
  }
  std::memcpy(buffer.data(), bytes.header.data(), kHeaderSize);
  const int64_t body = extent - static_cast<int64_t>(kHeaderSize);
  const int64_t read = file.Read(buffer.data() + kHeaderSize, static_cast<size_t>(body));
  if (read < 0) return;
  if (read < body) {
    file.Close();
    return;
  }
  bytes.tagRead = true;
}

int64_t DecodeId3v2Tag(const Id3v2TagBytes& bytes, std::u16string_view wantedFrames, TagBuffer& buffer,
                       Id3v2TagInfo& info, const TagReadOptions& options) {
  ResetInfo(info);
  if (bytes.headerRead < static_cast<int64_t>(kHeaderSize)) return 0;
  const Id3v2Header header = ParseId3v2Header(bytes.header);
  info.version = header.version;
  info.headerFlags = header.flags;
  if (!header.hasId3 || header.version == kTagUnknown) return 0;
  if (bytes.tagRead && !wantedFrames.empty()) {
    WalkId3v2Frames(buffer, header.tagSize, header.version, wantedFrames, info, options);
  }
  return header.extent;
}

int64_t ReadId3v2Tag(std::u16string_view path, std::u16string_view wantedFrames, FileHandle& file,
                     Id3v2TagInfo& info, TagBuffer& buffer, const TagReadOptions& options) {
  Id3v2TagBytes bytes;
  FetchId3v2Tag(path, !wantedFrames.empty(), file, buffer, bytes);
  return DecodeId3v2Tag(bytes, wantedFrames, buffer, info, options);
}

int64_t ReadId3v2TagFromBytes(std::span<const uint8_t> fileStart, std::u16string_view wantedFrames,
                              TagBuffer& buffer, Id3v2TagInfo& info, const TagReadOptions& options) {
  ResetInfo(info);
  if (fileStart.size() < kHeaderSize) return 0;
  const Id3v2Header header = ParseId3v2Header(fileStart.first<kHeaderSize>());
  info.version = header.version;
  info.headerFlags = header.flags;
  if (!header.hasId3 || header.version == kTagUnknown) return 0;
  const int64_t tagSize = header.tagSize;
  const int64_t extent = header.extent;
  if (header.version == kTagV2_2 || wantedFrames.empty() || tagSize <= 20) return extent;
  if (static_cast<uint64_t>(extent) > fileStart.size()) return extent;  // truncated: no frames
  if (!buffer.EnsureExists() || !buffer.EnlargeDiscarding(static_cast<size_t>(tagSize))) return extent;
  std::memcpy(buffer.data(), fileStart.data(), static_cast<size_t>(tagSize));
  WalkId3v2Frames(buffer, tagSize, header.version, wantedFrames, info, options);
  return extent;
}

}  // namespace tagwell
