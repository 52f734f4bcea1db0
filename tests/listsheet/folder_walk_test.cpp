// The Read walk's listings on scratch trees: links to folders that loop or meet
// again, files reached by two paths, entries that are not regular files, and
// names that are not UTF-8.

#include "listsheet/folder_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/id3_builder.h"
#include "support/path_bytes.h"
#include "support/text.h"

namespace tagwell {
namespace {

namespace fs = std::filesystem;

// One step of building a tree below the scratch folder: "dir a", "file a/x.mp3",
// "link a/l -> TARGET" (relative to the link's folder), "hard a/y.mp3 -> a/x.mp3",
// "fifo a/p.mp3". The walk starts at "tree/"; "outside/" is beside it.
struct Step {
  // Build reads target only for "link" and "hard" steps, so "dir", "file" and "fifo" steps leave
  // it empty.
  Step(std::string kind, std::string path, std::string target = {})
      : kind(std::move(kind)), path(std::move(path)), target(std::move(target)) {}
  // Build matches kind as a plain string, and a step whose kind it does not know is skipped
  // without any error.
  std::string kind, path, target;
};

struct Listed {
  std::string path;  // relative to the walk's root, as bytes
  // fs::canonical resolves every symlink on the path, so a file listed through a linked folder
  // gets the same key as through its real folder; the loop tests count on this key.
  std::string real;  // the file's real path, absolute
  uint64_t size = 0;
};

struct WalkResult {
  std::vector<Listed> files;
  std::vector<WalkNote> notes;
};

// Walks the tree as Read does: a folder's files, then each subfolder in turn.
void WalkAll(FolderWalk& walk, const std::u16string& folder, const std::string& root, WalkResult& result) {
  // List fills the files and subfolders of this one folder only; WalkAll supplies the recursion.
  std::vector<WalkFile> files;
  std::vector<std::u16string> folders;
  walk.List(folder, true, files, folders);
  for (const WalkFile& file : files) {
    // Every folder string ends in "/", so plain concatenation makes the file path; ToNativePath
    // turns it back into the bytes on disk, which keeps names that are not UTF-8 openable.
    const std::string path = ToNativePath(folder + file.name);
    // substr(root.size()) expects every listed path to start with the root. canonical throws if
    // the file has gone, which would fail the test.
    result.files.push_back({path.substr(root.size()), fs::canonical(path).string(), file.facts.size});
  }
  // Appending "/" keeps the trailing-slash rule that the path concatenation above depends on.
  for (const std::u16string& sub : folders) WalkAll(walk, folder + sub + u"/", root, result);
}

class FolderWalkTest : public ::testing::Test {
 protected:
  void Build(const std::vector<Step>& steps) {
    // The tree folder is always made, so a case whose steps add nothing to it still walks an empty
    // root.
    fs::create_directories(base() + "tree");
    for (const Step& s : steps) {
      const fs::path path = base() + s.path;
      if (s.kind == "dir") {
        fs::create_directories(path);
      } else if (s.kind == "file") {
        // Each file holds 100 bytes plus its step path's length, so "tree/" plus a name of n bytes
        // gives 105 + n bytes.
        std::ofstream(path, std::ios::binary) << std::string(100 + s.path.size(), 'x');
      } else if (s.kind == "link") {
        // The symlink stores its target as written, relative to the link's own folder; "hard"
        // targets below are relative to base() instead.
        fs::create_symlink(s.target, path);
      } else if (s.kind == "hard") {
        fs::create_hard_link(base() + s.target, path);
      } else if (s.kind == "fifo") {
        // A failed ASSERT here returns only from Build; the calling test keeps running on a
        // partial tree.
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      }
    }
  }
  WalkResult Walk() {
    const std::u16string start = FromNativePath(root());
    FolderWalk walk(start);
    WalkResult result;
    WalkAll(walk, start, root(), result);
    // Notes are read once the whole walk has finished, so they include those from every folder.
    result.notes = walk.Notes();
    return result;
  }
  // The canonical form makes base() match the fs::canonical strings in Listed, even when the
  // scratch folder sits under a linked path.
  std::string base() const { return fs::canonical(folder_.path()).string() + "/"; }
  std::string root() const { return base() + "tree/"; }

