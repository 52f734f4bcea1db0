// The table of the 126 ID3v1 genres: names by code and codes by name, loaded
// from block 10002 (the names in alphabetical order plus the code/position pairs).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/status.h"

namespace tagwell {

class GenreTable {
 public:
  static constexpr int kGenreCount = 126;
  static constexpr uint8_t kNoGenre = 255;

  // Unpacks block 10002 and parses it; status 5 when it does not unpack or parse.
  StatusCode Load();
  // Parses an unpacked genre block; status 5 for any damage (the table stays as it was).
  StatusCode LoadFrom(std::span<const uint8_t> block);
  void Release();
  bool Loaded() const { return !names_.empty(); }

  // The name of a code 0..125; "" for 126..255 and before loading.
  std::u16string NameOf(uint8_t code) const;
  // The code of the genre whose name equals `name` ignoring letter case;
  // 255 when the name is empty, matches no genre, or the table is not loaded.
  uint8_t CodeOf(std::u16string_view name) const;

 private:
  std::vector<std::u16string> names_;          // by alphabetical position
  std::array<uint8_t, kGenreCount> positionOf_{};  // alphabetical position of each code
  std::array<uint8_t, kGenreCount> codeAt_{};      // code at each alphabetical position
};

}  // namespace tagwell
