// The Read walk's listing step: one folder's entries sorted into mp3 files and
// subfolders, with the identities of everything visited so that links can
// neither loop nor list a file twice.

#include "listsheet/folder_walk.h"

#include <sys/stat.h>

#include <cerrno>

#include "support/path_bytes.h"
#include "support/paths.h"

namespace tagwell {
namespace {

constexpr std::u16string_view kNotUtf8 = u"the name is not UTF-8: each \\xHH in it stands for a byte";

}  // namespace

FolderWalk::FolderWalk(const std::u16string& root) {
  struct stat st {};
  if (::stat(ToNativePath(root).c_str(), &st) == 0) folders_.insert({st.st_dev, st.st_ino});
}

bool FolderWalk::List(const std::u16string& folder, bool subfolders, std::vector<WalkFile>& files,
                      std::vector<std::u16string>& folders) {
  files.clear();
  folders.clear();
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) {
    const int error = errno;
    notes_.push_back({folder, u"the folder cannot be read: " + SystemErrorText(error), true});
    errno = error;
    return false;
  }
  // The folder's bytes are converted once; each entry's path is built in the
  // same buffers.
  const std::string nativeFolder = ToNativePath(folder);
  std::string native;
  std::u16string path;
  for (FolderEntry& entry : entries) {
    path.assign(folder).append(entry.name);
    native.assign(nativeFolder);
    AppendNativePath(native, entry.name);
    if (entry.isFolder) {
      if (!subfolders) continue;
      // A link to a folder is followed only to a real folder no listing took:
      // never back up into the folders being walked, never twice.
      struct stat st {};
      if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (!folders_.insert({st.st_dev, st.st_ino}).second) continue;
      if (HoldsRawBytes(entry.name)) notes_.push_back({path + u"/", std::u16string(kNotUtf8), false});
      folders.push_back(std::move(entry.name));
    } else if (IsMp3Name(entry.name)) {
      WalkFile file;
      if (!ReadFileEntryFacts(native, file.facts)) {
        // Opening a FIFO or a device could wait for ever; a vanished file or
        // a link to nowhere has nothing to read.
        notes_.push_back({path, u"left out: " + EntryFactsProblem(errno), true});
        continue;
      }
      if (!files_.insert({file.facts.device, file.facts.inode}).second) continue;  // listed under another path
      if (HoldsRawBytes(entry.name)) notes_.push_back({path, std::u16string(kNotUtf8), false});
      file.name = std::move(entry.name);
      file.nativeName.assign(native, nativeFolder.size());
      files.push_back(std::move(file));
    }
  }
  return true;
}

ListedFolder& ListFolderInto(FolderWalk& walk, const std::u16string& folder, bool subfolders,
                             std::vector<ListedFolder>& tree, std::vector<std::u16string>& folders) {
  ListedFolder& listed = tree.emplace_back();
  listed.path = folder;
  listed.nativePath = ToNativePath(folder);
  if (!walk.List(folder, subfolders, listed.files, folders)) listed.error = errno;
  listed.notesEnd = walk.Notes().size();
  return listed;
}

namespace {

void ListInto(FolderWalk& walk, const std::u16string& folder, bool subfolders, std::vector<ListedFolder>& tree) {
  std::vector<std::u16string> folders;
  ListFolderInto(walk, folder, subfolders, tree, folders);
  for (const std::u16string& sub : folders) ListInto(walk, folder + sub + u"/", subfolders, tree);
}

}  // namespace

std::vector<ListedFolder> ListTree(FolderWalk& walk, const std::u16string& root, bool subfolders) {
  std::vector<ListedFolder> tree;
  ListInto(walk, root, subfolders, tree);
  return tree;
}

}  // namespace tagwell
