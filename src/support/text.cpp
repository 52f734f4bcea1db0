// UTF-8 / UTF-16 conversion and small case-insensitive text helpers.

#include "support/text.h"

namespace tagwell {

// Decodes one sequence per step: the lead byte fixes the length (2, 3 or 4) and each continuation
// byte adds six bits. A complete sequence that is overlong, above U+10FFFF or (without
// keepSurrogates) a surrogate still consumes all its bytes but yields a single U+FFFD. A byte that
// cannot lead (0x80..0xBF, 0xF8 and up) yields one U+FFFD by itself.
std::u16string FromUtf8(std::string_view s, bool keepSurrogates) {
  std::u16string out;
  // Each byte yields at most one unit (four bytes give two), so this reserve is always enough.
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0 || (b0 & 0xF0) == 0xE0 || (b0 & 0xF8) == 0xF0) {
      const size_t need = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
      char32_t v = b0 & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
      size_t k = 1;
      for (; k < need && i + k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) break;
        v = (v << 6) | (b & 0x3F);
      }
      if (k == need) {
        const bool overlong = (need == 2 && v < 0x80) || (need == 3 && v < 0x800) || (need == 4 && v < 0x10000);
        if (!overlong && v <= 0x10FFFF && (keepSurrogates || !(v >= 0xD800 && v <= 0xDFFF))) cp = v;
        len = need;
      } else {
        len = k;  // resynchronise at the byte that broke the sequence
      }
    }
    i += len;
    // Above the BMP the code point is split into a pair: for 0x1F600, subtracting 0x10000 leaves
    // 0xF600, giving D800+0x3D = D83D and DC00+0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string ToUtf8(std::u16string_view t, bool keepSurrogates) {
  std::string out;
  AppendUtf8(out, t, keepSurrogates);
  return out;
}

namespace {

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The UTF-8 length of the text as AppendUtf8 writes it.
size_t Utf8Length(std::u16string_view t) {
  // Starts at one byte per unit and adds the extra bytes. It must agree byte for byte with
  // WriteUtf8, because AppendUtf8 sizes the string from it. Lone surrogates take three bytes
  // whether kept or replaced, so the flag is not needed here.
  size_t length = t.size();
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c < 0x80) continue;
    if (c < 0x800) {
      length += 1;
    } else if (IsLead(c) && i + 1 < t.size() && IsTrail(t[i + 1])) {
      length += 2;  // four bytes for two units
      ++i;
    } else {
      length += 2;  // U+FFFD and a kept surrogate take three bytes too
    }
  }
  return length;
}

}  // namespace

// No bounds are checked here, so the caller must provide the room. A valid pair joins into one
// code point (D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600) and is written as four
// bytes.
char* WriteUtf8(char* p, std::u16string_view t, bool keepSurrogates) {
  for (size_t i = 0; i < t.size(); ++i) {
    char32_t cp = t[i];
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
      continue;
    }
    if (IsLead(t[i]) && i + 1 < t.size() && IsTrail(t[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF && !keepSurrogates) {
      cp = 0xFFFD;
    }
    if (cp < 0x800) {
      *p++ = static_cast<char>(0xC0 | (cp >> 6));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (cp >> 12));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (cp >> 18));
      *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return p;
}

void AppendUtf8(std::string& out, std::u16string_view t, bool keepSurrogates) {
  // The room is made once, at its exact size, and filled through a pointer.
  // Text that is all ASCII (most tags and paths) is one byte per unit: the test
  // and the copy are plain loops the compiler turns into vector instructions.
  const size_t start = out.size();
  char16_t bits = 0;
  for (const char16_t c : t) bits |= c;
  if (bits < 0x80) {
    out.resize(start + t.size());
    char* p = out.data() + start;
    for (size_t i = 0; i < t.size(); ++i) p[i] = static_cast<char>(t[i]);
    return;
  }
  // Bytes already in `out` stay; the new text goes after them, at exactly the length Utf8Length
  // gives.
  out.resize(start + Utf8Length(t));
  WriteUtf8(out.data() + start, t, keepSurrogates);
}

// Only A to Z fold; other units compare by their 16-bit value, so 'é' and 'É' differ. When one
// text is a prefix of the other, the shorter sorts first: "ab" against "ABC" gives -1.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = AsciiLower(a[i]);
    const char16_t y = AsciiLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Only spaces and tabs count as blanks, so line breaks stay. An all-blank text gives empty text.
std::u16string TrimBlanks(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
  while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
  return std::u16string(text.substr(b, e - b));
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  // An empty `from` would match everywhere without the search ever advancing, so it changes
  // nothing.
  if (from.empty()) return;
  // The search resumes after the inserted text, so a replacement is never rescanned: "aXa" with
  // "a" replaced by "aa" gives "aaXaa" and stops.
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// to_string writes only ASCII digits and '-', so widening each char keeps the text unchanged: -42
// gives u"-42".
std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace tagwell
