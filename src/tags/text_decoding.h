// Text decoding of frame content: the encoding of a frame from its encoding byte
// and byte-order mark, and byte ranges to UTF-16 text and to NUL-separated strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tags/text_encoding.h"

namespace tagwell {

struct DetectedEncoding {
  int32_t code = kEncodingUnknown;  // TextEncoding; 0 when not recognised
  size_t textStart = 0;             // offset of the first string's text in the content
};

// The encoding of a frame whose content starts with the ID3 encoding byte; the
// first string starts `firstStringOffset` bytes after it (1 for Text, DescText and
// DescUrl frames, 4 for LangDescText frames). A consumed byte-order mark moves
// textStart on by 2. Content too short for what is to be looked at gives code 0.
DetectedEncoding DetectEncoding(std::span<const uint8_t> content, size_t firstStringOffset);

// Bytes to text in a TextEncoding code. Trailing zero bytes (8-bit, UTF-8, UTF-7)
// or zero byte pairs (UTF-16) are trimmed first, then an odd last byte of UTF-16
// data is ignored. 8-bit text uses `codePage`. Invalid sequences never fail: the
// result is what conversion gives. Code 0 or an unassigned code gives "".
std::u16string DecodeBytes(int32_t code, std::span<const uint8_t> bytes, uint32_t codePage);

// Whether a TextEncoding code is one of the UTF-16 codes (2, 3 and 4).
bool IsUtf16Encoding(int32_t code);

// The strings of text in a TextEncoding code, split at NUL. In UTF-16 with
// byte-order marks each later string may carry a mark of its own, which is
// honoured and dropped; no string starts with U+FEFF. 8-bit text uses `codePage`.
std::vector<std::u16string> DecodeStrings(int32_t code, std::span<const uint8_t> bytes,
                                          uint32_t codePage);

}  // namespace tagwell
