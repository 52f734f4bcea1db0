// The conversion of file names between their bytes and library text: strict
// UTF-8 decoding, with "\xHH" for each byte outside it, and back.

#include "support/path_bytes.h"

#include "support/text.h"

namespace tagwell {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The value of "\x" and two hex digits at `at`, or -1 when there is none.
int EscapeAt(std::u16string_view text, size_t at) {
  if (at + 4 > text.size() || text[at] != u'\\' || text[at + 1] != u'x') return -1;
  const int high = HexValue(text[at + 2]);
  const int low = HexValue(text[at + 3]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The escapes ToNativePath turns into bytes: the bytes outside UTF-8's ASCII
// range and the backslash (so that a literal "\xE9" in a name can be written).
bool IsByteEscape(int value) { return value >= 0x80 || value == 0x5C; }

// The length of the valid UTF-8 sequence at `at` (shortest form, no surrogate,
// at most U+10FFFF), or 0 when the byte there does not start one.
size_t ValidSequence(std::string_view s, size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return 1;
  size_t need;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong form
    if (b0 == 0xED) high = 0x9F;  // no surrogate
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) low = 0x90;   // no overlong form
    if (b0 == 0xF4) high = 0x8F;  // not above U+10FFFF
  } else {
    return 0;
  }
  if (at + need > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[at + 1]);
  if (b1 < low || b1 > high) return 0;
  for (size_t k = 2; k < need; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return need;
}

void AppendEscape(std::u16string& out, unsigned char byte) {
  out += u"\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

}  // namespace

std::u16string FromNativePath(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t length = ValidSequence(bytes, i);
    if (length == 0) {
      AppendEscape(out, static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (bytes[i] == '\\' && i + 4 <= bytes.size() && bytes[i + 1] == 'x' && HexValue(bytes[i + 2]) >= 0 &&
        HexValue(bytes[i + 3]) >= 0 && IsByteEscape(HexValue(bytes[i + 2]) * 16 + HexValue(bytes[i + 3]))) {
      AppendEscape(out, '\\');  // would read as an escape: escaped itself
      ++i;
      continue;
    }
    if (length == 1) {
      out += static_cast<char16_t>(bytes[i]);  // ASCII, most of any name
    } else {
      out += FromUtf8(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string ToNativePath(std::u16string_view path) {
  std::string out;
  out.reserve(path.size());
  AppendNativePath(out, path);
  return out;
}

void AppendNativePath(std::string& out, std::u16string_view path) {
  size_t start = 0;  // the start of the text not yet converted
  for (size_t i = path.find(u'\\'); i != std::u16string_view::npos; i = path.find(u'\\', i)) {
    const int value = EscapeAt(path, i);
    if (!IsByteEscape(value)) {
      ++i;
      continue;
    }
    if (i > start) AppendUtf8(out, path.substr(start, i - start));
    out += static_cast<char>(value);
    i += 4;
    start = i;
  }
  if (start < path.size()) AppendUtf8(out, path.substr(start));
}

bool HoldsRawBytes(std::u16string_view path) {
  for (size_t i = path.find(u'\\'); i != std::u16string_view::npos; i = path.find(u'\\', i + 1)) {
    if (EscapeAt(path, i) >= 0x80) return true;
  }
  return false;
}

}  // namespace tagwell
