// Tests of the replacement of a file through a temporary file: what the name
// holds after each outcome, that the temporary file never stays behind, and
// that the descriptor handed over is closed whatever happens.

#include "support/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/scratch_folder.h"

namespace tagwell {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh scratch folder, which the destructor removes with everything left in it.
class AtomicReplaceTest : public ::testing::Test {
 protected:
  AtomicReplaceTest() : root_(test::MakeScratchFolder("tagwell-atomic")) {}
  ~AtomicReplaceTest() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  // Writes through a temporary ofstream that closes at the end of the statement, so the content is
  // on disk before the next line.
  void Put(const std::string& name, const std::string& content) const { std::ofstream(Path(name)) << content; }
  std::string Content(const std::string& name) const {
    std::ifstream in(Path(name));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // A temporary file holding `content`, left open for writing.
  int OpenTemp(const std::string& name, const std::string& content) const {
    // O_EXCL makes this fail if the name exists. The loop below therefore relies on AtomicReplace
    // having removed the previous ".list.tmp".
    const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // returns int.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    return fd;
  }
  // F_GETFD fails on a descriptor number that is not open. This is how the tests see that
  // AtomicReplace closed the descriptor it was given.
  static bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

  fs::path root_;
};

TEST_F(AtomicReplaceTest, OutcomeDecidesWhatTheNameHolds) {
  struct Case {
    const char* what;
    bool oldFileExists;
    Durability durability;
    Existing existing;
    ReplaceOutcome outcome;
    // Checked only when the outcome is not Done.
    int error;            // errno after a failure
    const char* content;  // what the name holds afterwards ("" for nothing)
  };
  const Case cases[] = {
      {"flushed over an old file", true, Durability::Flush, Existing::Replace, ReplaceOutcome::Done, 0, "new"},
      {"unflushed over an old file", true, Durability::None, Existing::Replace, ReplaceOutcome::Done, 0, "new"},
      {"new name, refusing an existing one", false, Durability::Flush, Existing::Refuse, ReplaceOutcome::Done, 0,
       "new"},
      {"existing name refused", true, Durability::Flush, Existing::Refuse, ReplaceOutcome::RenameFailed, EEXIST,
       "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, so cases with no old file start from no file.
    fs::remove(Path("list.txt"));
    if (c.oldFileExists) Put("list.txt", "old");
    const int fd = OpenTemp(".list.tmp", "new");
    // Cleared so that the errno checked below can only come from AtomicReplace.
    errno = 0;
    EXPECT_EQ(AtomicReplace(fd, Path(".list.tmp"), Path("list.txt"), c.durability, c.existing), c.outcome);
    if (c.outcome != ReplaceOutcome::Done) {
      EXPECT_EQ(errno, c.error);
    }
    // Whatever the outcome, the descriptor is closed and the temporary file is gone.
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_FALSE(fs::exists(Path(".list.tmp")));
    EXPECT_EQ(Content("list.txt"), c.content);
  }
}

TEST_F(AtomicReplaceTest, ClosedTemporaryFileIsOpenedAgainToBeFlushed) {
  Put("book.xlsx", "old");
  Put(".book.tmp", "new");
  // A descriptor of -1 means the temporary file is already closed. With Flush it is opened again
  // to be flushed before the rename.
  EXPECT_EQ(AtomicReplace(-1, Path(".book.tmp"), Path("book.xlsx"), Durability::Flush), ReplaceOutcome::Done);
  EXPECT_EQ(Content("book.xlsx"), "new");
  EXPECT_FALSE(fs::exists(Path(".book.tmp")));
}

TEST_F(AtomicReplaceTest, MissingFolderFailsTheRenameAndRemovesTheTemporaryFile) {
  const int fd = OpenTemp(".song.tmp", "new");
  errno = 0;
  EXPECT_EQ(AtomicReplace(fd, Path(".song.tmp"), Path("gone/song.m3u"), Durability::Flush),
            ReplaceOutcome::RenameFailed);
  // The rename into a missing folder fails with ENOENT, yet the temporary file is still removed.
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_FALSE(fs::exists(Path(".song.tmp")));
}

TEST_F(AtomicReplaceTest, UnwritableTemporaryFileFailsTheFlushAndKeepsTheOldFile) {
  // The superuser bypasses file permission checks, so the reopen below would succeed and the test
  // could not fail the flush.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may open any file for writing";
  Put("book.xlsx", "old");
  Put(".book.tmp", "new");
  ::chmod(Path(".book.tmp").c_str(), 0444);
  errno = 0;
  // The file's 0444 mode makes the reopen for the flush fail with EACCES. The old file survives,
  // and the temporary file is still removed, since removal depends on the folder's permissions.
  EXPECT_EQ(AtomicReplace(-1, Path(".book.tmp"), Path("book.xlsx"), Durability::Flush), ReplaceOutcome::FlushFailed);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(Content("book.xlsx"), "old");
  EXPECT_FALSE(fs::exists(Path(".book.tmp")));
}

}  // namespace
}  // namespace tagwell
