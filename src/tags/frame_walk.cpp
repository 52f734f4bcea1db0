// The shared ID3v2 frame walk: tag-level resynchronisation of ID3v2.3 tags, the
// extended header, the choice between syncsafe and plain ID3v2.4 frame sizes, and
// the walk itself, which never reads beyond the bytes it is given.

#include "tags/frame_walk.h"

#include <algorithm>

#include "tags/tag_numbers.h"

namespace tagwell {
namespace {

constexpr size_t kTagHeaderSize = 10;
constexpr uint8_t kUnsynchronisation = 0x80;
constexpr uint8_t kExtendedHeader = 0x40;

int32_t VersionOf(std::span<const uint8_t> tag) {
  if (tag.size() < kTagHeaderSize || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3' || tag[4] != 0) {
    return kTagUnknown;
  }
  return tag[3] == 3 ? kTagV2_3 : tag[3] == 4 ? kTagV2_4 : kTagUnknown;
}

// What one reading of the frame sizes gives.
struct Reading {
  size_t plausible = 0;  // whole frames with plausible IDs
  WalkEnd end = WalkEnd::Clean;
};

// The frames from `start` to `end`, their sizes read syncsafe or plain; stored in
// `out` when it is given, else only counted.
Reading WalkFrom(std::span<const uint8_t> tag, size_t start, size_t end, bool syncsafe, FrameWalk* out) {
  Reading reading;
  size_t pos = start;
  while (pos < end && tag[pos] != 0) {  // a zero byte where a frame would start: padding
    if (end - pos < kFrameHeaderSize) {
      reading.end = WalkEnd::HeaderCut;
      break;
    }
    WalkedFrame frame;
    std::copy_n(tag.begin() + static_cast<ptrdiff_t>(pos), 4, frame.id.begin());
    frame.statusFlags = tag[pos + 8];
    frame.formatFlags = tag[pos + 9];
    frame.headerAt = pos;
    frame.dataAt = pos + kFrameHeaderSize;
    frame.dataSize = static_cast<size_t>(ReadTagNumber(tag.data(), pos + 4, syncsafe));
    if (frame.dataSize > end - frame.dataAt) {
      if (out != nullptr) out->overrun = frame;
      reading.end = WalkEnd::PastEnd;
      break;
    }
    if (IsPlausibleFrameId(frame.id.data())) ++reading.plausible;
    if (out != nullptr) out->frames.push_back(frame);
    pos = frame.End();
  }
  if (out != nullptr) out->end = reading.end;
  return reading;
}

// Where the frames start: after the 10-byte header and an extended header when the
// flag announces one; 0 when the extended header's size does not fit the tag.
size_t FirstFrameAt(std::span<const uint8_t> tag, size_t end, int32_t version) {
  if ((tag[5] & kExtendedHeader) == 0) return kTagHeaderSize;
  const auto body = tag.subspan(kTagHeaderSize, end - kTagHeaderSize);
  // A body of nothing but zero bytes holds no frames to lose, whatever the flag says.
  if (std::all_of(body.begin(), body.end(), [](uint8_t b) { return b == 0; })) return end;
  if (body.size() < 4) return 0;
  // Some taggers set the flag without writing an extended header: a frame ID
  // where its size would stand is no size an extended header can have.
  if (IsPlausibleFrameId(body.data())) return kTagHeaderSize;
  const int64_t size = ReadTagNumber(body.data(), 0, version == kTagV2_4);
  // ID3v2.3 counts the extended header without its 4 size bytes, ID3v2.4 with them.
  const int64_t whole = version == kTagV2_4 ? size : size + 4;
  if (whole < 6 || whole > static_cast<int64_t>(body.size())) return 0;
  return kTagHeaderSize + static_cast<size_t>(whole);
}

}  // namespace

bool IsPlausibleFrameId(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

size_t Resynchronise(std::span<uint8_t> bytes) {
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == 0xFF && (i + 1 == n || bytes[i + 1] >= 0xE0)) return n;
  }
  size_t out = 0;
  for (size_t in = 0; in < n; ++in) {
    bytes[out++] = bytes[in];
    if (bytes[in] == 0xFF && bytes[in + 1] == 0) ++in;  // in + 1 < n: an FF never ends the bytes here
  }
  return out;
}

FrameWalk WalkFrames(std::span<uint8_t> tag) {
  FrameWalk walk;
  walk.version = VersionOf(tag);
  if (walk.version == kTagUnknown) return walk;
  const bool unsynchronised = (tag[5] & kUnsynchronisation) != 0;
  walk.tagEnd = tag.size();
  if (walk.version == kTagV2_3 && unsynchronised) {
    // Frame sizes count the plain bytes, so the whole body is resynchronised first.
    walk.tagEnd = kTagHeaderSize + Resynchronise(tag.subspan(kTagHeaderSize));
  }
  walk.unsynchronisedFrames = walk.version == kTagV2_4 && unsynchronised;

  const size_t start = FirstFrameAt(tag, walk.tagEnd, walk.version);
  if (start == 0) {
    walk.end = WalkEnd::BadExtendedHeader;
    return walk;
  }
  walk.frames.reserve(16);
  const Reading syncsafe = WalkFrom(tag, start, walk.tagEnd, walk.version == kTagV2_4, &walk);
  if (walk.version != kTagV2_4) return walk;

  // Older writers put plain numbers into ID3v2.4 frame sizes. Walked both ways, the
  // plain reading wins when it finds more frames with plausible IDs, or as many
  // and ends cleanly where the syncsafe reading does not.
  const Reading plain = WalkFrom(tag, start, walk.tagEnd, false, nullptr);
  if (plain.plausible > syncsafe.plausible ||
      (plain.plausible == syncsafe.plausible && plain.end == WalkEnd::Clean && syncsafe.end != WalkEnd::Clean)) {
    walk.frames.clear();
    WalkFrom(tag, start, walk.tagEnd, false, &walk);
    walk.plainSizes = true;
  }
  return walk;
}

}  // namespace tagwell
