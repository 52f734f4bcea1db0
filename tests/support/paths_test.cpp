// Path and folder primitives on a scratch folder.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "common/fifo_deadline.h"
#include "common/scratch_folder.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch folder, made with the name prefix "tagwell-paths" and removed
// afterwards. P turns a path relative to that folder into the UTF-16 text that the path functions
// take.
class PathsTest : public ::testing::Test {
 protected:
  PathsTest() {
    root = test::MakeScratchFolder("tagwell-paths");
  }
  ~PathsTest() override {
    // Owner rights on the scratch folder are added back before remove_all, so that removing it is
    // not stopped by missing rights on the folder itself.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }
  // (root / "") ends in a separator, so P("") is the scratch folder with a trailing "/", and tests
  // append names to it directly, as in P("") + entries[0].name.
  std::u16string P(const std::string& rel) const { return FromUtf8((root / rel).string()); }
  // The unnamed stream writes content and closes at the end of the statement, so the file is
  // complete before the next call; an existing file is truncated.
  void Touch(const std::string& rel, const std::string& content = "x") { std::ofstream(root / rel) << content; }
  fs::path root;
};

// The folder part keeps its trailing "/". A path with no "/" gives the whole path back as its
// folder, and a path that ends in "/" has an empty file name.
TEST(PathStrings, FileNameAndFolder) {
  struct Case {
    std::u16string path, name, folder;
  } cases[] = {
      {u"/music/a/song.mp3", u"song.mp3", u"/music/a/"},
      {u"song.mp3", u"song.mp3", u"song.mp3"},
      {u"/music/", u"", u"/music/"},
      {u"/", u"", u"/"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathFileName(c.path), c.name) << ToUtf8(c.path);
    EXPECT_EQ(PathFolder(c.path), c.folder) << ToUtf8(c.path);
  }
}

// PathFull rewrites its argument in place and returns whether it could. "." and empty segments are
// dropped, ".." drops the segment before it but stops at the root, and a trailing "/" stays.
TEST(PathStrings, FullPathIsLexical) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"/a/./b//c/../d.mp3", u"/a/b/d.mp3"},
      {u"/../x", u"/x"},
      {u"/a/b/", u"/a/b/"},
      {u"/", u"/"},
  };
  // Each case is taken by value because PathFull changes c.in, which is then compared with c.out.
  for (auto c : cases) {
    ASSERT_TRUE(PathFull(c.in));
    EXPECT_EQ(c.in, c.out);
  }
  // A relative path is resolved against the current folder: "x" and ".." cancel, so only "/y.mp3"
  // is appended.
  std::u16string rel = u"x/../y.mp3";
  ASSERT_TRUE(PathFull(rel));
  EXPECT_EQ(rel, CurrentFolderGet() + u"/y.mp3");
  std::u16string empty;
  EXPECT_FALSE(PathFull(empty));
}

// The PathClassify codes expected here are 1 for missing, 2 for a folder whatever its write
// rights, 3 for a read-only file, 0 for a writable file and 4 for a FIFO. A symbolic link to the
// FIFO also gives 4, so the link is followed.
TEST_F(PathsTest, ClassifyExistsAndParents) {
  Touch("file.mp3");
  Touch("ro.mp3");
  fs::create_directory(root / "ro-folder");
  chmod((root / "ro.mp3").c_str(), 0444);
  chmod((root / "ro-folder").c_str(), 0555);
  EXPECT_EQ(PathClassify(P("missing")), 1);
  EXPECT_EQ(PathClassify(P("ro-folder")), 2);  // a read-only folder is a folder
  EXPECT_EQ(PathClassify(P("ro.mp3")), 3);
  EXPECT_EQ(PathClassify(P("file.mp3")), 0);
  ASSERT_EQ(mkfifo((root / "pipe.mp3").c_str(), 0644), 0);
  EXPECT_EQ(PathClassify(P("pipe.mp3")), 4);
  // The link target is relative, so it resolves to the FIFO next to the link in the scratch
  // folder.
  fs::create_symlink("pipe.mp3", root / "link-to-pipe.mp3");
  EXPECT_EQ(PathClassify(P("link-to-pipe.mp3")), 4);
  EXPECT_TRUE(PathExists(P("file.mp3")));
  EXPECT_FALSE(PathExists(P("missing")));
  // Only the folder part has to exist: the file itself may be missing, but the missing "no" folder
  // makes the second call false.
  EXPECT_TRUE(ParentFolderExists(P("nothing-here.mp3")));
  EXPECT_FALSE(ParentFolderExists(P("no/such.mp3")));
  // PathLong gives back the path of an existing file and empty text for a missing one. PathShort
  // gives empty text even for an existing file.
  EXPECT_EQ(PathLong(P("file.mp3")), P("file.mp3"));
  EXPECT_EQ(PathLong(P("missing")), u"");
  EXPECT_EQ(PathShort(P("file.mp3")), u"");
}

