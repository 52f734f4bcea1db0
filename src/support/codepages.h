// Conversion between UTF-16 text and bytes in a Windows code page, named by its
// Windows number. 0, 1 and 2 stand for the system's ANSI, OEM and Macintosh code
// pages and are resolved at each call; the platform layer supplies the tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tagwell {

inline constexpr uint32_t kCodePageAnsi = 0;
inline constexpr uint32_t kCodePageOem = 1;
inline constexpr uint32_t kCodePageMac = 2;
inline constexpr uint32_t kCodePageUtf16 = 1200;
inline constexpr uint32_t kCodePageUtf7 = 65000;
inline constexpr uint32_t kCodePageUtf8 = 65001;

struct CodePageInfo {
  uint32_t number = 0;       // the resolved Windows number (never 0, 1 or 2)
  uint8_t maxCharSize = 1;   // maximum bytes per character
  std::u16string name;       // display name, such as "1252  (ANSI - Latin I)"
};

struct EncodedText {
  std::string bytes;
  bool usedDefaultChar = false;  // some character had no mapping
};

class CodePages {
 public:
  virtual ~CodePages() = default;

  // Bytes to text. Invalid or incomplete sequences never fail the conversion;
  // they become replacement characters. A code page that is not installed gives "".
  virtual std::u16string ToText(std::span<const uint8_t> bytes, uint32_t codePage) = 0;

  // Text to bytes, at most `capacity` bytes (whole characters only). A character
  // the code page cannot represent becomes the code page's default character.
  virtual EncodedText ToBytes(std::u16string_view text, uint32_t codePage,
                              size_t capacity = SIZE_MAX) = 0;

  // Information of an installed code page; nothing when it is not installed.
  virtual std::optional<CodePageInfo> Info(uint32_t codePage) = 0;

  // Whether the code page is installed (usable for conversions).
  virtual bool IsValid(uint32_t codePage) = 0;
};

// The process's code pages, resolving 0/1/2 from the process locale. The
// platform layer installs its implementation when it is linked in.
CodePages& SystemCodePages();
void SetDefaultCodePages(CodePages& pages);

}  // namespace tagwell
