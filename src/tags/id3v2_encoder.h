// The ID3v2 frame encoder: builds a complete ID3v2.3 or ID3v2.4 tag (header and
// one frame per value group, no padding) in TagBuffer from the values of one
// file, choosing each frame's text encoding and compressing frames on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/status.h"
#include "tags/id3v2_reader.h"
#include "tags/tag_buffer.h"
#include "tags/tag_numbers.h"
#include "tags/tag_options.h"

namespace tagwell {

// Appends `text` in a TextEncoding code at `position`, with the byte-order mark
// of codes 2 and 3 (also for an empty text) and, when asked, the terminator
// (one zero byte, two for the UTF-16 codes). Grows the buffer first so that
// `headroom` bytes stay free beyond the worst-case end. 8-bit text uses
// options.codePage. False when the code is not one of 1..6 or the buffer could
// not grow; nothing is written then.
bool EncodeText(std::u16string_view text, int32_t encoding, bool terminator, const TagWriteOptions& options,
                TagBuffer& buffer, size_t& position, size_t headroom);

// Compresses the frame body at dataStart (dataSize bytes) in place with zlib when
// that saves at least `minGain` bytes (the 4-byte size that compression adds):
// sets the format flags, writes the decompressed size in front of the compressed
// bytes and updates dataSize. Bodies under 16 bytes, versions other than 5 and 6,
// and failures leave the body as it was. True when it compressed.
bool CompressFrame(int32_t version, TagBuffer& buffer, size_t dataStart, size_t& dataSize, size_t minGain);

// Closes the frame whose size field stands at sizeIndex: compresses it when
// `compress` is set and writes its size (syncsafe for ID3v2.4). `position` is
// the end of the frame and moves back when compression shrank it.
void FinishFrame(int32_t version, TagBuffer& buffer, size_t sizeIndex, size_t& position, bool compress);

// Builds the tag of `info` (version 5 or 6) into `buffer` from index 0. Frames
// with columns 22..113 are written in list order; each entry gets its catalogue
// frame ID and, where its encoding was 0, `defaultEncoding`. On success
// `lastIndex` is the tag length - 1; statuses 9, 10, 21, 23 and 25 as their
// texts say (lastIndex 0 with 21). Does nothing when `status` is above 4.
// Frames whose edit is Remove are not written. Compression follows
// options.compress, 8-bit text options.codePage.
void BuildTag(Id3v2TagInfo& info, int32_t defaultEncoding, const TagWriteOptions& options, TagBuffer& buffer,
              int32_t& lastIndex, StatusCode& status);

}  // namespace tagwell
