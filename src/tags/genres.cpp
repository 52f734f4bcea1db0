// Parsing of the unpacked genre block and the two genre lookups; names are found
// by binary search in the alphabetical list (case-insensitive, hyphens skipped).

#include "tags/genres.h"

#include <algorithm>

#include "support/packed_resource.h"
#include "support/text.h"
#include "tags/genre_order.h"

namespace tagwell {

namespace {
constexpr size_t kPairsSize = 2 * GenreTable::kGenreCount;
}  // namespace

StatusCode GenreTable::Load() {
  std::vector<uint8_t> block;
  const StatusCode loaded = LoadPackedResource(ResourceId::Genres, block);
  if (IsError(loaded)) return loaded;
  return LoadFrom(block);
}

StatusCode GenreTable::LoadFrom(std::span<const uint8_t> block) {
  if (block.size() < kPairsSize) return status::kSystemError;
  const auto nameSection = block.first(block.size() - kPairsSize);
  const auto pairs = block.last(kPairsSize);

  // The names are plain ASCII, separated by single zero bytes; each byte widens
  // to one UTF-16 unit unchanged, as the system's ANSI conversion would give.
  std::vector<std::u16string> names(1);
  for (uint8_t byte : nameSection) {
    if (byte == 0) {
      names.emplace_back();
    } else if (byte < 0x80) {
      names.back().push_back(static_cast<char16_t>(byte));
    } else {
      return status::kSystemError;
    }
    if (names.size() > kGenreCount) return status::kSystemError;
  }
  if (names.size() != kGenreCount) return status::kSystemError;
  // The name lookup is a binary search: the list must be strictly ascending in genre order.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty() || (i > 0 && CompareGenreNames(names[i - 1], names[i]) >= 0)) {
      return status::kSystemError;
    }
  }

  // Pair k: alphabetical position of code k, then the code at position k. The
  // two halves must be inverse permutations of 0..125.
  std::array<uint8_t, kGenreCount> positionOf{}, codeAt{};
  for (int k = 0; k < kGenreCount; ++k) {
    positionOf[k] = pairs[2 * k];
    codeAt[k] = pairs[2 * k + 1];
    if (positionOf[k] >= kGenreCount || codeAt[k] >= kGenreCount) return status::kSystemError;
  }
  for (int k = 0; k < kGenreCount; ++k) {
    if (codeAt[positionOf[k]] != k) return status::kSystemError;
  }

  names_ = std::move(names);
  positionOf_ = positionOf;
  codeAt_ = codeAt;
  return status::kOk;
}

void GenreTable::Release() {
  names_.clear();
  names_.shrink_to_fit();
  positionOf_.fill(0);
  codeAt_.fill(0);
}

std::u16string GenreTable::NameOf(uint8_t code) const {
  if (!Loaded() || code >= kGenreCount) return {};
  return names_[positionOf_[code]];
}

uint8_t GenreTable::CodeOf(std::u16string_view name) const {
  if (!Loaded() || name.empty()) return kNoGenre;
  const auto it = std::lower_bound(
      names_.begin(), names_.end(), name,
      [](const std::u16string& entry, std::u16string_view key) { return CompareGenreNames(entry, key) < 0; });
  // The order skips hyphens, so "EuroHouse" lands on "Euro-House": only an equal name counts.
  if (it == names_.end() || !EqualsNoCase(*it, name)) return kNoGenre;
  return codeAt_[it - names_.begin()];
}

}  // namespace tagwell
