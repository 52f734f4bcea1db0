// ID3v2 tag writer: the merge with the old tag's frames, the padding table, the
// in-place write and the rewrite through a temporary file (which also takes the
// file's new ID3v1 trailer) that is flushed to disk before it is swapped with the
// MP3 file in one step.

#include "tags/id3v2_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"
#include "tags/deferred_exchange.h"
#include "tags/frame_walk.h"
#include "tags/id3v1_writer.h"
#include "tags/id3v2_encoder.h"

namespace tagwell {
namespace {

constexpr size_t kHeaderSize = 10;
constexpr int64_t kLargestTag = 0x0FFFFFFF;
constexpr uint8_t kFooterFlag = 0x10;             // ID3v2.4 header flag: a 10-byte footer follows the tag
constexpr uint8_t kFrameUnsynchronised = 0x02;    // ID3v2.4 format flag: the frame's data is unsynchronised

// The TagVersion of an ID3v2 header's major version and revision bytes.
int32_t HeaderVersion(uint8_t major, uint8_t revision) {
  if (revision != 0) return kTagUnknown;
  switch (major) {
    case 2: return kTagV2_2;
    case 3: return kTagV2_3;
    case 4: return kTagV2_4;
    default: return kTagUnknown;
  }
}

bool NamedIn(const Id3v2TagInfo& info, const uint8_t* id) {
  for (const TagFrame& frame : info.frames) {
    if (frame.column == 0 || frame.frameId.size() != 4) continue;
    if (std::equal(frame.frameId.begin(), frame.frameId.end(), id,
                   [](char16_t a, uint8_t b) { return a == static_cast<char16_t>(b); })) {
      return true;
    }
  }
  return false;
}

// The new tag (newLength bytes in the buffer) followed by `zeros` zero bytes,
// with its size field covering both, written at the file's current position.
bool WriteTagWithPadding(FileHandle& file, TagBuffer& buffer, size_t newLength, size_t zeros) {
  if (!buffer.EnlargeKeeping(newLength + zeros)) return false;
  WriteTagNumber(buffer.data(), static_cast<int64_t>(newLength + zeros - kHeaderSize), 6, true);
  std::memset(buffer.data() + newLength, 0, zeros);
  return file.Write(buffer.data(), newLength + zeros);
}

// The ID3v1 edit that goes into a rewritten file: planned from the MP3 file's
// end as WriteId3v1 would plan it. A trailer that would reach into the old ID3v2
// tag (a file of little more than its tag) is not one: the old tag is not copied,
// so such a new trailer is appended and nothing is removed. False when the file's
// end cannot be read.
bool PlanRewrittenTrailer(FileHandle& file, const Id3v1Tag& trailer, int64_t fileSize, int64_t oldLength,
                          uint32_t codePage, TrailerEdit& edit) {
  edit = TrailerEdit{};
  edit.keep = fileSize;
  if (fileSize < 256) return true;  // WriteId3v1 leaves such a short file alone
  std::array<uint8_t, 256> tail{};
  if (file.ReadAt(tail.data(), tail.size(), fileSize - 256) != 256) return false;
  edit = PlanTrailerEdit(trailer, tail, fileSize, codePage);
  if (edit.changes && edit.keep < oldLength) {
    edit.keep = fileSize;
    edit.changes = edit.append;
  }
  return true;
}

}  // namespace

const PaddingTable& Padding() {
  static const PaddingTable table = {{{0, 0}, {1, 2048}, {1024, 3072}, {2048, 6144}, {4096, 16384}, {8192, 32768}}};
  return table;
}

int64_t RewritePadding(int32_t granule, int64_t audioLength, int64_t newTagLength) {
  if (newTagLength <= 0 || granule <= 0) return 0;
  const int64_t used = audioLength + newTagLength;
  if (granule == 1) return 2048 - used % 2048;
  return 2 * static_cast<int64_t>(granule) - used % granule;
}

std::string SideFileName(std::u16string_view path, std::u16string_view extension) {
  std::u16string name(path);
  const size_t n = name.size();
  const bool hasExtension = n >= 5 && name[n - 4] == u'.' && name[n - 5] != u'/' &&
                            std::none_of(name.end() - 3, name.end(), [](char16_t c) { return c == u'/'; });
  if (hasExtension) {
    name.replace(n - 3, 3, extension);
  } else {
    name += u'.';
    name += extension;
  }
  return ToNativePath(name);
}

// Puts the system's reason for a failed call (its errno) into the outcome's
// detail, from which the row's log line and report take it.
static void NoteSystemError(int error, std::u16string& detail) {
  if (error == 0) return;
  // flock's EWOULDBLOCK: another writer holds the file.
  detail = error == EWOULDBLOCK ? u"another program holds a lock on the file" : SystemErrorText(error);
}

void MergeExistingFrames(FileHandle& file, int64_t oldTagLength, const Id3v2TagInfo& info, TagBuffer& buffer,
                         int32_t& lastIndex, StatusCode& status, std::u16string& detail) {
  if (!file.Valid() || IsError(status)) return;
  const int64_t newLength = static_cast<int64_t>(lastIndex) + 1;
  const int64_t needed = newLength + oldTagLength;
  if (needed > kLargestTag) {
    status = status::kTagTooLarge;
    return;
  }
  if (!buffer.EnlargeKeeping(static_cast<size_t>(needed))) {
    status = status::kTagTooLarge;
    return;
  }
  // The old tag in one read, right after the new one.
  uint8_t* old = buffer.data() + newLength;
  const int64_t got = file.ReadAt(old, static_cast<size_t>(oldTagLength), 0);
  if (got < 0) {  // the read itself failed, the tag is not at fault
    NoteSystemError(errno, detail);
    status = status::kWriteFailed;
    return;
  }
  if (got < static_cast<int64_t>(kHeaderSize)) {
    status = status::kUnexpectedEnd;
    return;
  }
  const int32_t oldVersion = HeaderVersion(old[3], old[4]);
  if (oldVersion != info.version) {
    status = status::kVersionChange;
    return;
  }
  if (std::none_of(info.frames.begin(), info.frames.end(),
                   [](const TagFrame& f) { return f.column != 0 && f.frameId.size() == 4; })) {
    status = status::kEmptyTag;
    return;
  }
  // The frames lie within the header's size; a footer behind them is not walked.
  const int64_t declared = ReadTagNumber(old, 6, true) + static_cast<int64_t>(kHeaderSize);
  const FrameWalk walk = WalkFrames({old, static_cast<size_t>(std::min({got, oldTagLength, declared}))});
  if (walk.end == WalkEnd::HeaderCut || walk.end == WalkEnd::BadExtendedHeader) {
    status = status::kUnexpectedEnd;
    return;
  }
  // Frame IDs are made of capital letters and digits; anything else is not a
  // frame but damage (or audio that the tag's size wrongly claims). A kept frame
  // must lie wholly within the old tag; one that the list names may run past it,
  // as the new tag replaces it.
  for (const WalkedFrame& frame : walk.frames) {
    if (!IsPlausibleFrameId(frame.id.data())) {
      status = status::kUnexpectedEnd;
      return;
    }
  }
  if (walk.end == WalkEnd::PastEnd && (!IsPlausibleFrameId(walk.overrun.id.data()) || !NamedIn(info, walk.overrun.id.data()))) {
    status = status::kUnexpectedEnd;
    return;
  }
  int64_t write = newLength;
  for (const WalkedFrame& frame : walk.frames) {
    if (NamedIn(info, frame.id.data())) continue;  // the list names this frame: the new tag has its say
    uint8_t* kept = buffer.data() + write;
    const size_t length = kFrameHeaderSize + frame.dataSize;
    std::memmove(kept, old + frame.headerAt, length);
    // The new tag is written without tag-level unsynchronisation and with syncsafe
    // ID3v2.4 sizes; each kept frame says for itself what that took from the tag.
    if (walk.plainSizes) WriteTagNumber(kept, static_cast<int64_t>(frame.dataSize), 4, true);
    if (walk.unsynchronisedFrames) kept[9] |= kFrameUnsynchronised;
    write += static_cast<int64_t>(length);
  }
  lastIndex = static_cast<int32_t>(write - 1);
}

WriteOutcome WriteId3v2(std::u16string_view fullPath, Id3v2TagInfo& info, const TagWriteOptions& options,
                        TagBuffer& buffer, const Id3v1Tag* trailer, bool* trailerCarried) {
  if (trailerCarried != nullptr) *trailerCarried = false;
  WriteOutcome outcome;
  StatusCode& status = outcome.status;
  if (info.version == kTagUnknown) return outcome;
  int32_t defaultEncoding = 0;
  switch (info.version) {
    case kTagV2_3: defaultEncoding = options.defaultEncodingV23; break;
    case kTagV2_4: defaultEncoding = options.defaultEncodingV24; break;
    case kTagNone: break;
    default: status = status::kUnsupportedVersion; return outcome;
  }

  // Through a symbolic link the file it names is written, and the side files lie
  // beside that file: renaming the link itself would replace it by a copy.
  std::string path = ToNativePath(fullPath);
  std::u16string target(fullPath);
  if (struct stat st {}; ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      target = FromNativePath(path);
      std::free(real);
    }
  }
  SettleExchange(options.exchanges, path);  // an earlier rewrite of this file must be in place first
  FileHandle file;
  if (!file.OpenUtf8(path, FileAccess::ReadWrite)) {
    NoteSystemError(errno, outcome.detail);
    status = status::kOpenReadWriteFailed;
    return outcome;
  }
  FileTimes times;
  const bool captured = options.preserveFileTimes && file.GetTimes(times);

