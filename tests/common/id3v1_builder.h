// Builds 128-byte ID3v1 trailers for tests: each field given as raw bytes,
// zero-padded to its width, so v1.0/v1.1 layouts and odd bytes can be set exactly.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tagwell::test {

struct Id3v1Fields {
  // Raw bytes, cut at the field width.
  std::string_view title = {};
  std::string_view artist = {};
  std::string_view album = {};
  std::string_view year = {};
  std::string_view comment = {};
  int track = -1;     // >= 0: v1.1 (byte 125 = 0, byte 126 = track)
  uint8_t genre = 12;
};

inline std::vector<uint8_t> Id3v1Trailer(const Id3v1Fields& f) {
  std::vector<uint8_t> t(128, 0);
  t[0] = 'T', t[1] = 'A', t[2] = 'G';
  auto put = [&t](size_t at, size_t width, std::string_view bytes) {
    std::copy_n(bytes.begin(), std::min(width, bytes.size()), t.begin() + static_cast<long>(at));
  };
  put(3, 30, f.title);
  put(33, 30, f.artist);
  put(63, 30, f.album);
  put(93, 4, f.year);
  put(97, 30, f.comment);
  if (f.track >= 0) {
    t[125] = 0;
    t[126] = uint8_t(f.track);
  }
  t[127] = f.genre;
  return t;
}

}  // namespace tagwell::test
