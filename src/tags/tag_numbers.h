// 4-byte big-endian numbers inside ID3v2 tags: syncsafe (7 bits per byte, as tag
// sizes and ID3v2.4 frame sizes are written) or plain (8 bits per byte, as
// ID3v2.3 frame sizes and decompressed sizes are written).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagwell {

// Writes `value` at bytes[index..index+3]. A negative value is not written.
inline void WriteTagNumber(uint8_t* bytes, int64_t value, size_t index, bool syncsafe) {
  if (value < 0) return;
  const int shift = syncsafe ? 7 : 8;
  const int64_t mask = syncsafe ? 0x7F : 0xFF;
  for (int i = 3; i >= 0; --i) {
    bytes[index + static_cast<size_t>(i)] = static_cast<uint8_t>(value & mask);
    value >>= shift;
  }
}

// Reads the number at bytes[index..index+3]. The high bits of syncsafe bytes are
// not masked, so a malformed size still gives a definite (larger) number.
inline int64_t ReadTagNumber(const uint8_t* bytes, size_t index, bool syncsafe) {
  const int64_t base = syncsafe ? 128 : 256;
  int64_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value * base + bytes[index + i];
  return value;
}

}  // namespace tagwell
