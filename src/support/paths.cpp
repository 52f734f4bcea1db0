// POSIX implementations of the path and folder primitives.

#include "support/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unicode/utf16.h>

#include <algorithm>

#include "support/atomic_file.h"
#include "support/icu.h"
#include "support/path_bytes.h"
#include "support/text.h"

namespace tagwell {
namespace {

std::string Native(std::u16string_view path) { return ToNativePath(path); }

bool StatPath(std::u16string_view path, struct stat& st) {
  const std::string p = Native(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

// Copies the bytes of an open file to another, in large steps.
bool CopyData(int in, int out) {
  for (;;) {
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;  // fall back to read/write
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

std::u16string PathFileName(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string PathFolder(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(0, slash + 1));
}

bool PathFull(std::u16string& path) {
  if (path.empty()) return false;
  std::u16string full = path;
  if (full[0] != u'/') {
    const std::u16string cwd = CurrentFolderGet();
    if (cwd.empty()) return false;
    full = cwd + u"/" + full;
  }
  std::vector<std::u16string_view> parts;
  std::u16string_view rest(full);
  while (!rest.empty()) {
    const size_t slash = rest.find(u'/');
    const std::u16string_view part = rest.substr(0, slash);
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::u16string result;
  for (const auto& p : parts) {
    result += u'/';
    result += p;
  }
  if (result.empty()) result.assign(1, u'/');
  // A trailing separator names a folder: keep it.
  if (full.size() > 1 && full.back() == u'/' && result != u"/") result += u'/';
  path = std::move(result);
  return true;
}

std::u16string PathLong(std::u16string_view path) {
  return PathExists(path) ? std::u16string(path) : std::u16string();
}

std::u16string PathShort(std::u16string_view) { return {}; }

std::u16string CurrentFolderGet() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
  return FromNativePath(buffer);
}

bool CurrentFolderSet(std::u16string_view path) { return ::chdir(Native(path).c_str()) == 0; }

std::u16string TempFolderGet() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp && *tmp) ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return FromNativePath(folder);
}

bool PathExists(std::u16string_view path) {
  struct stat st;
  return StatPath(path, st);
}

int32_t PathClassify(std::u16string_view path) {
  struct stat st;
  if (!StatPath(path, st)) return 1;
  if (S_ISDIR(st.st_mode)) return 2;
  if (!S_ISREG(st.st_mode)) return 4;
  if (!(st.st_mode & S_IWUSR)) return 3;
  return 0;
}

bool ParentFolderExists(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  std::u16string_view folder = slash == std::u16string_view::npos ? path : path.substr(0, slash);
  if (slash == 0) folder = u"/";
  struct stat st;
  return StatPath(folder, st) && S_ISDIR(st.st_mode);
}

bool FolderCreate(std::u16string_view path) { return ::mkdir(Native(path).c_str(), 0777) == 0; }

bool FileDelete(std::u16string_view path) { return ::unlink(Native(path).c_str()) == 0; }

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing: a hard link fails on an
  // existing target just the same; then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

bool FileMove(std::u16string_view source, std::u16string_view destination) {
  const std::string from = Native(source), to = Native(destination);
  if (RenameNoReplace(from, to)) return true;
  if (errno != EXDEV) return false;
  // Onto another file system: copy, then delete the source.
  if (!FileCopy(source, destination, true)) return false;
  if (::unlink(from.c_str()) != 0) {
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

bool FileCopy(std::u16string_view source, std::u16string_view destination, bool failIfExists) {
  const std::string from = Native(source), to = Native(destination);
  // O_NONBLOCK: opening a FIFO (or a device) returns at once instead of
  // waiting for a writer; the type is then checked on the open descriptor, so a
  // file swapped for a FIFO after any earlier check is refused just the same.
  // Reads of a regular file do not heed the flag.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st;
  struct stat existing;
  int error = 0;
  if (::fstat(in, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;  // a FIFO, device or socket has no bytes to copy
  } else if (failIfExists && ::lstat(to.c_str(), &existing) == 0) {
    error = EEXIST;  // before copying any data
  }
  // The bytes go to a new file beside the destination, flushed, then renamed
  // onto the destination's name: a failed or interrupted copy never leaves a
  // partial file under that name.
  static unsigned counter = 0;
  const size_t slash = to.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : to.substr(0, slash + 1);
  std::string temp;
  int out = -1;
  for (int attempt = 0; error == 0 && out < 0; ++attempt) {
    temp = folder + ".tagwell-copy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && (errno != EEXIST || attempt == 100)) error = errno;
  }
  if (error == 0) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!CopyData(in, out) || ::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times) != 0) {
      error = errno;
    }
  }
  ::close(in);
  if (error == 0) {
    // A failed replacement has removed the copy already.
    const Existing existing = failIfExists ? Existing::Refuse : Existing::Replace;
    if (AtomicReplace(out, temp, to, Durability::Flush, existing) != ReplaceOutcome::Done) error = errno;
  } else if (out >= 0) {
    ::close(out);
    ::unlink(temp.c_str());
  }
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

bool FolderChainCreate(std::u16string_view path) {
  bool result = true;
  bool testing = true;
  // An absolute path's root needs no creating: start after the first "/".
  size_t from = (!path.empty() && path[0] == u'/') ? 1 : 0;
  for (size_t slash = path.find(u'/', from); slash != std::u16string_view::npos; slash = path.find(u'/', slash + 1)) {
    const std::u16string_view folder = path.substr(0, slash);
    if (folder.empty()) continue;
    if (testing) {
      struct stat st;
      if (StatPath(folder, st)) continue;
      testing = false;
    }
    result = FolderCreate(folder);
    if (!result) break;
  }
  return result;
}

bool EmptyFoldersRemove(std::u16string_view path) {
  bool removed = false;
  size_t end = path.size();
  for (;;) {
    if (end == 0) break;
    const size_t slash = path.rfind(u'/', end - 1);
    if (slash == std::u16string_view::npos || slash == 0) break;  // never the root
    removed = ::rmdir(Native(path.substr(0, slash)).c_str()) == 0;
    if (!removed) break;
    end = slash;
  }
  return removed;
}

std::u16string VolumeRoot(std::u16string_view path) {
  std::u16string full(path);
  if (!PathFull(full)) return {};
  struct stat st;
  // Start at the deepest part of the path that exists.
  while (!StatPath(full, st)) {
    if (full == u"/") return {};
    full = PathFolder(full.back() == u'/' ? full.substr(0, full.size() - 1) : full);
    if (full.size() > 1 && full.back() == u'/') full.pop_back();
  }
  const dev_t device = st.st_dev;
  for (;;) {
    if (full == u"/") return u"/";
    std::u16string parent = PathFolder(full.back() == u'/' ? full.substr(0, full.size() - 1) : full);
    if (parent.size() > 1 && parent.back() == u'/') parent.pop_back();
    struct stat up;
    if (!StatPath(parent, up) || up.st_dev != device) return full.back() == u'/' ? full : full + u"/";
    full = parent;
  }
}

std::u16string SystemErrorText(int error) {
  char buffer[1024];
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  if (text == nullptr) return {};
  const std::string s(text);
  if (s.rfind("Unknown error", 0) == 0) return {};
  return FromUtf8(s);
}

namespace {

// The code point at `i` of a UTF-16 text, advancing `i`; a lone surrogate
// stands for itself.
UChar32 NextCodePoint(std::u16string_view text, size_t& i) {
  UChar32 c = text[i++];
  if (U16_IS_LEAD(c) && i < text.size() && U16_IS_TRAIL(text[i])) c = U16_GET_SUPPLEMENTARY(c, text[i++]);
  return c;
}

// -1, 0 or 1 as a sorts before, with or after b, code point by code point,
// each first passed through `map`.
template <typename Map>
int CompareCodePoints(std::u16string_view a, std::u16string_view b, Map map) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const UChar32 x = map(NextCodePoint(a, i));
    const UChar32 y = map(NextCodePoint(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

}  // namespace

bool FolderNameLess(std::u16string_view a, std::u16string_view b) {
  // Simple (one to one) case folding: "Straße" and "STRASSE" stay apart, as
  // full folding would need a collation; names that are not UTF-8 take part
  // in their "\xHH" form, which is plain ASCII.
  const auto foldCase = Icu().foldCase;
  const int folded = CompareCodePoints(a, b, [foldCase](UChar32 c) { return foldCase(c, U_FOLD_CASE_DEFAULT); });
  if (folded != 0) return folded < 0;
  return CompareCodePoints(a, b, [](UChar32 c) { return c; }) < 0;
}

bool ListFolder(std::u16string_view folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  const std::string path = Native(folder);
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    bool isFolder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      isFolder = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({FromNativePath(e->d_name), isFolder});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& x, const FolderEntry& y) { return FolderNameLess(x.name, y.name); });
  return true;
}

bool IsMp3Name(std::u16string_view name) { return EndsWithNoCase(name, u".mp3"); }

}  // namespace tagwell
