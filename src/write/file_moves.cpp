// Renames, moves or copies a list row's file to the name typed in its name cell.
// Nothing here ever replaces an existing file: renames fail on an existing
// target, and a copy is written under a temporary name and then renamed.

#include "write/file_moves.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {


// The folder picture that a move into a new folder takes along. Matched without
// regard to case, as players and file managers write it in any case.
constexpr std::u16string_view kFolderPicture = u"FOLDER.JPG";

bool HasNul(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }

// Puts the system's text for `error` into the result's detail.
void SetDetail(StatusDetail& result, int error) {
  if (error != 0) result.detail = SystemErrorText(error);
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
// Copies `source` to `target`, which must not exist, with the source's
// permissions plus owner write ("normal attributes") and its last-access and
// last-write times. 0 or the error number.
int CopyToNewFile(const std::u16string& source, const std::u16string& target) {
  if (!FileCopy(source, target, true)) return errno;
  const std::string to = ToNativePath(target);
  struct stat st;
  if (::stat(to.c_str(), &st) != 0 || ::chmod(to.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return errno;
  return 0;
}

}  // namespace

void NewFileName(FileScanRecord& record, StatusDetail& result) {
  StatusCode& status = result.status;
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
      case 4:
        // A FIFO, device or socket: opening it to read or copy could wait for ever.
        status = status::kOpenReadFailed;
        result.detail = u"not a regular file";
        break;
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
    // Its one form: "\xe9" typed in lower case, or escapes of bytes that make
    // UTF-8, name the file as Read would show it.
    name = FromNativePath(ToNativePath(name));
    if (name != PathFileName(record.fullPath)) {
      record.newName = std::move(name);
      if (status == status::kReadOnlyFile) status = status::kOk;  // MoveOrCopyFile decides
      return;
    }
  }
  record.newName.clear();
}

void MoveOrCopyFile(FileScanRecord& record, StatusDetail& result) {
  StatusCode& status = result.status;
  if (IsError(status) || record.newName.empty()) return;
  const std::u16string source = record.fullPath;
  const std::u16string& name = record.newName;
  const auto fail = [&status, &result](int error) {
    SetDetail(result, error);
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
  if (ToNativePath(Normalized(target)) == ToNativePath(Normalized(source))) return;  // the name is the file's own

  if (!copy && PathClassify(source) == 3) {
    status = status::kReadOnlyFile;
    return;
  }
  if (!plainRename && !ParentFolderExists(target)) {
    if (!FolderChainCreate(target)) return fail(errno);
    CopyFolderPicture(PathFolder(source), PathFolder(target));
  }

  if (!copy) {
    if (RenameNoReplace(ToNativePath(source), ToNativePath(target))) {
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
