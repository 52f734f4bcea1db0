// The vocabulary of list columns: 115 names addressed by ColumnIndex. A sheet
// column is bound to a field by a sheet-level name equal to one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tags/frame_columns.h"

namespace tagwell {

using ColumnIndex = int32_t;

// The fixed columns, the frame columns and one unnamed entry after them.
inline constexpr int kColumnCount = kColLastFrame + 2;

// Fixed columns: file facts, the ID3v1 fields and the ID3v2 version label.
inline constexpr ColumnIndex kColNone = 0;
inline constexpr ColumnIndex kColFileBitRate = 1;
inline constexpr ColumnIndex kColFileDuration = 2;
inline constexpr ColumnIndex kColFileMode = 3;
inline constexpr ColumnIndex kColFileNameFull = 4;
inline constexpr ColumnIndex kColFileNameOnly = 5;
inline constexpr ColumnIndex kColFileResCode = 6;
inline constexpr ColumnIndex kColFileSize = 7;
inline constexpr ColumnIndex kColFileSRate = 8;
inline constexpr ColumnIndex kColFileTimeCreated = 9;
inline constexpr ColumnIndex kColFileTimeModified = 10;
inline constexpr ColumnIndex kColPlTitle = 11;
inline constexpr ColumnIndex kColV1 = 12;
inline constexpr ColumnIndex kColV1Album = 13;
inline constexpr ColumnIndex kColV1Artist = 14;
inline constexpr ColumnIndex kColV1Comment = 15;
inline constexpr ColumnIndex kColV1Genre = 16;
inline constexpr ColumnIndex kColV1GenreText = 17;
inline constexpr ColumnIndex kColV1Title = 18;
inline constexpr ColumnIndex kColV1Track = 19;
inline constexpr ColumnIndex kColV1Year = 20;
inline constexpr ColumnIndex kColV2 = 21;
// Frame columns: 22 + frame index of the frame catalogue, named kColFirstFrame,
// kColLastFrame and kCol + frame ID (kColTALB ...) in the generated header.

class ColumnNames {
 public:
  // Fills entries 1..21 with the fixed names and 22..113 with "v2_" + frame ID
  // from the frame catalogue; entries 0 and 114 stay empty. When the catalogue
  // cannot be loaded the frame entries stay empty.
  void Build();
  void Release();
  bool Built() const { return !names_[kColFileBitRate].empty(); }

  // The index 1..113 whose name equals `name` ignoring letter case; 0 when none.
  ColumnIndex IndexOf(std::u16string_view name) const;
  // The name of an index; "" outside 0..114 and for the unnamed entries 0 and 114.
  const std::u16string& NameOf(ColumnIndex index) const;

 private:
  std::array<std::u16string, kColumnCount> names_;
  ColumnIndex lastNamed_ = 0;  // last entry of the sorted, searchable range 1..lastNamed_
};

}  // namespace tagwell
