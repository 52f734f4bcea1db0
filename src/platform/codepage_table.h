// The Windows code pages the program knows: for each number the ICU converter
// that implements it (if ICU has one) and its short display description.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tagwell {

struct CodePageRow {
  uint32_t number;
  const char* icuName;      // nullptr: ICU offers no converter for this page
  const char* description;  // the display name is "<number>  (<description>)"
};

// Every known row, in ascending order of number.
std::span<const CodePageRow> CodePageRows();

// The row of a Windows code page number; nullptr for an unknown number.
const CodePageRow* FindCodePageRow(uint32_t number);

// The real numbers behind the symbolic pages 0 (ANSI), 1 (OEM) and 2 (Mac).
struct SystemCodePageSet {
  uint32_t ansi = 1252;
  uint32_t oem = 437;
  uint32_t mac = 10000;
};

// The system pages of a POSIX locale name such as "ru_RU.UTF-8"; "", "C" and
// "POSIX" count as US English.
SystemCodePageSet SystemCodePagesForLocale(std::string_view locale);
// The system pages of the process locale: the first non-empty of LC_ALL,
// LC_CTYPE and LANG.
SystemCodePageSet SystemCodePagesFromEnvironment();

}  // namespace tagwell