  uint8_t header[kHeaderSize];
  const int64_t fileSize = file.Size();
  const int64_t got = file.ReadAt(header, kHeaderSize, 0);
  if (got < 0) {
    NoteSystemError(errno, outcome.detail);
    status = status::kWriteFailed;
    return outcome;
  }
  if (got < static_cast<int64_t>(kHeaderSize)) {
    status = status::kFileTooSmall;
    return outcome;
  }
  const bool hasTag = header[0] == 'I' && header[1] == 'D' && header[2] == '3';
  int64_t oldLength = hasTag ? ReadTagNumber(header, 6, true) + static_cast<int64_t>(kHeaderSize) : 0;
  // The footer of an ID3v2.4 tag is part of the old tag's extent: an in-place
  // write turns it into padding, and a rewrite does not copy it in front of the audio.
  if (hasTag && HeaderVersion(header[3], header[4]) == kTagV2_4 && (header[5] & kFooterFlag) != 0) oldLength += 10;
  // A tag that claims to run past the end of the file leaves no telling where
  // the audio starts: refuse rather than guess.
  if (fileSize < 0 || oldLength > fileSize) {
    status = status::kUnexpectedEnd;
    return outcome;
  }
  if (info.version == kTagNone && oldLength == 0) return outcome;
  if (!buffer.Start()) {
    status = status::kWriteFailed;
    return outcome;
  }

