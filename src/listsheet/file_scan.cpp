// The per-file step of a Read: directory facts into the record, then the three
// readers through one open file. Per file the I/O is: statx, open, a 10-byte
// header read, one read of the tag (or a seek back to the start without one),
// one read of at most 2048 bytes, a seek to and a read of the last 128 bytes,
// close.

#include "listsheet/file_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <cerrno>

#include "support/host_date.h"
#include "support/path_bytes.h"
#include "support/paths.h"

namespace tagwell {

bool ReadFileEntryFacts(const std::string& path, FileEntryFacts& facts) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  // Only regular files are read: opening a FIFO or a device could block or
  // never end.
  if (!S_ISREG(sx.stx_mode)) {
    errno = S_ISDIR(sx.stx_mode) ? EISDIR : EINVAL;
    return false;
  }
  facts.size = sx.stx_size;
  facts.readOnly = (sx.stx_mode & S_IWUSR) == 0;
  facts.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  facts.inode = sx.stx_ino;
  facts.modifiedNs = sx.stx_mtime.tv_sec * int64_t{1000000000} + sx.stx_mtime.tv_nsec;
  facts.changedNs = sx.stx_ctime.tv_sec * int64_t{1000000000} + sx.stx_ctime.tv_nsec;
  facts.timeModified = HostDateFromUnixTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  facts.timeCreated = (sx.stx_mask & STATX_BTIME) != 0
                          ? HostDateFromUnixTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                          : facts.timeModified;
  return true;
}

std::u16string EntryFactsProblem(int error) {
  if (error == EINVAL) return u"not a regular file";
  return SystemErrorText(error);
}

namespace {

std::u16string_view WithoutExtension(std::u16string_view fileName) {
  return fileName.size() >= 5 ? fileName.substr(0, fileName.size() - 4) : fileName;
}

}  // namespace

std::u16string NameOnly(std::u16string_view fileName) { return std::u16string(WithoutExtension(fileName)); }

void ReadFileBytes(std::u16string_view path, bool readFrames, FileHandle& file, TagBuffer& buffer,
                   FileBytes& bytes) {
  ReadFileBytes(ToNativePath(path), readFrames, file, buffer, bytes);
}

void ReadFileBytes(const std::string& nativePath, bool readFrames, FileHandle& file, TagBuffer& buffer,
                   FileBytes& bytes) {
  // Only a failed open leaves the handle closed with errno set: a file too short
  // for a tag header is closed after a read, which sets no errno.
  errno = 0;
  FetchId3v2Tag(nativePath, readFrames, file, buffer, bytes.id3v2);
  bytes.openBehindTag = file.Valid();
  bytes.closedError = bytes.openBehindTag ? 0 : errno;
  bytes.audioRead = -1;
  bytes.id3v1.count = -1;
  if (!bytes.openBehindTag) return;
  bytes.audioRead = ReadAudioBlock(file, bytes.audio);
  FetchId3v1Trailer(file, bytes.id3v1);
  file.Close();
}

void SetRecordFacts(std::u16string_view folder, std::u16string_view fileName, const FileEntryFacts& facts,
                    FileScanRecord& record) {
  record.fullPath.assign(folder);
  record.fullPath.append(fileName);
  record.nameOnly.assign(WithoutExtension(fileName));  // in the record's own buffer
  record.size = facts.size;
  record.resultCode = facts.readOnly ? status::kReadOnlyFile : status::kOk;
  record.timeCreated = facts.timeCreated;
  record.timeModified = facts.timeModified;
  record.audio = AudioProperties{};
  record.id3v1 = Id3v1Tag{};
}

int DecodeFileBytes(FileBytes& bytes, std::u16string_view wantedFrames, TagBuffer& buffer, FileScanRecord& record,
                    const TagReadOptions& options) {
  record.id3v2TagSize = DecodeId3v2Tag(bytes.id3v2, wantedFrames, buffer, record.id3v2, options);
  if (!bytes.openBehindTag) return record.id3v2TagSize == 0 ? bytes.closedError : 0;
  if (bytes.audioRead >= 0) {
    record.audio = AnalyseAudioBlock(std::span<const uint8_t>(bytes.audio.data(), static_cast<size_t>(bytes.audioRead)),
                                     static_cast<int64_t>(record.size) - record.id3v2TagSize);
  }
  DecodeId3v1Trailer(bytes.id3v1, record.id3v1, options);
  return 0;
}

int ScanFile(std::u16string_view folder, std::u16string_view fileName, const FileEntryFacts& facts,
             std::u16string_view wantedFrames, FileHandle& file, FileScanRecord& record, TagBuffer& buffer,
             const TagReadOptions& options) {
  SetRecordFacts(folder, fileName, facts, record);
  FileBytes bytes;
  ReadFileBytes(record.fullPath, !wantedFrames.empty(), file, buffer, bytes);
  return DecodeFileBytes(bytes, wantedFrames, buffer, record, options);
}

}  // namespace tagwell