  test::TempFolder folder_;
};

TEST_F(FolderWalkTest, LinksToFoldersNeitherLoopNorListAFileTwice) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> realFiles;  // each listed exactly once
  } cases[] = {
      {"one loop: a link back to the root",
       {{"dir", "tree/a"}, {"file", "tree/a/x.mp3"}, {"link", "tree/a/up", ".."}},
       {"tree/a/x.mp3"}},
      {"a link to its own folder",
       {{"dir", "tree/a"}, {"file", "tree/a/x.mp3"}, {"link", "tree/a/self", "."}},
       {"tree/a/x.mp3"}},
      {"two loops that cross",
       {{"dir", "tree/a"}, {"dir", "tree/b"}, {"file", "tree/a/x.mp3"}, {"file", "tree/b/y.mp3"},
        {"link", "tree/a/to-b", "../b"}, {"link", "tree/b/to-a", "../a"}},
       {"tree/a/x.mp3", "tree/b/y.mp3"}},
      {"two loops in one folder",
       {{"dir", "tree/a/b"}, {"file", "tree/a/b/x.mp3"}, {"link", "tree/a/b/up1", ".."},
        {"link", "tree/a/b/up2", "../.."}},
       {"tree/a/b/x.mp3"}},
      {"a folder reached by its path and by a link",
       {{"dir", "tree/real"}, {"file", "tree/real/x.mp3"}, {"file", "tree/real/z.mp3"}, {"dir", "tree/other"},
        {"link", "tree/other/alias", "../real"}},
       {"tree/real/x.mp3", "tree/real/z.mp3"}},
      {"a link to a folder outside the tree is followed, once",
       {{"dir", "tree/in"}, {"dir", "outside"}, {"file", "outside/o.mp3"}, {"link", "tree/in/out", "../../outside"},
        {"link", "tree/again", "../outside"}},
       {"outside/o.mp3"}},
      {"a file reached by a link and a hard link",
       {{"dir", "tree/a"}, {"file", "tree/a/x.mp3"}, {"link", "tree/a/y.mp3", "x.mp3"},
        {"hard", "tree/a/z.mp3", "tree/a/x.mp3"}},
       {"tree/a/x.mp3"}},
      {"a folder link that loops through another link",
       {{"dir", "tree/a/b/c"}, {"file", "tree/a/b/c/x.mp3"}, {"link", "tree/a/b/c/loop", "../../../a"},
        {"link", "tree/jump", "a/b"}},
       {"tree/a/b/c/x.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the scratch folder between cases also removes "outside/", which some cases build
    // next to the tree.
    for (const auto& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry.path());
    Build(c.steps);
    const WalkResult result = Walk();
    std::map<std::string, int> got, want;
    // Counting per real path turns a file listed twice into a count of 2, which then fails against
    // the wanted count of 1.
    for (const Listed& file : result.files) ++got[file.real];
    for (const std::string& real : c.realFiles) want[base() + real] = 1;
    EXPECT_EQ(got, want);
    // Loops, repeat folders and repeat files are left out with no note at all.
    EXPECT_TRUE(result.notes.empty());
  }
}

TEST_F(FolderWalkTest, EntriesThatAreNotRegularFilesAreLeftOutWithANote) {
  Build({{"file", "tree/good.mp3"}, {"fifo", "tree/x.mp3"}, {"link", "tree/dangling.mp3", "nowhere.mp3"},
         {"dir", "tree/folder.mp3"}, {"file", "tree/folder.mp3/inside.mp3"}, {"file", "tree/notes.txt"}});
  const WalkResult result = Walk();
  std::vector<std::string> listed;
  for (const Listed& file : result.files) listed.push_back(file.path);
  std::sort(listed.begin(), listed.end());
  // folder.mp3 is a folder, so it is walked into even though its name ends in .mp3. notes.txt is
  // left out and leaves no note.
  EXPECT_EQ(listed, (std::vector<std::string>{"folder.mp3/inside.mp3", "good.mp3"}));
  std::map<std::string, std::u16string> notes;
  for (const WalkNote& note : result.notes) {
    EXPECT_TRUE(note.skipped);
    notes[ToNativePath(note.path).substr(root().size())] = note.text;
  }
  // The dangling link's note carries the system's error text; the fifo gets the fixed text. Only
  // these two entries are noted.
  EXPECT_EQ(notes, (std::map<std::string, std::u16string>{{"dangling.mp3", u"left out: No such file or directory"},
                                                          {"x.mp3", u"left out: not a regular file"}}));
}

TEST_F(FolderWalkTest, NamesThatAreNotUtf8AreListedWithTheirFactsAndNoted) {
  // Both the folder and the file in latin contain bytes that are not valid UTF-8, while utf8 is a
  // valid name.
  const std::string latin = "caf\xE9/chanson \xE0 boire.mp3", utf8 = "caf\xC3\xA9.mp3";
  Build({{"dir", "tree/caf\xE9"}, {"file", "tree/" + latin}, {"file", "tree/" + utf8}});
  const WalkResult result = Walk();
  std::map<std::string, uint64_t> sizes;
  for (const Listed& file : result.files) sizes[file.path] = file.size;
  // The size the file has (the builder writes 100 bytes more than its path's length).
  EXPECT_EQ(sizes, (std::map<std::string, uint64_t>{{latin, 105 + latin.size()}, {utf8, 105 + utf8.size()}}));
  std::vector<std::u16string> noted;
  for (const WalkNote& note : result.notes) {
    // skipped is false: an undecodable name is still listed, and the note only reports it.
    EXPECT_FALSE(note.skipped);
    noted.push_back(note.path.substr(FromNativePath(root()).size()));
  }
  // In the UTF-16 path the raw byte appears as the text "\xE9". The folder's note keeps its
  // trailing slash.
  EXPECT_EQ(noted, (std::vector<std::u16string>{u"caf\\xE9/", u"caf\\xE9/chanson \\xE0 boire.mp3"}));

  // A listed tree carries each folder's and file's bytes, from which the files
  // are opened: they are the bytes on disk.
  const std::u16string start = FromNativePath(root());
  // A separate FolderWalk is used for ListTree, apart from the one that Walk used.
  FolderWalk walk(start);
  std::vector<std::string> opened;
  for (const ListedFolder& folder : ListTree(walk, start, true)) {
    // nativePath must equal the conversion of the UTF-16 path, so the escaped form converts back
    // to the original bytes.
    EXPECT_EQ(folder.nativePath, ToNativePath(folder.path));
    for (const WalkFile& file : folder.files) {
      const std::string path = folder.nativePath + file.nativeName;
      // The open succeeds only if nativePath plus nativeName are exactly the bytes on disk.
      if (std::ifstream(path, std::ios::binary)) opened.push_back(path.substr(root().size()));
    }
  }
  std::sort(opened.begin(), opened.end());
  // After sorting, the utf8 name comes first: both begin "caf", and then its 0xC3 byte sorts below
  // latin's 0xE9.
  EXPECT_EQ(opened, (std::vector<std::string>{utf8, latin}));
}

}  // namespace
}  // namespace tagwell
