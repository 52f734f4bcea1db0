// Tests of the file handle: which accesses pass the fault seam (files opened
// for writing) and which never do (files opened to be read), and the emptying
// open of Replace, which spares a file someone holds and a link's target.

#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/scratch_folder.h"

namespace tagwell {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own scratch folder; tests name files by their bare name, and
// Path, Put and Content turn that name into a path inside the folder.
class FileHandleTest : public ::testing::Test {
 protected:
  FileHandleTest() : root_(test::MakeScratchFolder("tagwell-files")) {}
  // The hook is cleared before the folder is removed, so a hook a test left in place cannot fail
  // the write operations of later tests.
  ~FileHandleTest() override {
    SetWriteFaultHook({});
    fs::remove_all(root_);
  }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  // The temporary stream is destroyed at the end of the statement, so the content is flushed and
  // the file closed before Put returns.
  void Put(const std::string& name, const std::string& content) const { std::ofstream(Path(name)) << content; }
  std::string Content(const std::string& name) const {
    std::ifstream in(Path(name));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path root_;
};

// The hook records the last operation it is asked about and returns true, which here fails every
// access that reaches the seam; asked starts at Remove, which no call in this test makes, so an
// unchanged value shows the seam was never asked.
TEST_F(FileHandleTest, OnlyFilesOpenedForWritingPassTheFaultSeam) {
  Put("song.mp3", "0123456789");
  WriteOp asked = WriteOp::Remove;
  SetWriteFaultHook([&asked](WriteOp op) {
    asked = op;
    return true;
  });
  FileHandle reader;
  ASSERT_TRUE(reader.OpenUtf8(Path("song.mp3"), FileAccess::Read));
  char bytes[4] = {};
  EXPECT_EQ(reader.Read(bytes, 4), 4);
  EXPECT_EQ(reader.Seek(8), 8);
  EXPECT_EQ(asked, WriteOp::Remove) << "a reader never asks the seam";

  FileHandle writer;
  // Opening an existing file ReadWrite asks the seam for Open, while Replace on a name that does
  // not exist yet asks for Create; both fail with EIO.
  EXPECT_FALSE(writer.OpenUtf8(Path("song.mp3"), FileAccess::ReadWrite));
  EXPECT_EQ(asked, WriteOp::Open);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(writer.OpenUtf8(Path("new.mp3"), FileAccess::Replace));
  EXPECT_EQ(asked, WriteOp::Create);
  EXPECT_FALSE(fs::exists(Path("new.mp3"))) << "a failed create leaves no file";

  // The writer opens with no hook installed, and the failing hook returns only afterwards, so each
  // case below fails inside a handle that is already open.
  SetWriteFaultHook({});
  reader.Close();
  ASSERT_TRUE(writer.OpenUtf8(Path("song.mp3"), FileAccess::ReadWrite));
  SetWriteFaultHook([&asked](WriteOp op) {
    asked = op;
    return true;
  });
  // Each case pairs a call on the open writer with the operation the seam must be asked about and
  // the errno the failure must leave: ENOSPC for Write, EIO for every other operation.
  struct Case {
    WriteOp op;
    int error;
    std::function<bool()> call;  // true when the call succeeded
  };
  FileTimes times;
  const Case cases[] = {
      {WriteOp::Read, EIO, [&] { return writer.Read(bytes, 4) >= 0; }},
      {WriteOp::Read, EIO, [&] { return writer.ReadAt(bytes, 4, 2) >= 0; }},
      {WriteOp::Write, ENOSPC, [&] { return writer.Write("x", 1); }},
      {WriteOp::Seek, EIO, [&] { return writer.Seek(1) >= 0; }},
      {WriteOp::Seek, EIO, [&] { return writer.SeekFromEnd(-1) >= 0; }},
      {WriteOp::Truncate, EIO, [&] { return writer.Truncate(2); }},
      {WriteOp::Sync, EIO, [&] { return writer.Sync(); }},
      {WriteOp::GetTimes, EIO, [&] { return writer.GetTimes(times); }},
      {WriteOp::SetTimes, EIO, [&] { return writer.SetTimes(times); }},
  };
  for (const Case& c : cases) {
    // errno is reset before each call so the check sees the value that call set, not one left over
    // from the previous case.
    errno = 0;
    EXPECT_FALSE(c.call()) << static_cast<int>(c.op);
    EXPECT_EQ(asked, c.op);
    EXPECT_EQ(errno, c.error) << static_cast<int>(c.op);
  }
  SetWriteFaultHook({});
  // Write and Truncate(2) would have changed these ten bytes had they gone through, so the
  // unchanged content shows the seam stopped them before the file was touched.
  EXPECT_EQ(Content("song.mp3"), "0123456789") << "no failed operation changed the file";
}

TEST_F(FileHandleTest, ReplaceEmptiesTheFileButNotAHeldOneNorALinksTarget) {
  Put("song.mp3", "old");
  {
    FileHandle holder;
    // holder keeps the file open ReadWrite until the block ends; while it does, Replace from
    // another handle fails with EWOULDBLOCK and empties nothing.
    ASSERT_TRUE(holder.OpenUtf8(Path("song.mp3"), FileAccess::ReadWrite));
    FileHandle other;
    EXPECT_FALSE(other.OpenUtf8(Path("song.mp3"), FileAccess::Replace));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(Content("song.mp3"), "old");
  }
  // Replace through a symbolic link fails with ELOOP, and the link's target keeps its old content.
  fs::create_symlink(Path("song.mp3"), Path("link.mp3"));
  FileHandle file;
  EXPECT_FALSE(file.OpenUtf8(Path("link.mp3"), FileAccess::Replace));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(Content("song.mp3"), "old");

  ASSERT_TRUE(file.OpenUtf8(Path("song.mp3"), FileAccess::Replace));
  EXPECT_EQ(file.Size(), 0);
  EXPECT_TRUE(file.Write("new", 3));
  file.Close();
  EXPECT_EQ(Content("song.mp3"), "new");
}

}  // namespace
// A rewrite copies the audio with CopyFrom: every byte must arrive, a sparse
// file's holes (the middle, and a file that ends in one) must stay holes, a
// source shorter than asked stops the copy, and a failing write is reported.
TEST_F(FileHandleTest, CopyFromCopiesEveryByteAndKeepsHoles) {
  // The hole is 8 MiB (8,388,608 bytes); the block check at the end passes only if the copy takes
  // less than half of that on disk.
  constexpr int64_t kHole = int64_t{8} << 20;
  struct Case {
    const char* name;
    bool endsInHole;
  };
  for (const Case c : {Case{"hole in the middle", false}, Case{"ends in a hole", true}}) {
    SCOPED_TRACE(c.name);
    const std::string head = "ID3 tag and first frames", tail = "last frames and TAG";
    {
      std::ofstream out(Path("sparse.mp3"), std::ios::binary | std::ios::trunc);
      out << head;
      out.seekp(static_cast<std::streamoff>(head.size() + kHole));
      if (!c.endsInHole) out << tail;
    }
    // Seeking past the end writes nothing, so without tail the file would stop after the 24-byte
    // head; resize_file gives it the full 24 + kHole bytes, ending in the hole.
    if (c.endsInHole) fs::resize_file(Path("sparse.mp3"), head.size() + kHole);
    const int64_t size = static_cast<int64_t>(fs::file_size(Path("sparse.mp3")));

    FileHandle source, copy;
    ASSERT_TRUE(source.OpenUtf8(Path("sparse.mp3"), FileAccess::Read));
    ASSERT_TRUE(copy.OpenUtf8(Path("copy.mp3"), FileAccess::Replace));
    ASSERT_TRUE(copy.Write("new tag", 7));
    // Because the source starts at byte 3, CopyFrom, asked for the whole file size, can deliver
    // only size − 3 bytes before the source ends, and it returns that count.
    ASSERT_EQ(source.Seek(3), 3);
    uint8_t scratch[4096];
    EXPECT_EQ(copy.CopyFrom(source, size, scratch), size - 3) << "the source ends before the length asked";
    EXPECT_EQ(source.Position(), size);
    EXPECT_EQ(copy.Position(), 7 + size - 3);
    ASSERT_TRUE(copy.Write("!", 1)) << "the copy's position is where the next write goes";
    copy.Close();

    // The expected text is the 7-byte new tag, then the source from byte 3 with the zeros the hole
    // reads as, then the appended "!".
    std::string expected = "new tag" + Content("sparse.mp3").substr(3) + "!";
    EXPECT_EQ(Content("copy.mp3"), expected);
    struct stat st;
    ASSERT_EQ(stat(Path("copy.mp3").c_str(), &st), 0);
    // st_blocks counts 512-byte units, so this bounds the disk space the copy uses to under 4 MiB.
    EXPECT_LT(static_cast<int64_t>(st.st_blocks) * 512, kHole / 2) << "the hole was written out as zeros";
  }

  // Uses the sparse.mp3 left by the last case; the hook fails only Write, so reads of the source
  // go through while the copy fails with -1 and ENOSPC, and the fixture clears the hook
  // afterwards.
  FileHandle source, copy;
  ASSERT_TRUE(source.OpenUtf8(Path("sparse.mp3"), FileAccess::Read));
  ASSERT_TRUE(copy.OpenUtf8(Path("copy.mp3"), FileAccess::Replace));
  SetWriteFaultHook([](WriteOp op) { return op == WriteOp::Write; });
  uint8_t scratch[16];
  EXPECT_EQ(copy.CopyFrom(source, 100, scratch), -1);
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace tagwell