// Every folder before the last "/" is created and the last segment is left alone. A call with
// nothing left to create still succeeds, and a regular file where a folder is needed makes it
// fail.
TEST_F(PathsTest, FolderChainCreatesFoldersButNotTheFile) {
  ASSERT_TRUE(FolderChainCreate(P("a/b/song.mp3")));
  EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
  EXPECT_FALSE(fs::exists(root / "a" / "b" / "song.mp3"));
  EXPECT_TRUE(FolderChainCreate(P("a/b/other.mp3")));  // nothing to create
  Touch("blocker");
  EXPECT_FALSE(FolderChainCreate(P("blocker/c/song.mp3")));
}

// EmptyFoldersRemove starts at the folder of the given file path and climbs while the folders are
// empty: here it removes Old, then Music, and stops at the scratch folder.
TEST_F(PathsTest, EmptyFoldersAreRemovedUpToTheFirstNonEmptyOne) {
  fs::create_directories(root / "Music" / "Old");
  Touch("keep.txt");
  // The result is that of the last removal tried: the scratch folder, which is not empty.
  EXPECT_FALSE(EmptyFoldersRemove(P("Music/Old/x.mp3")));
  EXPECT_FALSE(fs::exists(root / "Music"));
  EXPECT_TRUE(fs::exists(root));  // holds keep.txt
  fs::create_directories(root / "full");
  Touch("full/y.mp3");
  // A folder that still holds a file is left in place, and the call gives false.
  EXPECT_FALSE(EmptyFoldersRemove(P("full/y.mp3")));
  EXPECT_TRUE(fs::exists(root / "full" / "y.mp3"));
  // A bare name has no folder part to start from, so the call gives false.
  EXPECT_FALSE(EmptyFoldersRemove(u"x.mp3"));
}

// FileMove never overwrites, and a failed move leaves the source in place. FileCopy refuses an
// existing target when its last argument is true and overwrites it when that argument is false.
// Each read with >> takes one word, which is enough for these contents.
TEST_F(PathsTest, MoveAndCopyNeverReplaceUnlessAsked) {
  Touch("a.mp3", "first");
  Touch("b.mp3", "second");
  EXPECT_FALSE(FileMove(P("a.mp3"), P("b.mp3")));
  EXPECT_TRUE(fs::exists(root / "a.mp3"));
  EXPECT_FALSE(FileCopy(P("a.mp3"), P("b.mp3"), true));
  std::ifstream b1(root / "b.mp3");
  std::string content;
  b1 >> content;
  EXPECT_EQ(content, "second");
  EXPECT_TRUE(FileCopy(P("a.mp3"), P("b.mp3"), false));
  std::ifstream b2(root / "b.mp3");
  b2 >> content;
  EXPECT_EQ(content, "first");
  EXPECT_TRUE(FileMove(P("a.mp3"), P("c.mp3")));
  EXPECT_FALSE(fs::exists(root / "a.mp3"));
  EXPECT_TRUE(FileDelete(P("c.mp3")));
  // The second delete fails because c.mp3 is already gone.
  EXPECT_FALSE(FileDelete(P("c.mp3")));
}

TEST_F(PathsTest, CopyOfAFifoFailsAtOnce) {
  // Opening a FIFO to read waits for a writer: the copy must neither wait
  // nor leave a file behind.
  const std::string fifo = (root / "pipe.mp3").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const bool failIfExists : {true, false}) {
    // copied starts true and error starts at zero, so the checks below pass only if the lambda ran
    // the copy and the copy failed with EINVAL.
    bool copied = true;
    int error = 0;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] {
      copied = FileCopy(P("pipe.mp3"), P("copy.mp3"), failIfExists);
      // errno is read right after FileCopy, before any other call can change it.
      error = errno;
    }));
    EXPECT_FALSE(copied);
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(fs::exists(root / "copy.mp3"));
    // One entry is left, the FIFO itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);  // no temporary left
  }
}

TEST_F(PathsTest, NamesThatAreNotUtf8KeepTheirBytes) {
  // A Latin-1 name, listed, copied, moved and classified through its shown form.
  const std::string latin = "caf\xE9.mp3";
  Touch(latin, "latin");
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(P(""), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, u"caf\\xE9.mp3");
  const std::u16string shown = P("") + entries[0].name;
  EXPECT_EQ(PathClassify(shown), 0);
  // The target name's "\xE0" escape is written to disk as the single byte 0xE0, as the check on
  // the raw name shows.
  EXPECT_TRUE(FileCopy(shown, P("") + u"copie \\xE0.mp3", true));
  EXPECT_TRUE(fs::exists(root / "copie \xE0.mp3"));
  EXPECT_TRUE(FileMove(shown, P("moved.mp3")));
  EXPECT_FALSE(fs::exists(root / latin));
  std::ifstream moved(root / "moved.mp3");
  std::string content;
  moved >> content;
  EXPECT_EQ(content, "latin");
  EXPECT_TRUE(FileDelete(P("") + u"copie \\xE0.mp3"));
}

