// ID3v1 writer: the tag that ends the file, the 128-byte layout, compare before
// write, and truncation when the tag is removed.
//
// A Lyrics3 block (v1: "LYRICSBEGIN" ... "LYRICSEND", v2: "LYRICSBEGIN" ... size
// "LYRICS200") standing before the ID3v1 tag is the user's data that the list does
// not show: writing replaces only the 128 bytes of the tag, and removing the tag
// cuts only those 128 bytes, so the block stays (without the tag behind it, Lyrics3
// readers no longer find it, but its bytes are not lost).

#include "tags/id3v1_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "support/codepages.h"
#include "support/native.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"
#include "tags/deferred_exchange.h"
#include "tags/write_io.h"

namespace tagwell {
namespace {

constexpr std::string_view kTag = "TAG";

bool BytesAre(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
  return at + text.size() <= bytes.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Converts the first `field` characters of `text` into `out` (at most `field`
// bytes); leaves the field zero when they need more bytes than that.
void PutText(std::u16string_view text, size_t field, uint32_t codePage, uint8_t* out) {
  std::fill(out, out + field, 0);
  const std::u16string_view head = text.substr(0, field);
  if (head.empty()) return;
  if (IsPlainAscii(head)) {  // every code page in force maps ASCII to itself
    std::copy(head.begin(), head.end(), out);
    return;
  }
  const EncodedText bytes = SystemCodePages().ToBytes(head, codePage);
  if (bytes.bytes.size() > field) return;
  std::memcpy(out, bytes.bytes.data(), bytes.bytes.size());
}

}  // namespace

std::array<uint8_t, kId3v1Size> BuildId3v1Bytes(const Id3v1Tag& tag, uint32_t codePage) {
  std::array<uint8_t, kId3v1Size> bytes{};
  std::memcpy(bytes.data(), kTag.data(), kTag.size());
  PutText(tag.title, 30, codePage, bytes.data() + 3);
  PutText(tag.artist, 30, codePage, bytes.data() + 33);
  PutText(tag.album, 30, codePage, bytes.data() + 63);
  if (tag.year > 0) {
    const std::string digits = std::to_string(std::min<int>(tag.year, 9999));
    std::memcpy(bytes.data() + 93, digits.data(), digits.size());
  }
  bytes[125] = 0;
  bytes[126] = tag.track;
  // With a track number the comment has 28 bytes; without, 30 (over 125 and 126, both 0).
  PutText(tag.comment, tag.track != 0 ? 28 : 30, codePage, bytes.data() + 97);
  bytes[127] = tag.genre;
  return bytes;
}

int64_t FindTrailerCut(std::span<const uint8_t, 256> tail) {
  return BytesAre(tail, 256 - kId3v1Size, kTag) ? -static_cast<int64_t>(kId3v1Size) : 0;
}

TrailerEdit PlanTrailerEdit(const Id3v1Tag& tag, std::span<const uint8_t, 256> tail, int64_t fileSize,
                            uint32_t codePage) {
  TrailerEdit edit;
  edit.keep = fileSize;
  const int32_t version = tag.version;
  if (version != kTagNone && version != kTagV1_0 && version != kTagV1_1) return edit;
  const int64_t cut = FindTrailerCut(tail);
  if (version == kTagNone) {
    edit.changes = cut != 0;
    edit.keep = fileSize + cut;
    return edit;
  }
  edit.bytes = BuildId3v1Bytes(tag, codePage);
  if (cut != 0 && std::equal(edit.bytes.begin(), edit.bytes.end(), tail.end() - kId3v1Size)) return edit;
  edit.changes = true;
  edit.keep = fileSize + cut;
  edit.append = true;
  return edit;
}

namespace {

// The outcome of a system call that failed with `error`; a plain success for 0.
WriteOutcome Failed(int error) {
  WriteOutcome outcome;
  if (error != 0) {
    outcome.status = status::kWriteFailed;
    outcome.detail = SystemErrorText(error);
  }
  return outcome;
}

}  // namespace

WriteOutcome WriteId3v1(std::u16string_view fullPath, const Id3v1Tag& tag, const TagWriteOptions& options) {
  const int32_t version = tag.version;
  if (version != kTagNone && version != kTagV1_0 && version != kTagV1_1) return {};
  FileHandle file;
  const std::string path = ToNativePath(fullPath);
  SettleExchange(options.exchanges, path);  // a rewrite of this file still being exchanged would undo this write
  if (!file.OpenUtf8(path, FileAccess::ReadWrite)) return Failed(errno);
  std::array<uint8_t, 256> tail{};
  if (file.SeekFromEnd(-256) < 0) return Failed(errno == EINVAL ? 0 : errno);  // shorter than 256 bytes
  if (const int64_t got = file.Read(tail.data(), tail.size()); got != 256) return Failed(got < 0 ? errno : 0);
  const int64_t size = file.Size();
  if (size < 0) return Failed(errno);
  const TrailerEdit edit = PlanTrailerEdit(tag, tail, size, options.codePage);
  if (version == kTagNone && !edit.changes) return {};  // nothing to remove

  FileTimes times;
  const bool captured = options.preserveFileTimes && file.GetTimes(times);

  if (edit.append) {
    if (file.Seek(edit.keep) != edit.keep || !file.Write(edit.bytes.data(), edit.bytes.size())) return Failed(errno);
  }
  const int64_t newSize = edit.keep + (edit.append ? static_cast<int64_t>(kId3v1Size) : 0);
  if (edit.changes && newSize < size && !file.Truncate(newSize)) return Failed(errno);

  // An ID3v1.1 tag counts as a change even when its bytes were there already.
  WriteOutcome outcome;
  if (!edit.changes && version != kTagV1_1) return outcome;
  if (captured) {
    file.SetTimes(times);
  } else {
    outcome.modified = true;
  }
  if (newSize != size) outcome.size = file.Size();
  return outcome;
}

}  // namespace tagwell
