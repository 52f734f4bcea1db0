// The vocabulary of list columns: 115 names addressed by ColumnIndex. A sheet
// column is bound to a field by a sheet-level name equal to one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tagwell {

using ColumnIndex = int32_t;

inline constexpr int kColumnCount = 115;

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
// Frame columns: 22 + frame index of the frame catalogue.
inline constexpr ColumnIndex kColFirstFrame = 22;
inline constexpr ColumnIndex kColLastFrame = 113;
// Frame columns that some rules name (22 + the frame's catalogue index).
inline constexpr ColumnIndex kColCOMM = 25;
inline constexpr ColumnIndex kColEQU2 = 28;
inline constexpr ColumnIndex kColEQUA = 29;
inline constexpr ColumnIndex kColIPLS = 33;
inline constexpr ColumnIndex kColRVA2 = 43;
inline constexpr ColumnIndex kColRVAD = 44;
inline constexpr ColumnIndex kColTCON = 53;
inline constexpr ColumnIndex kColTDAT = 55;
inline constexpr ColumnIndex kColTDEN = 56;
inline constexpr ColumnIndex kColTDOR = 58;
inline constexpr ColumnIndex kColTDRC = 59;
inline constexpr ColumnIndex kColTDRL = 60;
inline constexpr ColumnIndex kColTDTG = 61;
inline constexpr ColumnIndex kColTIME = 65;
inline constexpr ColumnIndex kColTIPL = 66;
inline constexpr ColumnIndex kColTMCL = 73;
inline constexpr ColumnIndex kColTORY = 80;
inline constexpr ColumnIndex kColTPOS = 86;
inline constexpr ColumnIndex kColTRCK = 89;
inline constexpr ColumnIndex kColTRDA = 90;
inline constexpr ColumnIndex kColTXXX = 100;
inline constexpr ColumnIndex kColTYER = 101;
inline constexpr ColumnIndex kColUSLT = 104;
inline constexpr ColumnIndex kColWCOM = 105;
inline constexpr ColumnIndex kColWOAR = 108;
inline constexpr ColumnIndex kColWXXX = 113;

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
