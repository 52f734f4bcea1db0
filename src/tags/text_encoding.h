// The internal text encoding codes of tag text and their ID3 encoding bytes and
// display names. Codes are kept apart from the bytes that stand in a frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tagwell {

enum TextEncoding : int32_t {
  kEncodingUnknown = 0,
  kEncoding8Bit = 1,        // ID3 byte 0, the 8-bit code page in force
  kEncodingUtf16BomBE = 2,  // ID3 byte 1, FE FF
  kEncodingUtf16BomLE = 3,  // ID3 byte 1, FF FE
  kEncodingUtf16BE = 4,     // ID3 byte 2, no byte-order mark
  kEncodingUtf8 = 5,        // ID3 byte 3
  kEncodingUtf7 = 6,        // byte 0x80, read only
};

// ID3 encoding byte per code (255 where unassigned) and display name per code.
struct TextEncodingTables {
  std::array<uint8_t, 256> id3Byte;
  std::array<std::u16string, 256> name;
};
TextEncodingTables MakeTextEncodingTables();

}  // namespace tagwell
