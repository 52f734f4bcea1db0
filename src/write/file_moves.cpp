// Renames, moves or copies a list row's file to the name typed in its name cell.
// Nothing here ever replaces an existing file: renames fail on an existing
// target, and a copy is written under a temporary name and then renamed.

#include "write/file_moves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "core/addin_state.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {


// The folder picture that a move into a new folder takes along. Matched without
// regard to case, as players and file managers write it in any case.
constexpr std::u16string_view kFolderPicture = u"FOLDER.JPG";

bool HasNul(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }

// Puts the system's text for `error` into the message table's detail slot.
void SetDetail(int error) {
  if (error != 0) State().messages.SetText(status::kSystemError, SystemErrorText(error));
}

// The path with "." and ".." and doubled separators resolved; the path itself when that fails.
std::u16string Normalized(std::u16string path) {
  std::u16string full = path;
  return PathFull(full) ? full : path;
}

// Copies the folder picture of `fromFolder` (if any) into `toFolder`, never
// replacing a file there. Both folders end with "/". The result does not matter.
void CopyFolderPicture(const std::u16string& fromFolder, const std::u16string& toFolder) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(fromFolder, entries)) return;
  const FolderEntry* picture = nullptr;
  for (const FolderEntry& entry : entries) {
    if (entry.isFolder || !EqualsNoCase(entry.name, kFolderPicture)) continue;
    if (picture == nullptr || entry.name == kFolderPicture) picture = &entry;
  }
  if (picture != nullptr) FileCopy(fromFolder + picture->name, toFolder + picture->name, true);
}

// Copies all bytes from one descriptor to another: 0 or the error number.
int CopyBytes(int in, int out) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const int64_t n = ReadFully(in, buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (!WriteFully(out, buffer.data(), static_cast<size_t>(n))) return errno;
    if (static_cast<size_t>(n) < buffer.size()) return 0;
  }
}

// Copies `source` to `target`, which must not exist, with the source's
// permissions plus owner write and its last-access and last-write times. The
// bytes go to a temporary file in the target's folder that is renamed to
// `target` without replacing, so a failed or interrupted copy never leaves a
// partial file under the target's name. 0 or the error number.
int CopyToNewFile(const std::u16string& source, const std::u16string& target) {
  FileHandle in;
  if (!in.Open(source, FileAccess::Read)) return errno;
  struct stat st;
  if (::fstat(in.fd(), &st) != 0) return errno;
  const std::string to = ToUtf8(target);
  struct stat existing;
  if (::lstat(to.c_str(), &existing) == 0) return EEXIST;  // fail early, before copying the data

  static unsigned counter = 0;
  const std::string folder = ToUtf8(PathFolder(target));
  FileHandle out;
  std::string temp;
  for (int attempt = 0;; ++attempt) {
    temp = folder + ".tagwell-copy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    if (out.OpenUtf8(temp, FileAccess::CreateNew)) break;
    if (errno != EEXIST || attempt == 100) return errno;
  }

  int error = CopyBytes(in.fd(), out.fd());
  if (error == 0 && ::fchmod(out.fd(), (st.st_mode & 0777) | S_IWUSR) != 0) error = errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (error == 0 && ::futimens(out.fd(), times) != 0) error = errno;
  if (error == 0 && ::fsync(out.fd()) != 0) error = errno;
  out.Close();
  in.Close();
  if (error == 0 && !RenameNoReplace(temp, to)) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace

void NewFileName(FileScanRecord& record, StatusCode& status) {
  if (IsError(status)) return;
  const std::u16string path = TrimBlanks(record.fullPath);
  if (HasNul(path)) {
    status = status::kInvalidFileName;
  } else if (path.size() <= 3) {
    status = status::kFileNotFound;
  } else {
    switch (PathClassify(path)) {
      case 1: status = status::kFileNotFound; break;
      case 2: status = status::kFolderAsFileName; break;
      case 3:
        status = status::kReadOnlyFile;
        record.fullPath = path;  // a read-only file may still be copied elsewhere
        break;
      default: record.fullPath = path; break;
    }
  }
  if (IsError(status) && status != status::kReadOnlyFile) return;

  std::u16string name = TrimBlanks(record.newName);
  if (!name.empty()) {
    if (HasNul(name)) {
      // A NUL would cut the name short on its way to the system.
      status = status::kInvalidFileName;
      record.newName.clear();
      return;
    }
    if (name.size() < 5 || !IsMp3Name(name)) name += u".mp3";
    if (name != PathFileName(record.fullPath)) {
      record.newName = std::move(name);
      if (status == status::kReadOnlyFile) status = status::kOk;  // MoveOrCopyFile decides
      return;
    }
  }
  record.newName.clear();
}

void MoveOrCopyFile(FileScanRecord& record, StatusCode& status) {
  if (IsError(status) || record.newName.empty()) return;
  const std::u16string source = record.fullPath;
  const std::u16string& name = record.newName;
  const auto fail = [&status](int error) {
    SetDetail(error);
    if (!IsError(status)) status = status::kMoveFailed;
  };

  if (HasNul(source) || HasNul(name)) {
    status = status::kInvalidFileName;
    return;
  }
  if (source.empty() || source[0] != u'/') {
    status = status::kFileNotFound;
    return;
  }
  const std::u16string sourceRoot = VolumeRoot(source);
  if (sourceRoot.empty()) return fail(errno != 0 ? errno : ENOENT);

  // A name without "/" renames within the folder; a relative path moves below
  // it; an absolute path moves, or copies when it lies on another file system.
  const bool plainRename = name.find(u'/') == std::u16string::npos;
  std::u16string target = name[0] == u'/' ? name : PathFolder(source) + name;
  bool copy = false;
  if (!plainRename) {
    if (!PathFull(target)) return fail(errno != 0 ? errno : EINVAL);
    const std::u16string targetRoot = VolumeRoot(target);
    if (targetRoot.empty()) return fail(errno != 0 ? errno : ENOENT);
    copy = targetRoot != sourceRoot;
  }
  if (Normalized(target) == Normalized(source)) return;  // the name is the file's own

  if (!copy && PathClassify(source) == 3) {
    status = status::kReadOnlyFile;
    return;
  }
  if (!plainRename && !ParentFolderExists(target)) {
    if (!FolderChainCreate(target)) return fail(errno);
    CopyFolderPicture(PathFolder(source), PathFolder(target));
  }

  if (!copy) {
    if (RenameNoReplace(ToUtf8(source), ToUtf8(target))) {
      if (!plainRename) EmptyFoldersRemove(source);
      const std::u16string moved = PathLong(target);
      record.fullPath = moved.empty() ? target : moved;
      return;
    }
    // Two mount points of one device, or a file system that spans devices:
    // the rename cannot cross them, so the file is copied like any other target
    // on another file system.
    if (errno != EXDEV) return fail(errno);
  }

  const int error = CopyToNewFile(source, target);
  if (error != 0) return fail(error);
  const std::u16string copied = PathLong(target);
  record.fullPath = copied.empty() ? target : copied;
}

}  // namespace tagwell
