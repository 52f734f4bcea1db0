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

std::u16string NameOnly(std::u16string_view fileName) {
  return std::u16string(fileName.size() >= 5 ? fileName.substr(0, fileName.size() - 4) : fileName);
}

int ScanFile(std::u16string_view folder, std::u16string_view fileName, const FileEntryFacts& facts,
             std::u16string_view wantedFrames, FileHandle& file, FileScanRecord& record, TagBuffer& buffer,
             const TagReadOptions& options) {
  record.fullPath.assign(folder);
  record.fullPath.append(fileName);
  record.nameOnly = NameOnly(fileName);
  record.size = facts.size;
  record.resultCode = facts.readOnly ? status::kReadOnlyFile : status::kOk;
  record.timeCreated = facts.timeCreated;
  record.timeModified = facts.timeModified;
  record.audio = AudioProperties{};
  record.id3v1 = Id3v1Tag{};

  // Only a failed open leaves the handle closed with errno set: a file too short
  // for a tag header is closed after a read, which sets no errno.
  errno = 0;
  record.id3v2TagSize = ReadId3v2Tag(record.fullPath, wantedFrames, file, record.id3v2, buffer, options);
  if (!file.Valid()) return record.id3v2TagSize == 0 ? errno : 0;
  record.audio = AnalyseAudio(file, static_cast<int64_t>(facts.size) - record.id3v2TagSize);
  ReadId3v1Tag(file, record.id3v1, options);
  file.Close();
  return 0;
}

}  // namespace tagwell
