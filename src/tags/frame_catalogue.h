// The catalogue of the 92 ID3v2.3/ID3v2.4 frames the system knows: frame ID, list
// column, content kind, description and the tag versions each frame is valid in,
// plus the list of code pages offered for 8-bit tag text. Loaded from block 10003.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/status.h"
#include "tags/frame_columns.h"

namespace tagwell {

// How a frame's content is read and written.
enum class FrameKind : uint8_t {
  Other = 0,         // binary and structured frames: neither read into nor written from the list
  Text = 1,          // T??? except TXXX, and IPLS: encoding byte + text values
  LangDescText = 2,  // COMM, USLT: encoding + language + description + text
  DescText = 3,      // TXXX: encoding + description + value
  DescUrl = 4,       // WXXX: encoding + description + 8-bit URL
  Url = 5,           // W??? with one URL per tag
  MultiUrl = 6,      // WCOM, WOAR: further frames of the ID add further URLs
};

struct FrameDef {
  int32_t column = 0;  // 22 + frame index; 0 for "no frame"
  std::u16string id;
  FrameKind kind = FrameKind::Other;
  std::u16string description;
};

class FrameCatalogue {
 public:
  static constexpr int32_t kFrameCount = tagwell::kFrameCount;
  static constexpr int32_t kFirstColumn = kColFirstFrame;
  static constexpr int32_t kLastColumn = kColLastFrame;

  // Unpacks block 10003 and parses it. A block that does not unpack or does not
  // parse gives status 5 and leaves the catalogue as it was.
  StatusCode Load();
  // Parses an unpacked catalogue block; status 5 for any damage.
  StatusCode LoadFrom(std::span<const uint8_t> block);
  bool Loaded() const { return notInV23_[0] != 0; }

  // The frame of an ID valid in a tag version (5 = v2.3, 6 = v2.4); an empty
  // FrameDef when the ID is unknown (exact, case-sensitive), the version is
  // neither, or the frame is not valid in it.
  FrameDef ById(std::u16string_view id, int32_t tagVersion) const;
  // The frame of a column 22..113, regardless of version; empty otherwise.
  FrameDef ByColumn(int32_t column) const;
  // As ByColumn, but empty also when the frame is not valid in the version.
  FrameDef ByColumnForVersion(int32_t column, int32_t tagVersion) const;

  // Allocation-free variants of the lookups above: nullptr where they give an empty FrameDef.
  const FrameDef* FindById(std::u16string_view id, int32_t tagVersion) const;
  const FrameDef* FindByColumn(int32_t column) const;

  // Whether the frame of a column may appear in a tag of the version (5 or 6).
  bool ValidIn(int32_t column, int32_t tagVersion) const;

  struct Caption {
    std::u16string caption, description;
  };
  // "TALB v2.30, v2.40" / "TYER v2.30" / "TDRC v2.40" and the description;
  // both empty outside 22..113.
  Caption ColumnCaption(int32_t column) const;

  // Writes "v2_" + frame ID into entry 22 + k for each frame index k that the span holds.
  void FillColumnNames(std::span<std::u16string> names) const;

  // The Windows code page numbers offered for 8-bit tag text (138 entries).
  std::span<const uint32_t> CodePageList() const { return codePages_; }
  // Upper index of CodePageList (137); 0 before loading.
  uint32_t CodePageUpperIndex() const { return codePageUpper_; }

 private:
  std::vector<uint32_t> codePages_;
  uint32_t codePageUpper_ = 0;
  std::array<uint32_t, kFramesOnlyInV24> notInV23_{};  // columns of v2.4-only frames, ascending
  std::array<uint32_t, kFramesOnlyInV23> notInV24_{};  // columns of v2.3-only frames, ascending
  std::array<FrameDef, kFrameCount> frames_{};  // by frame index, sorted by ID
};

// The process-wide catalogue. The first call loads it from the library's block;
// should that fail, later calls do not retry (the configuration error has been
// reported) and every lookup answers "no frame".
FrameCatalogue& Catalogue();

}  // namespace tagwell
