// Tests of renaming, moving and copying a row's file: what a name cell asks for,
// renames and moves with new folders, the folder picture and emptied folders,
// copies onto another file system, and failures that must leave every file whole.

#include "write/file_moves.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/fifo_deadline.h"
#include "common/scratch_folder.h"
#include "core/addin_state.h"
#include "support/paths.h"
#include "support/text.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Converts a path to the UTF-16 text that FileScanRecord fields and the path helpers take, by
// reading path.string() as UTF-8.
std::u16string U(const fs::path& path) { return FromUtf8(path.string()); }

// The names in a folder, to show that nothing half-written was left behind.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Sorted because directory_iterator gives no fixed order, so a listing can be compared with a
  // literal vector.
  std::sort(names.begin(), names.end());
  return names;
}

// Mode 0444 clears every write bit, so the code under test sees a file it may read but not change.
void MakeReadOnly(const fs::path& path) { ::chmod(path.c_str(), 0444); }

class FileMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from reset writer state, so no setting left by an earlier test changes the
    // outcome.
    testing::ResetWriterState();
  }

  // Writes an MP3 file with bytes of its own; returns those bytes.
  std::string MakeSong(const fs::path& path, uint32_t seed = 1) {
    // Parent folders are made first, so callers can name a song inside a folder that does not
    // exist yet, such as album / "Song.mp3".
    fs::create_directories(path.parent_path());
    // insert(0, ...) puts the audio frames in front of the tag. Different seeds give different
    // audio, so tests can tell two songs apart by their bytes.
    const std::string bytes = testing::V1Tag("x").insert(0, testing::MpegAudio(10, seed));
    WriteBytes(path, bytes);
    return bytes;
  }

  // A record as the row gives it: the full path and the name cell.
  static FileScanRecord Row(const fs::path& path, std::u16string nameCell) {
    FileScanRecord record;
    record.fullPath = U(path);
    // The cell text is stored raw. NewFileName later rewrites newName to the name actually asked
    // for, or empties it when no change is asked.
    record.newName = std::move(nameCell);
    return record;
  }

  // Both steps as the Write command runs them for one row; the detail they
  // gave is kept for Detail().
  StatusCode Apply(FileScanRecord& record) {
    StatusDetail result;
    NewFileName(record, result);
    // The move runs only when NewFileName left no error. A warning status from an earlier step
    // passes through, as the "warning kept" case below shows.
    if (!IsError(result.status)) MoveOrCopyFile(record, result);
    // Stored after both steps, so a test can compare the system's error text with what it expects.
    detail_ = result.detail;
    return result.status;
  }
  const std::u16string& Detail() const { return detail_; }

  // Each TempFolder is a fresh folder. Tests that loop make their own per case so that files from
  // one case cannot block the next.
  TempFolder temp_;
  std::u16string detail_;
};

