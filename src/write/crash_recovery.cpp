// Recovery of interrupted writes: the folder is listed once, each leftover is
// opened and locked exclusively (a running writer holds its files locked, so they
// are skipped) and put right with renames that never replace a file.

#include "write/crash_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "support/files.h"
#include "support/paths.h"
#include "support/status.h"
#include "support/text.h"
#include "write/operation_log.h"

namespace tagwell {
namespace {

constexpr std::string_view kTempExtension = "KZR";
constexpr std::string_view kBackupExtension = "OLD";
constexpr std::string_view kCopyPrefix = ".tagwell-copy-";
constexpr std::string_view kCopySuffix = ".part";

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool StartsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

// True for `stem` + "mp3" in any letter case (`stem` ends with the dot).
bool IsMp3Of(std::string_view name, std::string_view stem) {
  if (name.size() != stem.size() + 3 || !StartsWith(name, stem)) return false;
  const std::string_view ext = name.substr(stem.size());
  return (ext[0] | 0x20) == 'm' && (ext[1] | 0x20) == 'p' && ext[2] == '3';
}

// A leftover opened and locked exclusively, so that no writer takes it while the
// recovery acts on it. Not valid when it is not a regular file (a FIFO of that
// name is not opened for long: O_NONBLOCK) or a running writer holds it locked.
class LockedFile {
 public:
  explicit LockedFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  bool Valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // True while `path` still names the file that was locked.
  bool NamedBy(const std::string& path) const {
    struct stat mine {}, named {};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
  }

 private:
  int fd_ = -1;
};

// Where a file's audio lies: after its ID3v2 tag (with an ID3v2.4 footer) and
// before a final 128-byte ID3v1 trailer. False when the file cannot be read or
// its tag claims more than the file holds.
bool AudioRange(int fd, int64_t& start, int64_t& end) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const int64_t size = st.st_size;
  uint8_t header[10] = {};
  const int64_t got = ReadFully(fd, header, sizeof header, 0);
  if (got < 0) return false;
  start = 0;
  if (got == 10 && std::memcmp(header, "ID3", 3) == 0) {
    start = 10 + ((int64_t{header[6]} & 0x7F) << 21 | (int64_t{header[7]} & 0x7F) << 14 |
                  (int64_t{header[8]} & 0x7F) << 7 | (int64_t{header[9]} & 0x7F));
    if (header[3] == 4 && (header[5] & 0x10) != 0) start += 10;
  }
  if (start > size) return false;
  end = size;
  uint8_t tag[3] = {};
  if (size - 128 >= start && ReadFully(fd, tag, sizeof tag, size - 128) == 3 && std::memcmp(tag, "TAG", 3) == 0) {
    end -= 128;
  }
  return true;
}

// True when both files hold the same audio bytes: a rewrite copies the audio
// unchanged and changes only the tags around it, so a rewritten file that was cut
// short, or is not the rewrite of the backup at all, differs.
bool SameAudio(int a, int b) {
  int64_t aStart = 0, aEnd = 0, bStart = 0, bEnd = 0;
  if (!AudioRange(a, aStart, aEnd) || !AudioRange(b, bStart, bEnd) || aEnd - aStart != bEnd - bStart) return false;
  std::vector<uint8_t> x(1 << 20), y(1 << 20);
  for (int64_t done = 0; done < aEnd - aStart;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(x.size()), aEnd - aStart - done));
    if (ReadFully(a, x.data(), n, aStart + done) != static_cast<int64_t>(n) ||
        ReadFully(b, y.data(), n, bStart + done) != static_cast<int64_t>(n) ||
        std::memcmp(x.data(), y.data(), n) != 0) {
      return false;
    }
    done += static_cast<int64_t>(n);
  }
  return true;
}

// Logs a step and says it on stderr.
void Report(const MessageTable& messages, const std::string& text) {
  LogLine(messages, status::kWarning, FromUtf8(text));
  std::fprintf(stderr, "tagwell: %s\n", text.c_str());
}

