// The Windows code pages the program knows: for each number the ICU converter
// that implements it (if ICU has one) and its short display description.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace tagwell