TEST_F(FileMovesTest, NameCellDecidesWhetherAChangeIsAsked) {
  struct Case {
    const char* file;
    std::u16string cell;
    std::u16string newName;
  };
  // The third field is the newName that NewFileName must leave behind. An empty value means no
  // change is asked. The extension is appended unless the cell already carries one of at least a
  // name's length. ".mp3" is too short to count, so it becomes ".mp3.mp3".
  const Case cases[] = {
      {"Song.mp3", u"Song", u""},                // unchanged cell
      {"Song.mp3", u"  Song  ", u""},            // blanks around it
      {"Song.mp3", u"", u""},                    // emptied cell
      {"Song.mp3", u"   ", u""},
      {"Song.mp3", u"Song.mp3", u""},            // typed with its extension
      {"Song.MP3", u"Song", u"Song.mp3"},        // the extension's case differs
      {"Song.mp3", u"Other", u"Other.mp3"},
      {"Song.mp3", u"Other.MP3", u"Other.MP3"},  // an extension in any case is kept
      {"Song.mp3", u"a", u"a.mp3"},
      {"Song.mp3", u".mp3", u".mp3.mp3"},        // too short to be a name with extension
      {"Song.mp3", u"sub/Song", u"sub/Song.mp3"},
      {"Song.mp3", u"/elsewhere/Song", u"/elsewhere/Song.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " <- " + ToUtf8(c.cell));
    const fs::path file = temp_ / c.file;
    MakeSong(file);
    FileScanRecord record = Row(file, c.cell);
    StatusDetail result;
    NewFileName(record, result);
    // Deciding the name never fails for these cells. It leaves fullPath alone, since only
    // MoveOrCopyFile changes it.
    EXPECT_EQ(result.status, status::kOk);
    EXPECT_EQ(record.newName, c.newName);
    EXPECT_EQ(record.fullPath, U(file));
    // Removed so the next case can create its own file, for example Song.MP3 after Song.mp3.
    fs::remove(file);
  }
}

TEST_F(FileMovesTest, RowPathIsCheckedBeforeTheName) {
  const fs::path song = temp_ / "Song.mp3";
  const fs::path locked = temp_ / "Locked.mp3";
  const fs::path folder = temp_ / "Folder.mp3";
  const fs::path fifo = temp_ / "Pipe.mp3";
  MakeSong(song);
  MakeSong(locked);
  MakeReadOnly(locked);
  fs::create_directories(folder);
  // A FIFO named like an MP3 tests that the type of the file is checked, not only its name.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* label;
    std::u16string path;
    std::u16string cell;
    StatusCode in;
    StatusCode status;
    std::u16string newName;
    std::u16string fullPath;
  };
  // in is the status an earlier step left. When it is already an error, it comes back unchanged
  // and newName stays raw ("New", not "New.mp3"). A read-only file with an unchanged name gives
  // kReadOnlyFile with newName emptied. With a new name it still passes here, and MoveOrCopyFile
  // refuses it later. Blanks around the path are trimmed in fullPath.
  const Case cases[] = {
      {"missing", U(temp_ / "Gone.mp3"), u"New", status::kOk, status::kFileNotFound, u"New", U(temp_ / "Gone.mp3")},
      {"too short", u"/ab", u"New", status::kOk, status::kFileNotFound, u"New", u"/ab"},
      {"folder", U(folder), u"New", status::kOk, status::kFolderAsFileName, u"New", U(folder)},
      {"FIFO", U(fifo), u"New", status::kOk, status::kOpenReadFailed, u"New", U(fifo)},  // opening it to read or copy would wait
      {"read-only, name unchanged", U(locked), u"Locked", status::kOk, status::kReadOnlyFile, u"", U(locked)},
      {"read-only, new name", U(locked), u"Open", status::kOk, status::kOk, u"Open.mp3", U(locked)},
      {"blanks around the path", u"  " + U(song) + u" ", u"New", status::kOk, status::kOk, u"New.mp3", U(song)},
      {"warning kept", U(song), u"New", status::kFrameReplaced, status::kFrameReplaced, u"New.mp3", U(song)},
      {"earlier error", U(song), u"New", status::kOpenReadFailed, status::kOpenReadFailed, u"New", U(song)},
      {"NUL in the name", U(song), std::u16string(u"x\0/../../y", 10), status::kOk, status::kInvalidFileName, u"", U(song)},
      {"NUL in the path", U(song) + std::u16string(1, u'\0') + u"z", u"New", status::kOk, status::kInvalidFileName, u"New",
       U(song) + std::u16string(1, u'\0') + u"z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FileScanRecord record;
    record.fullPath = c.path;
    record.newName = c.cell;
    // The status is seeded with in, so NewFileName sees what an earlier step left.
    StatusDetail result{c.in, {}};
    NewFileName(record, result);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(record.newName, c.newName);
    EXPECT_EQ(record.fullPath, c.fullPath);
  }
}

TEST_F(FileMovesTest, RenameInSameFolderKeepsBytes) {
  const fs::path song = temp_ / "Song.mp3";
  const std::string bytes = MakeSong(song);
  FileScanRecord record = Row(song, u"Renamed");
  EXPECT_EQ(Apply(record), status::kOk);
  EXPECT_EQ(record.fullPath, U(temp_ / "Renamed.mp3"));
  EXPECT_FALSE(fs::exists(song));
  EXPECT_EQ(ReadBytes(temp_ / "Renamed.mp3"), bytes);
  // Only the renamed file remains, so no temporary or half-written copy was left beside it.
  EXPECT_EQ(Names(temp_.path()), std::vector<std::string>{"Renamed.mp3"});
}

TEST_F(FileMovesTest, UpperCaseExtensionBecomesLowerCase) {
  const fs::path song = temp_ / "Song.MP3";
  const std::string bytes = MakeSong(song);
  FileScanRecord record = Row(song, u"Song");
  EXPECT_EQ(Apply(record), status::kOk);
  EXPECT_EQ(record.fullPath, U(temp_ / "Song.mp3"));
  // A single entry is left, so the rename that only changed the case really happened on disk.
  EXPECT_EQ(Names(temp_.path()), std::vector<std::string>{"Song.mp3"});
  EXPECT_EQ(ReadBytes(temp_ / "Song.mp3"), bytes);
}

TEST_F(FileMovesTest, MoveIntoNewSubfolderTakesFolderPictureAlong) {
  // The picture is found whatever the case of its name, and keeps that name.
  for (const char* picture : {"FOLDER.JPG", "Folder.jpg"}) {
    SCOPED_TRACE(picture);
    TempFolder temp;
    const fs::path album = temp / "Album";
    const std::string bytes = MakeSong(album / "Song.mp3");
    MakeSong(album / "Other.mp3", 2);
    WriteBytes(album / picture, "jpeg bytes");
    FileScanRecord record = Row(album / "Song.mp3", u"CD1/Disc/Song");
    EXPECT_EQ(Apply(record), status::kOk);
    EXPECT_EQ(record.fullPath, U(album / "CD1" / "Disc" / "Song.mp3"));
    EXPECT_EQ(ReadBytes(album / "CD1" / "Disc" / "Song.mp3"), bytes);
    // The picture was copied into the newly made folder under the name it had.
    EXPECT_EQ(Names(album / "CD1" / "Disc"), (std::vector<std::string>{picture, "Song.mp3"}));
    EXPECT_EQ(ReadBytes(album / "CD1" / "Disc" / picture), "jpeg bytes");
    // The original picture and the other song stay in Album. Album still holds a file, so it is
    // kept.
    EXPECT_EQ(Names(album), (std::vector<std::string>{"CD1", picture, "Other.mp3"}));
  }
}

TEST_F(FileMovesTest, MoveIntoExistingFolderLeavesItsPicturesAlone) {
  const fs::path album = temp_ / "Album";
  MakeSong(album / "Song.mp3");
  WriteBytes(album / "FOLDER.JPG", "old folder");
  fs::create_directories(temp_ / "Best");
  WriteBytes(temp_ / "Best" / "FOLDER.JPG", "best folder");
  FileScanRecord record = Row(album / "Song.mp3", U(temp_ / "Best" / "Song"));
  EXPECT_EQ(Apply(record), status::kOk);
  // The target folder's own picture keeps its bytes. The source folder's picture is not copied
  // over it, because Best already existed.
  EXPECT_EQ(ReadBytes(temp_ / "Best" / "FOLDER.JPG"), "best folder");
  EXPECT_EQ(Names(temp_ / "Best"), (std::vector<std::string>{"FOLDER.JPG", "Song.mp3"}));
}

TEST_F(FileMovesTest, MoveRemovesFoldersItLeftEmpty) {
  const fs::path root = temp_ / "root";
  MakeSong(root / "a" / "b" / "x.mp3");
  MakeSong(root / "keep" / "y.mp3");
  MakeSong(root / "keep" / "z.mp3");

  // A relative cell is resolved from the file's folder root/a/b, so "../../c/x" names
  // root/c/x.mp3.
  FileScanRecord moved = Row(root / "a" / "b" / "x.mp3", u"../../c/x");
  EXPECT_EQ(Apply(moved), status::kOk);
  EXPECT_EQ(moved.fullPath, U(root / "c" / "x.mp3"));
  EXPECT_TRUE(fs::exists(root / "c" / "x.mp3"));
  // Once x.mp3 left, b was empty and was removed, then a. Removal stops at root, which still holds
  // keep and c.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"c", "keep"}));  // b, then a went

  // A folder that still holds a file stays.
  FileScanRecord other = Row(root / "keep" / "y.mp3", U(root / "c" / "y"));
  // keep still holds z.mp3 after y.mp3 leaves, so it is not removed.
  EXPECT_EQ(Apply(other), status::kOk);
  EXPECT_EQ(Names(root / "keep"), std::vector<std::string>{"z.mp3"});
  EXPECT_EQ(Names(root / "c"), (std::vector<std::string>{"x.mp3", "y.mp3"}));
}

TEST_F(FileMovesTest, ExistingTargetIsNeverReplaced) {
  struct Case {
    const char* label;
    const char* existing;  // relative to the temporary folder
    std::u16string cell;
  };
  const Case cases[] = {
      {"rename", "Taken.mp3", u"Taken"},
      {"move below", "sub/Taken.mp3", u"sub/Taken"},
      {"absolute move", "other/Taken.mp3", u""},  // cell filled in below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh folder per case, so the taken file and the sub folders from one case do not affect
    // the next.
    TempFolder temp;
    const fs::path song = temp / "Song.mp3";
    const std::string bytes = MakeSong(song, 1);
    const std::string taken = MakeSong(temp / c.existing, 2);
    // The absolute case needs this case's temporary folder, which the table cannot know, so its
    // cell is built here.
    FileScanRecord record = Row(song, c.cell.empty() ? U(temp / "other" / "Taken") : c.cell);
    EXPECT_EQ(Apply(record), status::kMoveFailed);
    // The refusal carries the system's text for EEXIST, and neither file is touched.
    EXPECT_EQ(Detail(), SystemErrorText(EEXIST));
    EXPECT_EQ(record.fullPath, U(song));
    EXPECT_EQ(ReadBytes(song), bytes);
    EXPECT_EQ(ReadBytes(temp / c.existing), taken);
  }
}

TEST_F(FileMovesTest, ReadOnlyFileIsNotRenamedOrMovedOnItsFileSystem) {
  for (const std::u16string cell : {u"Renamed", u"sub/Renamed"}) {
    SCOPED_TRACE(ToUtf8(cell));
    TempFolder temp;
    const fs::path song = temp / "Song.mp3";
    const std::string bytes = MakeSong(song);
    MakeReadOnly(song);
    FileScanRecord record = Row(song, cell);
    EXPECT_EQ(Apply(record), status::kReadOnlyFile);
    // The refusal is the module's own, so it carries no system text.
    EXPECT_EQ(Detail(), u"");
    EXPECT_EQ(record.fullPath, U(song));
    // Even for "sub/Renamed" no folder was made, so the read-only check comes before any folder is
    // created.
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{"Song.mp3"});
    EXPECT_EQ(ReadBytes(song), bytes);
  }
}

