// Answers of a CDDB server: the status code with its match lines or message,
// the disc entry of a read answer (xmcd KEY=value lines) as an AlbumInfo, and
// the re-decoding of answer text through a code page the user picks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/code_page_choices.h"

namespace tagwell {

struct AnswerSplit {
  int32_t code = 0;                 // 0 when the text does not start with a number
  std::vector<std::u16string> lines; // match lines (210, 211), the message, or the whole text (0)
  int32_t lastIndex = -1;           // index of the last line
};

struct AlbumInfo {
  int32_t code = 0;
  std::u16string category;
  std::u16string discId;
  std::u16string albumArtist;
  std::u16string albumTitle;
  int32_t year = 0;
  std::u16string genre;
  std::u16string extendedData;
  int32_t trackCount = 0;
  std::vector<std::u16string> trackTitles;
  std::vector<std::u16string> trackArtists;
  std::vector<std::u16string> trackExtendedData;
  std::vector<std::u16string> rawLines;  // the answer's lines, tabs made blanks, still escaped
};

// Splits a query or read answer into its status code and lines.
AnswerSplit SplitAnswer(std::u16string_view answer);

// Whether an answer is whole: a list or entry (codes 210, 211) must reach its
// closing line "."; a one-line answer always is.
bool IsCompleteAnswer(std::u16string_view answer);

// The value of key K starting at line `index` (advanced past the key's lines
// and any comment lines among them), continuation lines joined as written.
std::u16string CollectField(const std::vector<std::u16string>& lines, std::u16string_view key, int32_t& index,
                            int32_t lastIndex);

// The disc entry of a read answer; only the code when it is not 210.
AlbumInfo ParseAlbum(std::u16string_view answer);

// Takes the low byte of every unit of `text` and decodes the bytes with the code
// page of entry `entry` of `choices`. Nothing changes for the "Unicode" entry,
// an entry out of range, a code page that cannot decode, or (with
// `keepPlainAscii`) plain ASCII text.
void RedecodeText(const CodePageChoices& choices, std::u16string& text, int32_t entry, bool keepPlainAscii);

}  // namespace tagwell
