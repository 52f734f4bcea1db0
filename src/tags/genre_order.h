// The order of the ID3v1 genre names in the packed genre block: ASCII letters
// compared without regard to case, hyphens skipped. Shared by the block packer
// (resources/resgen.cpp) and the run-time genre lookup, so both agree on it.
#pragma once

#include <string_view>

namespace tagwell {

namespace genre_order_detail {
template <typename Char>
int CompareIgnoringHyphens(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  auto lower = [](Char c) -> unsigned {
    unsigned u = static_cast<unsigned>(c);
    if constexpr (sizeof(Char) == 1) u &= 0xFFu;
    return (u >= 'A' && u <= 'Z') ? u + 32 : u;
  };
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == Char('-')) ++i;
    while (j < b.size() && b[j] == Char('-')) ++j;
    if (i == a.size() || j == b.size()) break;
    const unsigned ca = lower(a[i++]);
    const unsigned cb = lower(b[j++]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i == a.size() && j == b.size()) return 0;
  return i == a.size() ? -1 : 1;
}
}  // namespace genre_order_detail

// <0 when `a` sorts before `b`, 0 when they are equal in this order, >0 after.
inline int CompareGenreNames(std::u16string_view a, std::u16string_view b) {
  return genre_order_detail::CompareIgnoringHyphens(a, b);
}
inline int CompareGenreNames(std::string_view a, std::string_view b) {
  return genre_order_detail::CompareIgnoringHyphens(a, b);
}

}  // namespace tagwell
