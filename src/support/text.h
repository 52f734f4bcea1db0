// Conversions between the UTF-16 text used inside the library and the UTF-8 of
// the terminal, file names and command lines, plus small text helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tagwell {

// UTF-8 to UTF-16; invalid sequences become U+FFFD. With `keepSurrogates` a
// surrogate written as a 3-byte sequence (as ToUtf8 keeps it) is taken back.
std::u16string FromUtf8(std::string_view utf8, bool keepSurrogates = false);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD, or with `keepSurrogates`
// a 3-byte sequence of their own (for stores that must give back any text,
// such as the cells of a workbook).
std::string ToUtf8(std::u16string_view text, bool keepSurrogates = false);
// ToUtf8 appended to `out`, for writers that reuse one buffer.
void AppendUtf8(std::string& out, std::u16string_view text, bool keepSurrogates = false);
// ToUtf8 written from `p` on, for writers that made room for it beforehand (at
// most three bytes per unit); returns the end of what was written.
char* WriteUtf8(char* p, std::u16string_view text, bool keepSurrogates = false);

// ASCII-only case folding used by the case-insensitive tables.
constexpr char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }
// Compares ignoring the case of ASCII letters: <0, 0, >0.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// A whole number in plain decimal digits ("-" in front when negative).
std::u16string Decimal(int64_t value);

bool StartsWith(std::u16string_view text, std::u16string_view prefix);
bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix);
// Replaces every occurrence of `from` (left to right, not overlapping).
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to);

// Removes leading and trailing blanks (spaces and tabs).
std::u16string TrimBlanks(std::u16string_view text);

}  // namespace tagwell