TEST_F(FileMovesTest, UnusableRowsAreRefusedBeforeTouchingFiles) {
  const fs::path song = temp_ / "Song.mp3";
  MakeSong(song);
  struct Case {
    const char* label;
    std::u16string path;
    std::u16string name;
    StatusCode in;
    StatusCode status;
  };
  const Case cases[] = {
      {"relative path", u"Song.mp3", u"New.mp3", status::kOk, status::kFileNotFound},
      {"NUL in the new name", U(song), std::u16string(u"New\0/../../x.mp3", 16), status::kOk, status::kInvalidFileName},
      {"earlier error", U(song), u"New.mp3", status::kCreateFailed, status::kCreateFailed},
      {"no new name", U(song), u"", status::kOk, status::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FileScanRecord record;
    record.fullPath = c.path;
    record.newName = c.name;
    StatusDetail result{c.in, {}};
    // MoveOrCopyFile is called alone here. It must check the row itself, without relying on
    // NewFileName having run. An empty newName means there is nothing to do, and the status is
    // kOk.
    MoveOrCopyFile(record, result);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(record.fullPath, c.path);
    // In every case the folder holds only the original song, so each refusal happened before any
    // file was made or moved.
    EXPECT_EQ(Names(temp_.path()), std::vector<std::string>{"Song.mp3"});
  }
}

TEST_F(FileMovesTest, FolderThatCannotBeMadeGivesSystemText) {
  const fs::path song = temp_ / "Song.mp3";
  const std::string bytes = MakeSong(song);
  // A plain file named "plain" sits where a folder must be made, so creating plain/sub fails with
  // ENOTDIR.
  WriteBytes(temp_ / "plain", "a file, not a folder");
  FileScanRecord record = Row(song, u"plain/sub/Song");
  EXPECT_EQ(Apply(record), status::kMoveFailed);
  EXPECT_EQ(Detail(), SystemErrorText(ENOTDIR));
  EXPECT_EQ(record.fullPath, U(song));
  EXPECT_EQ(ReadBytes(song), bytes);
}

// A writable folder on another file system than the temporary folder, removed at the end.
class OtherFileSystemFolder {
 public:
  OtherFileSystemFolder(const fs::path& here) {
    std::error_code ec;
    // /dev/shm is used only when it is a writable folder. Otherwise usable_ stays false and the
    // tests that need it are skipped.
    if (!fs::is_directory("/dev/shm", ec) || ::access("/dev/shm", W_OK) != 0) return;
    path_ = test::MakeScratchFolder("tagwell-moves", "/dev/shm");
    if (path_.empty()) return;
    // Usable only when the volume roots differ. On the same volume the code would move the file,
    // not copy it, and the copy tests would check nothing.
    usable_ = VolumeRoot(U(path_)) != VolumeRoot(U(here));
  }
  ~OtherFileSystemFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, also when path_ is empty because
    // no scratch folder was made.
    fs::remove_all(path_, ec);
  }
  bool usable() const { return usable_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool usable_ = false;
};

TEST_F(FileMovesTest, TargetOnAnotherFileSystemIsCopiedWithTimes) {
  OtherFileSystemFolder other(temp_.path());
  // Copies only happen across file systems, so without a second one the test cannot run.
  if (!other.usable()) GTEST_SKIP() << "no second writable file system";
  const fs::path album = temp_ / "Album";
  const fs::path song = album / "Song.mp3";
  const std::string bytes = MakeSong(song);
  WriteBytes(album / "FOLDER.JPG", "cover");
  MakeReadOnly(song);  // a read-only file may still be copied
  // The nanosecond parts are not zero, so the checks below show that the copy keeps sub-second
  // times and not only seconds.
  const struct timespec times[2] = {{1200000000, 123456789}, {1300000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, song.c_str(), times, 0), 0);

  FileScanRecord record = Row(song, U(other / "Music" / "Song"));
  EXPECT_EQ(Apply(record), status::kOk);
  const fs::path copy = other / "Music" / "Song.mp3";
  struct stat st;  // before any read of the copy moves its last-access time
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(record.fullPath, U(copy));
  EXPECT_EQ(ReadBytes(copy), bytes);
  EXPECT_EQ(ReadBytes(song), bytes);  // the source stays
  EXPECT_EQ(Names(other / "Music"), (std::vector<std::string>{"FOLDER.JPG", "Song.mp3"}));
  EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
  EXPECT_EQ(st.st_atim.tv_nsec, times[0].tv_nsec);
  EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // owner write added to the source's 0444
  EXPECT_EQ(PathClassify(U(song)), 3);

  // A second copy onto the same name fails and leaves the first copy whole.
  FileScanRecord again = Row(song, U(other / "Music" / "Song"));
  // A target that now exists is refused with EEXIST on a copy too. again.fullPath still names the
  // source.
  EXPECT_EQ(Apply(again), status::kMoveFailed);
  EXPECT_EQ(Detail(), SystemErrorText(EEXIST));
  EXPECT_EQ(again.fullPath, U(song));
  EXPECT_EQ(ReadBytes(copy), bytes);
  EXPECT_EQ(Names(other / "Music"), (std::vector<std::string>{"FOLDER.JPG", "Song.mp3"}));

  // A relative name that climbs onto the other file system copies too.
  const std::string relative = fs::relative(other / "Climbed" / "Song", album).string();
  // Checks that the name really is relative and climbing, so this part does not quietly turn into
  // the absolute case above.
  ASSERT_EQ(relative.rfind("../", 0), 0u);
  FileScanRecord climbed = Row(song, FromUtf8(relative));
  EXPECT_EQ(Apply(climbed), status::kOk);
  EXPECT_EQ(climbed.fullPath, U(other / "Climbed" / "Song.mp3"));
  EXPECT_EQ(ReadBytes(other / "Climbed" / "Song.mp3"), bytes);
  EXPECT_EQ(ReadBytes(song), bytes);
}

TEST_F(FileMovesTest, AFifoIsNeverOpenedToBeCopied) {
  OtherFileSystemFolder other(temp_.path());
  if (!other.usable()) GTEST_SKIP() << "no second writable file system";
  const fs::path fifo = temp_ / "Pipe.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The row is refused before any move ...
  FileScanRecord record = Row(fifo, U(other / "Song"));
  StatusCode status = status::kOk;
  // The call must come back without blocking on the FIFO. NewFileName rejects the row, so
  // MoveOrCopyFile never runs.
  EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo.string(), [&] { status = Apply(record); }));
  EXPECT_EQ(status, status::kOpenReadFailed);
  EXPECT_EQ(Detail(), u"not a regular file");
  // ... and a file that became a FIFO after that check fails its copy at once.
  FileScanRecord late = Row(fifo, U(other / "Song.mp3"));
  StatusDetail result;
  EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo.string(), [&] { MoveOrCopyFile(late, result); }));
  EXPECT_EQ(result.status, status::kMoveFailed);
  EXPECT_EQ(late.fullPath, U(fifo));
  // No target and no folder was created on the other file system.
  EXPECT_TRUE(Names(other.path()).empty());
}

