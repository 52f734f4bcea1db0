// The ID3v2 tag writer: merges the new tag with the frames of the old one that
// the list does not show, and puts it into the file in place when it fits, or
// writes a complete new file beside it and swaps the two in one step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/status.h"
#include "tags/id3v1_reader.h"
#include "tags/id3v2_reader.h"
#include "tags/tag_buffer.h"
#include "tags/tag_options.h"
#include "tags/write_io.h"

namespace tagwell {

// Padding per level (TagWriteOptions::paddingLevel, row level - 1): the granule that a
// rewritten file's size is rounded to (0 none, 1 special: 2048) and the largest
// unused room that an in-place write may leave inside the old tag's extent.
struct PaddingRow {
  int32_t granule = 0;
  int32_t largestLeftover = 0;
};
using PaddingTable = std::array<PaddingRow, 6>;
const PaddingTable& Padding();

// The padding of a rewritten file for a granule (see PaddingRow); 0 when the
// tag is removed (newTagLength 0).
int64_t RewritePadding(int32_t granule, int64_t audioLength, int64_t newTagLength);

// A side file's name: the path with its 3-character extension replaced by
// `extension` ("OLD" for the backup, "KZR" for the temporary file); a path
// without such an extension gets "." + extension appended.
std::string SideFileName(std::u16string_view path, std::u16string_view extension);

// Appends to the new tag in `buffer` (indexes 0..lastIndex) the frames of the
// file's old tag (oldTagLength bytes, header and any ID3v2.4 footer included)
// whose IDs no entry of `info` names, in their old order and with their bytes
// unchanged, except for what the old tag as a whole did to them: the frames of an
// ID3v2.3 tag unsynchronised as a whole are kept resynchronised; in an ID3v2.4
// tag with the unsynchronisation flag each kept frame gets its own flag (0x02);
// ID3v2.4 sizes written as plain numbers are rewritten syncsafe. An extended
// header is skipped. Statuses 21, 22, 23 and 24 as their texts say, and 16 when
// the read fails (the system's reason in `detail`). Damage gives status 24: a
// kept frame that runs past the old tag's declared length, a frame header cut by
// the tag's end, an extended header larger than the tag, or a frame ID that is
// not four capital letters or digits. Does nothing when `status` is above 4.
void MergeExistingFrames(FileHandle& file, int64_t oldTagLength, const Id3v2TagInfo& info, TagBuffer& buffer,
                         int32_t& lastIndex, StatusCode& status, std::u16string& detail);

// Puts the file's ID3v2 tag into the state `info.version` asks for: 0 nothing,
// 1 no tag, 5 an ID3v2.3 and 6 an ID3v2.4 tag built from `info` (merged with the
// old tag's other frames when options.keepOtherFrames is set). The outcome says
// whether the file was modified (its times not kept, options.preserveFileTimes)
// and, after a rewrite, its new size; a failed system call leaves its reason in
// the detail. `buffer` is the scratch space for the tag and the copy. While
// options.exchanges is set, a rewrite returns once its temporary file is complete
// and hands the flush and the swap over; their status and size then come back as
// the exchange's result (deferred_exchange.h).
// With a `trailer`, a rewrite also puts that ID3v1 tag into the new file (as
// WriteId3v1 would: only a "TAG" that ends the file is replaced, a Lyrics3 block
// before it stays, an equal tag stays as it is) and sets *trailerCarried; an
// in-place write or none leaves the trailer to the caller (*trailerCarried false).
WriteOutcome WriteId3v2(std::u16string_view fullPath, Id3v2TagInfo& info, const TagWriteOptions& options,
                        TagBuffer& buffer, const Id3v1Tag* trailer = nullptr, bool* trailerCarried = nullptr);

// Both tags of one file as one change: the ID3v1 trailer rides in the ID3v2
// rewrite's new file when there is one, and is written in place after an
// in-place ID3v2 write (or none); an ID3v2 failure leaves the trailer untouched.
// A trailer written in place that fails on a system call gives status 16, with
// the system's reason in the outcome's detail.
WriteOutcome WriteTags(std::u16string_view fullPath, const Id3v1Tag& id3v1, Id3v2TagInfo& id3v2,
                       const TagWriteOptions& options, TagBuffer& buffer);

}  // namespace tagwell
