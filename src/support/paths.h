// Path and folder primitives in their POSIX form: "/" separates components, a
// path is absolute when it starts with "/", the volume root is the mount point.
// Each is thin: one system call or a loop of them, failure as false / "" / -1.
// Paths reach the system through ToNativePath and come back through FromNativePath.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagwell {

// The text after the last "/"; the whole path when it has none.
std::u16string PathFileName(std::u16string_view path);
// The text up to and including the last "/"; the whole path when it has none.
std::u16string PathFolder(std::u16string_view path);

// Makes `path` absolute and removes "." and ".." components and doubled
// separators (lexically; the path need not exist). False leaves it unchanged.
bool PathFull(std::u16string& path);
// The path of an existing file or folder ("" when it does not exist). Linux
// names are their long names.
std::u16string PathLong(std::u16string_view path);
// There are no short (8.3) names on Linux: always "".
std::u16string PathShort(std::u16string_view path);
// The process's current folder, or "".
std::u16string CurrentFolderGet();
bool CurrentFolderSet(std::u16string_view path);
// $TMPDIR (or /tmp) with a final "/", only when it exists; else "".
std::u16string TempFolderGet();

bool PathExists(std::u16string_view path);
// 1 missing, 2 folder, 3 read-only file (the owner lacks write permission),
// 4 neither a folder nor a regular file (a FIFO, device or socket), 0 a
// writable regular file. Symbolic links are followed.
int32_t PathClassify(std::u16string_view path);
// Whether a file name or path ends in ".mp3" (any letter case).
bool IsMp3Name(std::u16string_view name);

// Whether the folder part of `path` (before its last "/") exists.
bool ParentFolderExists(std::u16string_view path);

bool FolderCreate(std::u16string_view path);
bool FileDelete(std::u16string_view path);
// Renames within one file system, failing when the destination exists
// (renameat2 RENAME_NOREPLACE, or link + unlink where the file system lacks it).
bool RenameNoReplace(const std::string& from, const std::string& to);
// Renames; fails when the destination exists. Onto another file system the
// file is copied (data, permissions and times) and the source deleted.
bool FileMove(std::u16string_view source, std::u16string_view destination);
// Copies data, permissions and times through a flushed temporary file beside
// the destination (never a partial file under its name); with failIfExists an
// existing destination fails, otherwise it is replaced. A source that is not a
// regular file fails (EISDIR, EINVAL) without waiting, also a FIFO.
bool FileCopy(std::u16string_view source, std::u16string_view destination, bool failIfExists);

// Creates every missing folder on the way to the last component (which is not created).
bool FolderChainCreate(std::u16string_view path);
// Removes the folder holding `path` and its ancestors while they are empty;
// whether the last removal tried succeeded.
bool EmptyFoldersRemove(std::u16string_view path);

// The mount point of the file system holding `path` (with a final "/"), or "".
std::u16string VolumeRoot(std::u16string_view path);

// The text of a system error number (strerror), "" when the system has none.
std::u16string SystemErrorText(int error);

struct FolderEntry {
  std::u16string name;
  bool isFolder = false;
};
// The entries of a folder, without "." and "..", sorted by name as
// FolderNameLess orders them (readdir's own order is arbitrary); false when the
// folder cannot be read.
bool ListFolder(std::u16string_view folder, std::vector<FolderEntry>& entries);

// The order of names in a folder listing: by the names' text with letter case
// folded ("a.mp3" and "A.mp3" before "b.mp3"), then by the exact text (code
// points), so that two names never compare equal unless they are the same.
bool FolderNameLess(std::u16string_view a, std::u16string_view b);

}  // namespace tagwell