TEST_F(FileMovesTest, NamesThatAreNotUtf8AreRenamedByTheirBytes) {
  struct Case {
    std::u16string cell;
    std::string newFile;   // the name the file has afterwards
    std::u16string shown;  // the row's path afterwards (file name part)
  } cases[] = {
      {u"caf\\xE9", "caf\xE9.mp3", u"caf\\xE9.mp3"},             // as Read showed it: no rename
      {u"caf\\xe9", "caf\xE9.mp3", u"caf\\xE9.mp3"},             // the same bytes typed otherwise
      {u"caf\u00e9", "caf\xC3\xA9.mp3", u"caf\u00e9.mp3"},         // a new name in UTF-8
      {u"sub/caf\\xE9 \u00e0", "sub/caf\xE9 \xC3\xA0.mp3", u"caf\\xE9 \u00e0.mp3"},  // moved, the old byte kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.cell));
    // Each case starts with no sub folder. The last case creates one.
    fs::remove_all(temp_ / "sub");
    const fs::path song = temp_ / "caf\xE9.mp3";
    const std::string bytes = MakeSong(song);
    // The placeholder path is replaced on the next line.
    FileScanRecord record = Row(temp_ / "x", c.cell);
    // The row path is set by hand to the form with the escape text in it, as Read would show a
    // byte that is not UTF-8.
    record.fullPath = U(temp_.path()) + u"/caf\\xE9.mp3";
    EXPECT_EQ(Apply(record), status::kOk);
    // The escape text, in either case of hex, maps back to the original byte. A real é in the cell
    // is written as its UTF-8 bytes C3 A9.
    EXPECT_EQ(ReadBytes(temp_ / c.newFile), bytes);
    EXPECT_EQ(PathFileName(record.fullPath), c.shown);
    // Removed so the next case can create the file with the 0xE9 byte again. The first case leaves
    // it under that name.
    fs::remove(temp_ / c.newFile);
  }
}

