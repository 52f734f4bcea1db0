// Routines that touch every unit of large texts: the plain-ASCII test used to
// choose 8-bit text when writing tags and playlists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tagwell {

// 1 when the text is absent or empty or every UTF-16 unit is below 0x80, else 0.
// Reads the text two units at a time; allocates nothing.
int32_t IsPlainAscii(const char16_t* text, size_t units);
inline int32_t IsPlainAscii(std::u16string_view text) { return IsPlainAscii(text.data(), text.size()); }

}  // namespace tagwell
