// The ID3v1 writer: writes, replaces or removes the 128-byte tag at the end of an
// MP3 file, keeping whatever stands before it (such as a Lyrics3 block), and
// leaves a file whose tag already holds the new values untouched.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "tags/id3v1_reader.h"
#include "tags/tag_options.h"

namespace tagwell {

// The 128 bytes of an ID3v1.0 (version 2) or ID3v1.1 (version 3) tag. Texts use
// the 8-bit `codePage`; a text that needs more bytes than its field holds leaves
// the field empty.
std::array<uint8_t, kId3v1Size> BuildId3v1Bytes(const Id3v1Tag& tag, uint32_t codePage);

// Where the ID3v1 tag of a file begins, from the file's last 256 bytes: -128 (a
// distance from the end of the file) when a tag ends the file, or 0 when the file
// has no ID3v1 tag. Only a "TAG" that starts exactly 128 bytes before the end
// counts: an earlier "TAG" lies in audio or lyrics, and cutting there would
// destroy them. A Lyrics3 block before the tag is not part of what is replaced.
int64_t FindTrailerCut(std::span<const uint8_t, 256> tail);

// What an ID3v1 change does to the end of a file: the file keeps its first `keep`
// bytes and, when `append` is set, gets `bytes` (the new tag) after them.
// `changes` is false when the end stays as it is: no tag to remove, a tag equal to
// the new one, or a version that asks for nothing.
struct TrailerEdit {
  bool changes = false;
  int64_t keep = 0;
  bool append = false;
  std::array<uint8_t, kId3v1Size> bytes{};
};

// The edit that `tag.version` asks of a file of `fileSize` bytes that ends with
// `tail`: 1 removes the trailer (the 128 bytes only), 2 and 3 write it over the
// old one or append it. The tag writers apply it in place (WriteId3v1) or while
// they copy the file into a rewritten one, so that both tags change in one step.
TrailerEdit PlanTrailerEdit(const Id3v1Tag& tag, std::span<const uint8_t, 256> tail, int64_t fileSize,
                            uint32_t codePage);

// Puts the ID3v1 tag of `tag.version` into the file: 1 removes it (the 128 bytes
// only), 2 and 3 write it, anything else does nothing. A failure leaves the file
// as it is at that moment; a system call that failed gives status 16 with the
// system's reason as the detail (none did: done, nothing to do, or a file too
// short for a trailer). The outcome says whether the file was modified (its
// times not kept, options.preserveFileTimes) and its new size when its length
// changed. Waits first for a pending exchange of the file (options.exchanges).
WriteOutcome WriteId3v1(std::u16string_view fullPath, const Id3v1Tag& tag, const TagWriteOptions& options);

}  // namespace tagwell