TEST_F(FileMovesTest, FailedCopyLeavesNoPartialTarget) {
  OtherFileSystemFolder other(temp_.path());
  if (!other.usable()) GTEST_SKIP() << "no second writable file system";
  const fs::path song = temp_ / "Song.mp3";
  const std::string bytes = MakeSong(song);
  // Music is made beforehand, so Names can list it after the failed copy even if the copy never
  // got to make it.
  fs::create_directories(other / "Music");

  // A file size limit below the song's size makes the copy's writes fail midway.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the test
  // process.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  // 1000 bytes is the new file size limit, set below the song's size.
  limited.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  FileScanRecord record = Row(song, U(other / "Music" / "Song"));
  const StatusCode status = Apply(record);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(status, status::kMoveFailed);
  EXPECT_EQ(Detail(), SystemErrorText(EFBIG));
  EXPECT_EQ(record.fullPath, U(song));
  // The partly written target was deleted, so the folder is empty.
  EXPECT_TRUE(Names(other / "Music").empty());
  EXPECT_EQ(ReadBytes(song), bytes);
}

TEST_F(FileMovesTest, AbsoluteTargetOnSameFileSystemIsMoved) {
  const fs::path song = temp_ / "Album" / "Song.mp3";
  const std::string bytes = MakeSong(song);
  struct stat before;
  ASSERT_EQ(::stat(song.c_str(), &before), 0);
  FileScanRecord record = Row(song, U(temp_ / "Best" / "Song"));
  EXPECT_EQ(Apply(record), status::kOk);
  const fs::path moved = temp_ / "Best" / "Song.mp3";
  EXPECT_EQ(record.fullPath, U(moved));
  struct stat after;
  ASSERT_EQ(::stat(moved.c_str(), &after), 0);
  // An equal inode shows a rename within the file system, not a copy and delete.
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a copy
  // Album held only the song, so it was removed once the song moved out.
  EXPECT_EQ(Names(temp_.path()), std::vector<std::string>{"Best"});  // Album emptied and removed
}

}  // namespace
}  // namespace tagwell
