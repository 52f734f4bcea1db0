// The ID3v2 tag reader: header checks, one read of the whole tag into the shared
// TagBuffer, and the frame walk that decodes and keeps the wanted frames.
//
// Frames running past the tag: a frame whose 10-byte header or whose declared data
// does not fit inside the tag ends the walk and is dropped. Its text would be cut
// off, and a cut value written back by the Write command would lose data for good.
// Decompressed content is only ever read up to the length zlib produced.

#include "tags/id3v2_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include "core/addin_state.h"

namespace tagwell {
namespace {

constexpr size_t kHeaderSize = 10;
// A tag plus its decompressed frame must stay below this size.
constexpr int64_t kDecompressLimit = 0x1FFFFFFF;

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// 7 bits per byte as ID3v2 sizes are written; the high bits are not masked, so
// a malformed size still gives a definite (larger) number.
int64_t Syncsafe32(const uint8_t* p) {
  return ((int64_t{p[0]} * 128 + p[1]) * 128 + p[2]) * 128 + p[3];
}

// Room for 21 frames at first, 10 more whenever the list is full.
void PrepareSlot(std::vector<TagFrame>& frames) {
  if (frames.size() == frames.capacity()) frames.reserve(frames.size() + 10);
}

bool AllEmpty(const FrameValues& values) {
  return std::all_of(values.begin(), values.end(), [](const std::u16string& v) { return v.empty(); });
}

// Keeps a frame's decoded values as a new TagFrame or adds them to the first
// frame of its ID, as the kind asks. Values that say nothing are dropped.
void KeepFrame(Id3v2TagInfo& info, TagFrame* first, const FrameDef& def, std::u16string_view id,
               uint8_t statusFlags, uint8_t formatFlags, int32_t version, FrameValues values) {
  bool ownFrame = true;  // a TagFrame of its own rather than appended values
  switch (def.kind) {
    case FrameKind::Text:
      if (version == kTagV2_3 && def.id != u"IPLS" && values.size() > 1) values.resize(1);
      if (AllEmpty(values)) return;
      break;
    case FrameKind::LangDescText:
      if (values.size() != 3 || (values[1].empty() && values[2].empty())) return;
      ownFrame = first == nullptr;
      break;
    case FrameKind::DescText:
    case FrameKind::DescUrl:
      if (values.size() != 2 || (values[0].empty() && values[1].empty())) return;
      ownFrame = first == nullptr;
      break;
    case FrameKind::Url:
      if (values.size() != 1 || values[0].empty()) return;
      break;
    case FrameKind::MultiUrl:
      if (values.size() != 1 || values[0].empty()) return;
      ownFrame = first == nullptr;
      break;
    case FrameKind::Other: return;
  }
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
  header.tagSize = Syncsafe32(h.data() + 6) + static_cast<int64_t>(kHeaderSize);
  return header;
}

void WalkId3v2Frames(TagBuffer& buffer, int64_t tagSize, int32_t version, std::u16string_view wantedFrames,
                     Id3v2TagInfo& info) {
  if (version != kTagV2_3 && version != kTagV2_4) return;
  if (tagSize < 0 || static_cast<uint64_t>(tagSize) > buffer.size()) return;
  const FrameCatalogue& catalogue = Catalogue();
  const WantedSet& wanted = WantedCatalogueFrames(catalogue, wantedFrames);
  const size_t end = static_cast<size_t>(tagSize);
  size_t pos = kHeaderSize;

  while (pos < end && buffer.data()[pos] != 0) {
    if (end - pos < kHeaderSize) break;  // header runs past the tag
    // The buffer may move when a frame is decompressed: take pointers afresh.
    const uint8_t* header = buffer.data() + pos;
    const int64_t frameSize =
        version == kTagV2_4 ? Syncsafe32(header + 4) : static_cast<int64_t>(BigEndian32(header + 4));
    const uint8_t statusFlags = header[8];
    const uint8_t formatFlags = header[9];
    const size_t dataStart = pos + kHeaderSize;
    if (static_cast<uint64_t>(frameSize) > end - dataStart) break;  // data runs past the tag
    const size_t dataSize = static_cast<size_t>(frameSize);
    pos = dataStart + dataSize;

    // IDs are ASCII letters and digits; the catalogue knows no other.
    std::array<char16_t, 4> idUnits{};
    bool ascii = true;
    for (size_t i = 0; i < 4; ++i) {
      ascii = ascii && header[i] < 0x80;
      idUnits[i] = header[i];
    }
    if (!ascii) continue;
    const std::u16string_view id(idUnits.data(), idUnits.size());
    // Only catalogue frames can be kept, so the substring test of WantedFrames
    // is the precomputed answer for the frame's catalogue entry.
    const FrameDef* def = catalogue.FindById(id, version);
    if (def == nullptr || def->kind == FrameKind::Other) continue;
    if (!wantedFrames.empty() && !wanted.test(static_cast<size_t>(def->column - FrameCatalogue::kFirstColumn))) {
      continue;
    }
    TagFrame* first = nullptr;  // the earlier kept frame of this ID
    for (TagFrame& kept : info.frames) {
      if (kept.frameId == id) {
        first = &kept;
        break;
      }
    }

    std::span<const uint8_t> content(buffer.data() + dataStart, dataSize);
    const bool compressed = version == kTagV2_3 ? (formatFlags & 0x80) != 0
                                                : (formatFlags & 0x09) == 0x09;
    if (compressed && dataSize >= 4) {
      const uint8_t* sizeBytes = buffer.data() + dataStart;
      const int64_t inflatedSize =
          version == kTagV2_4 ? Syncsafe32(sizeBytes) : static_cast<int64_t>(BigEndian32(sizeBytes));
      // Deflate expands at most about 1032:1, so room beyond that bound could
      // never be filled: a bogus size field takes no more memory than the data allows.
      const int64_t room = std::min(inflatedSize, static_cast<int64_t>(dataSize - 4) * 1032 + 64);
      if (tagSize + inflatedSize <= kDecompressLimit &&
          buffer.EnlargeKeeping(static_cast<size_t>(tagSize + room + 1))) {
        uLongf produced = static_cast<uLongf>(room);
        const int rc = uncompress(buffer.data() + end, &produced, buffer.data() + dataStart + 4,
                                  static_cast<uLong>(dataSize - 4));
        content = rc == Z_OK ? std::span<const uint8_t>(buffer.data() + end, produced)
                             : std::span<const uint8_t>(buffer.data() + dataStart, dataSize);
      }
    }
    KeepFrame(info, first, *def, id, statusFlags, formatFlags, version, ReadFrameContent(def->kind, content));
  }
}

int64_t ReadId3v2Tag(std::u16string_view path, std::u16string_view wantedFrames, FileHandle& file,
                     Id3v2TagInfo& info) {
  ResetInfo(info);
  file.Close();
  if (!file.Open(path, FileAccess::Read)) return 0;

  TagBuffer& buffer = State().tagBuffer;
  buffer.EnsureExists();
  std::array<uint8_t, kHeaderSize> bytes{};
  const int64_t got = file.Read(bytes.data(), bytes.size());
  if (got < 0) return 0;
  if (got < static_cast<int64_t>(kHeaderSize)) {
    file.Close();
    return 0;
  }
  const Id3v2Header header = ParseId3v2Header(bytes);
  info.version = header.version;
  info.headerFlags = header.flags;
  if (!header.hasId3) {
    file.Seek(0);
    return 0;
  }
  if (header.version == kTagUnknown) return 0;
  const int64_t tagSize = header.tagSize;
  if (header.version == kTagV2_2 || wantedFrames.empty() || tagSize <= 20) {
    file.Seek(tagSize);
    return tagSize;
  }

  if (static_cast<uint64_t>(tagSize) > buffer.size()) {
    // A size beyond the buffer is rare; when the file cannot hold it the tag is
    // truncated, and no memory is taken for a size that is only a bad header.
    const int64_t fileSize = file.Size();
    if (fileSize >= 0 && fileSize < tagSize) {
      file.Close();
      return tagSize;
    }
    if (!buffer.EnlargeDiscarding(static_cast<size_t>(tagSize))) {
      file.Seek(tagSize);  // no memory for the frames: skip the tag like a v2.2 one
      return tagSize;
    }
  }
  std::memcpy(buffer.data(), bytes.data(), kHeaderSize);
  const int64_t body = tagSize - static_cast<int64_t>(kHeaderSize);
  const int64_t read = file.Read(buffer.data() + kHeaderSize, static_cast<size_t>(body));
  if (read < 0) return tagSize;
  if (read < body) {
    file.Close();
    return tagSize;
  }
  WalkId3v2Frames(buffer, tagSize, header.version, wantedFrames, info);
  return tagSize;
}

int64_t ReadId3v2TagFromBytes(std::span<const uint8_t> fileStart, std::u16string_view wantedFrames,
                              TagBuffer& buffer, Id3v2TagInfo& info) {
  ResetInfo(info);
  if (fileStart.size() < kHeaderSize) return 0;
  const Id3v2Header header = ParseId3v2Header(fileStart.first<kHeaderSize>());
  info.version = header.version;
  info.headerFlags = header.flags;
  if (!header.hasId3 || header.version == kTagUnknown) return 0;
  const int64_t tagSize = header.tagSize;
  if (header.version == kTagV2_2 || wantedFrames.empty() || tagSize <= 20) return tagSize;
  if (static_cast<uint64_t>(tagSize) > fileStart.size()) return tagSize;  // truncated: no frames
  if (!buffer.EnsureExists() || !buffer.EnlargeDiscarding(static_cast<size_t>(tagSize))) return tagSize;
  std::memcpy(buffer.data(), fileStart.data(), static_cast<size_t>(tagSize));
  WalkId3v2Frames(buffer, tagSize, header.version, wantedFrames, info);
  return tagSize;
}

}  // namespace tagwell