  int64_t newLength = 0;
  if (info.version != kTagNone) {
    int32_t lastIndex = 0;
    BuildTag(info, defaultEncoding, options, buffer, lastIndex, status);
    if (!IsError(status) && oldLength > 0 && options.keepOtherFrames) {
      MergeExistingFrames(file, oldLength, info, buffer, lastIndex, status, outcome.detail);
    }
    if (IsError(status)) return outcome;
    newLength = static_cast<int64_t>(lastIndex) + 1;
  }

  int32_t level = options.paddingLevel;
  if (level < 1 || level > 6) level = 4;
  const PaddingRow padding = Padding()[static_cast<size_t>(level - 1)];
  const int64_t leftover = oldLength - newLength;

  if (newLength > 0 && leftover >= 0 && leftover <= padding.largestLeftover) {
    // In place: the new tag keeps exactly the old tag's extent; the audio is not touched.
    if (file.Seek(0) != 0 || !WriteTagWithPadding(file, buffer, static_cast<size_t>(newLength),
                                                  static_cast<size_t>(leftover))) {
      NoteSystemError(errno, outcome.detail);
      status = status::kWriteFailed;
    }
    if (captured) {
      file.SetTimes(times);
    } else {
      outcome.modified = true;
    }
    return outcome;
  }

