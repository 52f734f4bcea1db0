// Frame content behind the format flags. ID3v2.4 puts a grouping byte (0x40), an
// encryption byte (0x04) and a 4-byte data length indicator (0x01) in front of the
// data, in that order, and marks unsynchronisation (0x02) and compression (0x08).
// ID3v2.3 puts a 4-byte decompressed size (compression, 0x80), an encryption byte
// (0x40) and a grouping byte (0x20) in front, in that order.

#include "tags/frame_data.h"

#include <zlib.h>

#include <algorithm>

#include "tags/tag_numbers.h"

namespace tagwell {
namespace {

// A tag plus its inflated frame must stay below this size.
constexpr int64_t kInflateLimit = 0x1FFFFFFF;
// Deflate expands at most about 1032:1: room beyond that could never be filled.
int64_t MostInflated(size_t packed) { return static_cast<int64_t>(packed) * 1032 + 64; }

// Inflates the zlib stream at buffer[in, in + inSize) to buffer[out, ...), where
// `out` lies behind the input. At most `most` bytes may come out; the output room
// starts at `room` bytes and doubles as the stream needs it. The number of bytes
// produced, or -1 when the stream is broken, ends early or would give more than `most`.
int64_t Inflate(TagBuffer& buffer, size_t in, size_t inSize, size_t out, int64_t room, int64_t most) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return -1;
  size_t used = 0;      // input consumed
  size_t produced = 0;  // output made
  int64_t result = -1;
  for (;;) {
    if (!buffer.EnlargeKeeping(out + static_cast<size_t>(room) + 1)) break;
    zs.next_in = buffer.data() + in + used;  // the buffer may have moved
    zs.avail_in = static_cast<uInt>(inSize - used);
    zs.next_out = buffer.data() + out + produced;
    zs.avail_out = static_cast<uInt>(static_cast<size_t>(room) - produced);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    used = inSize - zs.avail_in;
    produced = static_cast<size_t>(room) - zs.avail_out;
    if (rc == Z_STREAM_END) {
      result = static_cast<int64_t>(produced);
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (zs.avail_out == 0) {
      if (room >= most) break;  // more than may come out
      room = std::min(most, room * 2);
    } else if (zs.avail_in == 0 || rc == Z_BUF_ERROR) {
      break;  // the stream ends before its end mark
    }
  }
  inflateEnd(&zs);
  return result;
}

// Inflates the frame data at buffer[at, at + size) behind the tag; `declared` is
// the size its frame gives for the result, or -1 when it gives none.
std::optional<std::span<const uint8_t>> InflateAt(TagBuffer& buffer, size_t scratchAt, size_t at, size_t size,
                                                  int64_t declared) {
  int64_t most = std::min(kInflateLimit - static_cast<int64_t>(scratchAt), MostInflated(size));
  if (declared >= 0) {
    if (static_cast<int64_t>(scratchAt) + declared > kInflateLimit) return std::nullopt;
    most = std::min(most, declared);
  }
  if (most < 0) return std::nullopt;
  // A declared size is room enough at once; otherwise start small and grow.
  const int64_t room = declared >= 0 ? most : std::min<int64_t>(most, static_cast<int64_t>(size) * 4 + 256);
  const int64_t produced = Inflate(buffer, at, size, scratchAt, room, most);
  if (produced < 0) return std::nullopt;
  return std::span<const uint8_t>(buffer.data() + scratchAt, static_cast<size_t>(produced));
}

// The part of the frame data not yet taken apart.
struct DataRange {
  size_t at = 0;
  size_t size = 0;
  // Takes `count` bytes off the front; false when there are fewer.
  bool Skip(size_t count) {
    if (size < count) return false;
    at += count;
    size -= count;
    return true;
  }
};

std::optional<std::span<const uint8_t>> UnpackV24(TagBuffer& buffer, size_t scratchAt, bool unsynchronised,
                                                  const WalkedFrame& frame) {
  const uint8_t flags = frame.formatFlags;
  if ((flags & 0x04) != 0) return std::nullopt;  // encrypted: the method is not ours to know
  DataRange data{frame.dataAt, frame.dataSize};
  // Unsynchronisation covers everything behind the frame header, the added bytes too.
  if (unsynchronised || (flags & 0x02) != 0) data.size = Resynchronise({buffer.data() + data.at, data.size});
  if ((flags & 0x40) != 0 && !data.Skip(1)) return std::nullopt;  // grouping identity
  const bool lengthIndicator = (flags & 0x01) != 0;
  int64_t declared = -1;
  if (lengthIndicator) {
    if (!data.Skip(4)) return std::nullopt;
    declared = ReadTagNumber(buffer.data(), data.at - 4, true);
  }
  if ((flags & 0x08) == 0) return std::span<const uint8_t>(buffer.data() + data.at, data.size);

  if (auto inflated = InflateAt(buffer, scratchAt, data.at, data.size, declared)) return inflated;
  // Some writers set the length flag without writing the length, others wrote the
  // length without setting the flag: the stream is tried where the other reading puts it.
  if (lengthIndicator) return InflateAt(buffer, scratchAt, data.at - 4, data.size + 4, -1);
  if (!data.Skip(4)) return std::nullopt;
  return InflateAt(buffer, scratchAt, data.at, data.size, -1);
}

std::optional<std::span<const uint8_t>> UnpackV23(TagBuffer& buffer, size_t scratchAt, const WalkedFrame& frame) {
  const uint8_t flags = frame.formatFlags;
  DataRange data{frame.dataAt, frame.dataSize};
  const bool compressed = (flags & 0x80) != 0;
  int64_t declared = -1;
  if (compressed) {
    if (!data.Skip(4)) return std::nullopt;
    declared = ReadTagNumber(buffer.data(), data.at - 4, false);
  }
  if ((flags & 0x40) != 0) return std::nullopt;                   // encrypted
  if ((flags & 0x20) != 0 && !data.Skip(1)) return std::nullopt;  // grouping identity
  if (!compressed) return std::span<const uint8_t>(buffer.data() + data.at, data.size);
  return InflateAt(buffer, scratchAt, data.at, data.size, declared);
}

}  // namespace

std::optional<std::span<const uint8_t>> UnpackFrameContent(TagBuffer& buffer, size_t scratchAt,
                                                           const FrameWalk& walk, const WalkedFrame& frame) {
  if (frame.End() > scratchAt || scratchAt > buffer.size()) return std::nullopt;
  return walk.version == kTagV2_4 ? UnpackV24(buffer, scratchAt, walk.unsynchronisedFrames, frame)
                                  : UnpackV23(buffer, scratchAt, frame);
}

}  // namespace tagwell