// A rewritten file and its backup without the MP3 name: one of them takes `target`.
void RestorePair(const MessageTable& messages, const std::string& temp, const std::string& backup, const std::string& target,
                 std::vector<RecoveryStep>& steps) {
  LockedFile newFile(temp), oldFile(backup);
  if (!newFile.Valid() || !oldFile.Valid()) return;
  const bool whole = SameAudio(newFile.fd(), oldFile.fd());
  const std::string& keep = whole ? temp : backup;
  const std::string& drop = whole ? backup : temp;
  if (!RenameNoReplace(keep, target)) return;
  const LockedFile& dropped = whole ? oldFile : newFile;
  const bool removed = dropped.NamedBy(drop) && ::unlink(drop.c_str()) == 0;
  steps.push_back({whole ? RecoveryKind::RestoredNew : RecoveryKind::RestoredOld, target, keep});
  std::string text = "interrupted write recovered: " + target;
  text += whole ? " restored from its complete rewritten file " : " restored from its backup ";
  text += keep + (whole ? "; the backup " : "; the incomplete rewritten file ") + drop +
          (removed ? " was removed" : " could not be removed");
  Report(messages, text);
}

// A temporary rewrite file beside its whole MP3 file `mp3`.
void RemoveTemp(const MessageTable& messages, const std::string& temp, const std::string& mp3, std::vector<RecoveryStep>& steps) {
  LockedFile file(temp);
  if (!file.Valid() || !file.NamedBy(temp) || ::unlink(temp.c_str()) != 0) return;
  steps.push_back({RecoveryKind::RemovedTemp, mp3, temp});
  Report(messages, "interrupted write recovered: leftover temporary file " + temp + " beside " + mp3 + " removed");
}

// True when the process that made a partial copy named `name` may still run.
bool CopierRuns(std::string_view name) {
  const std::string_view rest = name.substr(kCopyPrefix.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return true;  // not our name: leave it
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return true;
    pid = pid * 10 + (c - '0');
  }
  // Copies run on this process's command thread, never while a folder is recovered.
  if (pid == ::getpid()) return false;
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

void RemoveCopyPart(const MessageTable& messages, const std::string& path, std::string_view name, std::vector<RecoveryStep>& steps) {
  if (CopierRuns(name)) return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::unlink(path.c_str()) != 0) return;
  steps.push_back({RecoveryKind::RemovedCopyPart, path, path});
  Report(messages, "interrupted copy recovered: partial copy " + path + " removed");
}

}  // namespace

std::vector<RecoveryStep> RecoverInterruptedWrites(const MessageTable& messages, const std::string& folderPath,
                                                   const std::vector<std::string>& expected) {
  std::vector<RecoveryStep> steps;
  if (folderPath.empty()) return steps;
  std::string folder = folderPath;
  if (folder.back() != '/') folder += '/';
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const struct dirent* entry = ::readdir(dir)) {
      if (entry->d_type != DT_DIR) names.insert(entry->d_name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : names) {
    if (StartsWith(name, kCopyPrefix) && EndsWith(name, kCopySuffix)) {
      RemoveCopyPart(messages, folder + name, name, steps);
      continue;
    }
    // Side names replace the MP3 file's last three characters (see SideFileName).
    if (name.size() < 5 || !EndsWith(name, kTempExtension) || name[name.size() - 4] != '.') continue;
    const std::string stem = name.substr(0, name.size() - kTempExtension.size());
    std::string mp3;  // an MP3 file of that name that exists, ".mp3" preferred
    for (auto it = names.lower_bound(stem); it != names.end() && StartsWith(*it, stem); ++it) {
      if (IsMp3Of(*it, stem) && (mp3.empty() || EndsWith(*it, ".mp3"))) mp3 = *it;
    }
    std::string missing;  // the name a caller expects and does not find
    for (const std::string& want : expected) {
      if (IsMp3Of(want, stem) && names.count(want) == 0) missing = want;
    }
    if (missing.empty() && mp3.empty()) missing = stem + "mp3";
    const std::string backup = stem + std::string(kBackupExtension);
    if (!missing.empty() && names.count(backup) != 0) {
      RestorePair(messages, folder + name, folder + backup, folder + missing, steps);
    } else if (!mp3.empty()) {
      RemoveTemp(messages, folder + name, folder + mp3, steps);
    }
    // A temporary file alone, without backup or MP3 file, is no trace of an
    // exchange; it stays for the user to judge.
  }
  return steps;
}

}  // namespace tagwell