TEST_F(PathsTest, CopyKeepsModificationTime) {
  Touch("t.mp3");
  // The first timespec is the access time and the second is the modification time; only the second
  // is checked on the copy.
  const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "t.mp3").c_str(), times, 0), 0);
  ASSERT_TRUE(FileCopy(P("t.mp3"), P("u.mp3"), true));
  struct stat st;
  ASSERT_EQ(stat((root / "u.mp3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
}

TEST_F(PathsTest, ListFolderAndVolumeRoot) {
  Touch("one.mp3");
  fs::create_directory(root / "sub");
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(P(""), entries));
  ASSERT_EQ(entries.size(), 2u);
  // The entries are sorted by exact name here, so these checks hold whatever order the listing
  // gives.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  EXPECT_EQ(entries[0].name, u"one.mp3");
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(entries[1].name, u"sub");
  EXPECT_TRUE(entries[1].isFolder);
  // A missing folder makes ListFolder fail.
  EXPECT_FALSE(ListFolder(P("missing"), entries));

  // The file does not need to exist yet. The root found must end in "/" and be a prefix of the
  // scratch folder's path, and "/" is its own root.
  const std::u16string volume = VolumeRoot(P("sub/not-yet.mp3"));
  ASSERT_FALSE(volume.empty());
  EXPECT_EQ(volume.back(), u'/');
  EXPECT_EQ(P("").rfind(volume, 0), 0u) << ToUtf8(volume);  // a prefix of the path
  EXPECT_EQ(VolumeRoot(u"/"), u"/");
}

// Files and folders are sorted together rather than folders first: B falls between a.mp3 and
// b.mp3. Where two names fold to the same text, the upper-case name comes first (A.mp3 before
// a.mp3, C before c).
TEST_F(PathsTest, ListFolderSortsByNameWithLetterCaseFolded) {
  for (const char* name : {"b.mp3", "a.mp3", "A.mp3", "\xC3\x89t\xC3\xA9.mp3", "caf\xE9.mp3", "10.mp3", "2.mp3"}) {
    Touch(name);
  }
  fs::create_directory(root / "C");
  fs::create_directory(root / "c");
  fs::create_directory(root / "B");
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(P(""), entries));
  std::vector<std::u16string> names;
  for (const FolderEntry& e : entries) names.push_back(e.name);
  // Digits compare as text; "É" folds to "é" (after every ASCII letter); a
  // byte that is not UTF-8 sorts by its "\xHH" form.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"10.mp3", u"2.mp3", u"A.mp3", u"a.mp3", u"B", u"b.mp3", u"C", u"c",
                                                u"caf\\xE9.mp3", u"\u00C9t\u00E9.mp3"}));
}

// FolderNameLess compares case-folded names first and breaks ties on the exact names, so it never
// answers true both ways, and it answers false for equal names. For "ab" and "AB" the folded names
// match, and 'A' (0x41) is below 'a' (0x61), so "AB" comes first.
TEST(FolderOrder, CaseFoldedThenExact) {
  struct Case {
    std::u16string a, b;
    bool less;
  } cases[] = {
      {u"a", u"B", true},           // letter case ignored first
      {u"B", u"a", false},
      {u"A", u"a", true},           // then the exact name: upper case first
      {u"a", u"A", false},
      {u"a", u"a", false},          // equal names: neither before the other
      {u"ab", u"AB", false},        // "AB" (exact) comes first
      {u"ab", u"abc", true},        // a prefix first
      {u"\u00E9", u"\u00C9", false}, {u"\u00C9", u"\u00E9", true},  // É/é fold together
      {u"\u0416", u"\u0436a", true},  // Cyrillic Ж/ж fold together
      {u"z", u"\u00E9", true},       // beyond ASCII after it
      {u"\U0001F600", u"\uFF21", false},  // code points, not UTF-16 units: U+1F600 after U+FF21
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderNameLess(c.a, c.b), c.less) << ToUtf8(c.a) << " < " << ToUtf8(c.b);
  }
}

// An unknown error number gives empty text rather than a generic message.
TEST(SystemErrors, TextOfAnErrorNumber) {
  EXPECT_FALSE(SystemErrorText(ENOENT).empty());
  EXPECT_EQ(SystemErrorText(987654), u"");
}

}  // namespace
}  // namespace tagwell
