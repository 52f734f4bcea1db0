// Encoding detection and byte-range decoding of frame content. Every decoder
// stays inside the span it is given, however short or odd.

#include "tags/text_decoding.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "support/codepages.h"

namespace tagwell {
namespace {

using FrameValues = std::vector<std::u16string>;

// UTF-16 units of an even number of bytes, swapping each pair for big-endian data.
std::u16string Utf16Units(std::span<const uint8_t> bytes, bool bigEndian) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t first = bytes[2 * i];
    const uint8_t second = bytes[2 * i + 1];
    text[i] = bigEndian ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
  }
  return text;
}

// Plain ASCII widens unit for unit; anything else goes through the code page layer.
std::u16string ViaCodePage(std::span<const uint8_t> bytes, uint32_t codePage, bool asciiIsIdentity) {
  if (asciiIsIdentity && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; })) {
    return std::u16string(bytes.begin(), bytes.end());
  }
  return SystemCodePages().ToText(bytes, codePage);
}

// The parts of a text between separators.
FrameValues SplitAt(std::u16string_view text, std::u16string_view separator) {
  FrameValues parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::u16string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// The length of UTF-16 data once the trimming of DecodeBytes is done: zero pairs
// off the end, counted from the end, then an odd last byte.
size_t TrimmedUtf16Length(std::span<const uint8_t> bytes) {
  size_t n = bytes.size();
  while (n >= 2 && bytes[n - 1] == 0 && bytes[n - 2] == 0) n -= 2;
  return n & ~size_t{1};
}

// The strings of UTF-16 data (a TextEncoding code 2, 3 or 4), split at every zero
// unit. With byte-order marks (codes 2 and 3, whose first mark DetectEncoding has
// consumed), every later string may start with a mark of its own (ID3v2.4 asks
// for one per string, and taggers write them in ID3v2.3 too): the mark is dropped
// and its byte order used, even when it differs from the first string's. A string
// without a mark is in the frame's byte order. Data without marks (code 4) is
// big-endian throughout.
FrameValues Utf16Strings(int32_t code, std::span<const uint8_t> bytes) {
  const bool frameBigEndian = code != kEncodingUtf16BomLE;
  const bool marked = code != kEncodingUtf16BE;
  const size_t n = TrimmedUtf16Length(bytes);
  FrameValues strings;
  size_t start = 0;
  for (size_t i = 0;; i += 2) {
    if (i < n && (bytes[i] != 0 || bytes[i + 1] != 0)) continue;
    std::span<const uint8_t> piece = bytes.subspan(start, i - start);
    bool bigEndian = frameBigEndian;
    if (marked && start > 0 && piece.size() >= 2 &&
        ((piece[0] == 0xFF && piece[1] == 0xFE) || (piece[0] == 0xFE && piece[1] == 0xFF))) {
      bigEndian = piece[0] == 0xFE;
      piece = piece.subspan(2);
    }
    strings.push_back(Utf16Units(piece, bigEndian));
    if (i >= n) return strings;
    start = i + 2;
  }
}

}  // namespace

bool IsUtf16Encoding(int32_t code) {
  return code == kEncodingUtf16BomBE || code == kEncodingUtf16BomLE || code == kEncodingUtf16BE;
}

// The strings of text in any code, split at NUL. No string starts with U+FEFF:
// it is a byte-order mark that writers put in front of a string once more, or in
// front of 8-bit, UTF-8 and UTF-7 text, or of UTF-16 text without marks. (U+FFFE
// at the start of a string is a character: its marks are dropped above.)
std::vector<std::u16string> DecodeStrings(int32_t code, std::span<const uint8_t> bytes, uint32_t codePage) {
  FrameValues strings;
  if (IsUtf16Encoding(code)) {
    strings = Utf16Strings(code, bytes);
  } else {
    std::u16string text = DecodeBytes(code, bytes, codePage);
    if (text.find(u'\0') == std::u16string::npos) {
      strings.push_back(std::move(text));  // one string, the most common case: no copy
    } else {
      strings = SplitAt(text, std::u16string_view(u"\0", 1));
    }
  }
  for (std::u16string& s : strings) {
    if (!s.empty() && s.front() == u'\uFEFF') s.erase(0, 1);
  }
  return strings;
}

DetectedEncoding DetectEncoding(std::span<const uint8_t> content, size_t firstStringOffset) {
  const size_t k = firstStringOffset;
  if (content.empty()) return {kEncodingUnknown, k};
  switch (content[0]) {
    case 0: return {kEncoding8Bit, k};
    case 2: return {kEncodingUtf16BE, k};
    case 3: return {kEncodingUtf8, k};
    case 0x80: return {kEncodingUtf7, k};
    case 1: break;
    default: return {kEncodingUnknown, k};
  }
  auto bomAt = [&](size_t at) -> int32_t {
    if (at > content.size() || content.size() - at < 2) return kEncodingUnknown;
    if (content[at] == 0xFF && content[at + 1] == 0xFE) return kEncodingUtf16BomLE;
    if (content[at] == 0xFE && content[at + 1] == 0xFF) return kEncodingUtf16BomBE;
    return kEncodingUnknown;
  };
  if (const int32_t code = bomAt(k); code != kEncodingUnknown) return {code, k + 2};
  // An empty first string written without a byte-order mark: the mark follows
  // its terminator, and the text starts with that terminator.
  if (k <= content.size() && content.size() - k >= 2 && content[k] == 0 && content[k + 1] == 0) {
    return {bomAt(k + 2), k};
  }
  return {kEncodingUnknown, k};
}

std::u16string DecodeBytes(int32_t code, std::span<const uint8_t> bytes, uint32_t codePage) {
  size_t n = bytes.size();
  if (IsUtf16Encoding(code)) {
    n = TrimmedUtf16Length(bytes);
  } else {
    while (n > 0 && bytes[n - 1] == 0) --n;
  }
  if (n == 0) return {};
  const auto range = bytes.first(n);
  switch (code) {
    case kEncoding8Bit: return ViaCodePage(range, codePage, false);
    case kEncodingUtf16BomBE:
    case kEncodingUtf16BE: return Utf16Units(range, true);
    case kEncodingUtf16BomLE: return Utf16Units(range, false);
    case kEncodingUtf8: return ViaCodePage(range, kCodePageUtf8, true);
    case kEncodingUtf7: return ViaCodePage(range, kCodePageUtf7, false);
    default: return {};
  }
}

}  // namespace tagwell
