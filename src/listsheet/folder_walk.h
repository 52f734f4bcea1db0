// The folders and files a Read visits. Symbolic links are followed, but each
// real folder and each real file (device and inode) is visited once, under the
// first path that reaches it; an entry that is not a regular file is left out.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "listsheet/file_scan.h"

namespace tagwell {

// An mp3 file of a folder listing, with the directory facts read for it.
struct WalkFile {
  std::u16string name;
  std::string nativeName;  // the name's bytes in the file system (ToNativePath)
  FileEntryFacts facts;
};

// Something a listing reports: a file left out (and why), or a name that is
// not UTF-8 and is listed in its "\xHH" form.
struct WalkNote {
  std::u16string path;
  std::u16string text;
  bool skipped = false;
};

// One folder of a whole walk listed ahead (ListTree).
struct ListedFolder {
  std::u16string path;          // ending with "/"
  std::string nativePath;       // the path's bytes in the file system (ToNativePath)
  std::vector<WalkFile> files;  // as FolderWalk::List gave them
  int error = 0;                // errno when the folder could not be read, else 0
  size_t notesEnd = 0;          // how many notes the walk held once this folder was listed
};

class FolderWalk;

// Lists `folder` with `walk` into a new last entry of `tree` (its error and
// notesEnd set) and puts the subfolders the walk takes from it into `folders`.
// The entry's reference holds until `tree` grows again.
ListedFolder& ListFolderInto(FolderWalk& walk, const std::u16string& folder, bool subfolders,
                             std::vector<ListedFolder>& tree, std::vector<std::u16string>& folders);

// Lists `root` and, with `subfolders`, every folder the walk takes below it,
// in walk order: a folder, then the walk of each of its subfolders in turn.
// A folder's notesEnd tells which of the walk's notes a walk stopped in that
// folder would have made.
std::vector<ListedFolder> ListTree(FolderWalk& walk, const std::u16string& root, bool subfolders);

class FolderWalk {
 public:
  // `root` (ending with "/") is the first folder walked: it counts as visited.
  explicit FolderWalk(const std::u16string& root);

  // The entries of `folder` (ending with "/"), sorted by name (ListFolder):
  // the files named *.mp3 that are regular files and were not listed before,
  // and (with `subfolders`) the subfolders whose real folder no earlier
  // listing took. A subfolder returned here is taken: a link that reaches it
  // again, from inside itself or from anywhere else, is not followed. Returns
  // false, with errno saying why, when the folder cannot be read.
  bool List(const std::u16string& folder, bool subfolders, std::vector<WalkFile>& files,
            std::vector<std::u16string>& folders);

  const std::vector<WalkNote>& Notes() const { return notes_; }

 private:
  using Identity = std::pair<uint64_t, uint64_t>;  // device, inode
  std::set<Identity> folders_;
  std::set<Identity> files_;
  std::vector<WalkNote> notes_;
};

}  // namespace tagwell
