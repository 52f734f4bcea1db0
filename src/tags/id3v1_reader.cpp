// ID3v1 trailer reading: v1.0/v1.1 detection, control bytes shown as spaces,
// trimmed 8-bit fields, the year as a number and the genre name of the code.

#include "tags/id3v1_reader.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "support/codepages.h"
#include "support/host_values.h"
#include "tags/genres.h"

namespace tagwell {
namespace {

// Trailer offsets.
constexpr size_t kTitle = 3, kArtist = 33, kAlbum = 63, kYear = 93, kComment = 97;
constexpr size_t kFieldSize = 30, kYearSize = 4;
constexpr size_t kV11Zero = 125, kV11Track = 126, kGenre = 127;

// Cut in place: the decoded field is the only copy made.
std::u16string TrimSpaces(std::u16string text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  text.erase(text.find_last_not_of(u' ') + 1);
  text.erase(0, first);
  return text;
}

std::u16string Field(const std::array<uint8_t, kId3v1Size>& bytes, size_t offset, size_t size,
                     uint32_t codePage) {
  return TrimSpaces(SystemCodePages().ToText(std::span<const uint8_t>(bytes.data() + offset, size), codePage));
}

}  // namespace

void ParseId3v1Trailer(std::span<const uint8_t> trailer, Id3v1Tag& tag, const TagReadOptions& options) {
  tag = Id3v1Tag{};
  if (trailer.size() < kId3v1Size || std::memcmp(trailer.data(), "TAG", 3) != 0) {
    tag.version = kTagNone;
    return;
  }
  std::array<uint8_t, kId3v1Size> bytes;
  std::memcpy(bytes.data(), trailer.data(), kId3v1Size);

  if (bytes[kV11Track] != 0 && bytes[kV11Zero] == 0) {
    tag.version = kTagV1_1;
    tag.track = bytes[kV11Track];
    bytes[kV11Track] = 0;
  } else {
    tag.version = kTagV1_0;
  }
  // Zero padding and other control bytes read as spaces (and are trimmed).
  for (size_t k = 3; k <= kV11Track; ++k)
    if (bytes[k] < 32) bytes[k] = ' ';

  const uint32_t codePage = options.codePage;
  tag.title = Field(bytes, kTitle, kFieldSize, codePage);
  tag.artist = Field(bytes, kArtist, kFieldSize, codePage);
  tag.album = Field(bytes, kAlbum, kFieldSize, codePage);
  tag.comment = Field(bytes, kComment, kFieldSize, codePage);

  const std::u16string yearText =
      SystemCodePages().ToText(std::span<const uint8_t>(bytes.data() + kYear, kYearSize), kCodePageAnsi);
  if (const std::optional<double> year = ReadAsNumber(yearText)) {
    // A number that does not fit the 16-bit field (such as "9e99") counts as none.
    const double rounded = std::nearbyint(std::fabs(*year));
    if (rounded <= INT16_MAX) tag.year = static_cast<int16_t>(rounded);
  }

  tag.genre = bytes[kGenre];
  if (options.genres != nullptr) tag.genreText = options.genres->NameOf(tag.genre);
}

void FetchId3v1Trailer(FileHandle& file, Id3v1Bytes& trailer) {
  trailer.count = -1;
  if (!file.Valid()) return;
  // A file shorter than the trailer cannot hold one; the seek fails there.
  if (file.SeekFromEnd(-static_cast<int64_t>(kId3v1Size)) < 0) {
    trailer.count = Id3v1Bytes::kNoTrailer;
    return;
  }
  trailer.count = file.Read(trailer.bytes.data(), trailer.bytes.size());
}

void DecodeId3v1Trailer(const Id3v1Bytes& trailer, Id3v1Tag& tag, const TagReadOptions& options) {
  tag = Id3v1Tag{};
  if (trailer.count == Id3v1Bytes::kNoTrailer) {
    tag.version = kTagNone;
    return;
  }
  if (trailer.count < 0) return;
  ParseId3v1Trailer(std::span<const uint8_t>(trailer.bytes.data(), static_cast<size_t>(trailer.count)), tag,
                    options);
}

void ReadId3v1Tag(FileHandle& file, Id3v1Tag& tag, const TagReadOptions& options) {
  Id3v1Bytes trailer;
  FetchId3v1Trailer(file, trailer);
  DecodeId3v1Trailer(trailer, tag, options);
}

}  // namespace tagwell