  // Rewrite: the new tag, its padding, the audio and the new ID3v1 trailer into a
  // temporary file. From here on the trailer is this rewrite's to write: a
  // failure leaves both tags old, success makes both new in one exchange.
  if (trailerCarried != nullptr) *trailerCarried = true;
  TrailerEdit edit;
  edit.keep = fileSize;
  if (trailer != nullptr && !PlanRewrittenTrailer(file, *trailer, fileSize, oldLength, options.codePage, edit)) {
    NoteSystemError(errno, outcome.detail);
    status = status::kWriteFailed;
    return outcome;
  }
  const int64_t copyLength = edit.keep - oldLength;
  const int64_t audioLength = copyLength + (edit.append ? static_cast<int64_t>(kId3v1Size) : 0);
  const int64_t paddingSize = RewritePadding(padding.granule, audioLength, newLength);
  const std::string tempPath = SideFileName(target, u"KZR");
  FileHandle temp;
  if (!temp.OpenUtf8(tempPath, FileAccess::Replace)) {
    NoteSystemError(errno, outcome.detail);
    status = status::kCreateFailed;
    return outcome;
  }
  temp.CopyOwnerAndMode(file);  // the new file is the same file to its users
  if (newLength != 0 &&
      !WriteTagWithPadding(temp, buffer, static_cast<size_t>(newLength), static_cast<size_t>(paddingSize))) {
    NoteSystemError(errno, outcome.detail);
    temp.Close();
    file.Close();
    status = status::kWriteFailed;
    RemoveFile(tempPath);
    return outcome;
  }

  // The audio, the trailer and the times go in with the exchange.
  PendingExchange job;
  job.temp = std::move(temp);
  job.source = std::move(file);  // stays locked until the exchange is over
  job.path = path;
  job.tempPath = tempPath;
  job.newSize = audioLength + newLength + paddingSize;
  job.copyFrom = oldLength;
  job.copyLength = copyLength;
  job.appendTrailer = edit.append;
  job.trailer = edit.bytes;
  job.keepTimes = captured;
  job.times = times;
  if (DeferredExchanges* exchanges = options.exchanges) {
    outcome.modified = !captured;
    exchanges->Submit(std::move(job));  // its result comes back through `exchanges`
    return outcome;
  }
  const ExchangeResult result = CompleteExchange(job, {buffer.data(), buffer.size()});
  outcome.modified = result.status != status::kWriteFailed && !captured;
  if (result.status != status::kOk) status = result.status;
  NoteSystemError(result.error, outcome.detail);
  outcome.size = result.size;
  return outcome;
}

WriteOutcome WriteTags(std::u16string_view fullPath, const Id3v1Tag& id3v1, Id3v2TagInfo& id3v2,
                       const TagWriteOptions& options, TagBuffer& buffer) {
  bool carried = false;
  WriteOutcome outcome = WriteId3v2(fullPath, id3v2, options, buffer, &id3v1, &carried);
  // The ID3v2 tag was written in place or not at all: the trailer goes in place
  // too, unless the ID3v2 write failed, which leaves the whole file as it was.
  if (carried || IsError(outcome.status)) return outcome;
  const WriteOutcome trailer = WriteId3v1(fullPath, id3v1, options);
  outcome.modified = outcome.modified || trailer.modified;
  if (trailer.size != 0) outcome.size = trailer.size;
  if (IsError(trailer.status)) {
    // Edited ID3v1 cells that did not reach the file are a failed write, not a clean row.
    outcome.status = trailer.status;
    outcome.detail = u"the ID3v1 trailer was not written: " + trailer.detail;
  }
  return outcome;
}

}  // namespace tagwell
