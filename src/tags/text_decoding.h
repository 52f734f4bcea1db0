// Text and frame content decoding: the encoding of a frame from its encoding byte
// and byte-order mark, byte ranges to UTF-16 text, and one content reader per
// FrameKind that turns a frame's content into the list of values the list shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tags/frame_catalogue.h"
#include "tags/text_encoding.h"

namespace tagwell {

using FrameValues = std::vector<std::u16string>;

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

// Content readers, one per FrameKind; `content` is the frame data after any
// decompression, `codePage` that of its 8-bit text. Each returns the values
// shaped for its kind.

// Text (kind 1): the text split at every NUL; one empty value when unreadable.
// In UTF-16 each value may carry its own byte-order mark, which is honoured and
// dropped; no value starts with U+FEFF.
FrameValues ReadTextContent(std::span<const uint8_t> content, uint32_t codePage);
// LangDescText (kind 2, COMM/USLT): exactly three values, language, description, text.
FrameValues ReadLangDescTextContent(std::span<const uint8_t> content, uint32_t codePage);
// DescText (kind 3, TXXX): exactly two values, description and value, split
// and marked as Text values are; further values are dropped.
FrameValues ReadDescTextContent(std::span<const uint8_t> content, uint32_t codePage);
// DescUrl (kind 4, WXXX): exactly two values, description and URL (8-bit).
FrameValues ReadDescUrlContent(std::span<const uint8_t> content, uint32_t codePage);
// Url and MultiUrl (kinds 5 and 6): the whole content as 8-bit text, one value.
FrameValues ReadUrlContent(std::span<const uint8_t> content, uint32_t codePage);
// The reader of a kind; no values for kind Other.
FrameValues ReadFrameContent(FrameKind kind, std::span<const uint8_t> content, uint32_t codePage);

}  // namespace tagwell
