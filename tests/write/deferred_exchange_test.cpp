// Rewrites whose flush and renames run on worker threads: the files end exactly
// as a synchronous write leaves them, results carry the caller's tickets, a file
// touched again waits for its pending exchange, failures in the workers keep the
// old file, and a process killed mid-run leaves every file whole under its name,
// with nothing beside it once the folder is recovered.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/addin_state.h"
#include "core/settings.h"
#include "support/text.h"
#include "tags/deferred_exchange.h"
#include "tags/id3v1_writer.h"
#include "tags/id3v2_writer.h"
#include "tags/write_io.h"
#include "write/crash_recovery.h"
#include "write/operation_log.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

using namespace std::string_literals;
using testing::Frame;
using testing::ReadBytes;
using testing::Tag;
using testing::Value;
using testing::WriteBytes;

// Twelve files: even ones with room for the new tag (written in place), odd ones
// without (rewritten).
std::vector<std::string> Originals() {
  // Even-numbered files get 3000 bytes of padding, odd ones none. Each file's title and audio also
  // differ by i, so results cannot be mixed up unnoticed.
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    const size_t padding = i % 2 == 0 ? 3000 : 0;
    files.push_back(Tag(3, {Frame(3, "TIT2", "\0old " + std::to_string(i)), Frame(3, "TALB", "\0album"s)}, padding) +
                    testing::MpegAudio(20 + i, static_cast<uint32_t>(i)) + testing::V1Tag("v1"));
  }
  return files;
}

Id3v2TagInfo NewValues(const std::u16string& title) {
  Id3v2TagInfo info;
  info.version = kTagV2_3;
  info.frames = {Value(u"TIT2", {title}), Value(u"COMM", {u"eng", u"", u"a comment"})};
  return info;
}

// Writes a new title into the file; a rewrite hands its exchange to `exchanges` when given.
WriteOutcome Write(const testing::fs::path& path, const std::u16string& title, DeferredExchanges* exchanges = nullptr) {
  // With exchanges null the write is synchronous. Otherwise a rewrite may be handed to exchanges
  // and finish later.
  Id3v2TagInfo info = NewValues(title);
  TagWriteOptions options = testing::WriterOptions();
  options.exchanges = exchanges;
  return WriteId3v2(FromUtf8(path.string()), info, options, testing::WriterBuffer());
}

class DeferredExchangeTest : public ::testing::Test {
 protected:
  // TearDown clears the hook so that a case's fault hook cannot reach the next test.
  void SetUp() override { testing::ResetWriterState(); }
  void TearDown() override { SetWriteFaultHook({}); }

  testing::fs::path File(int i) const { return folder_ / ("song" + std::to_string(i) + ".mp3"); }
  // Side files share the MP3's stem, e.g. song3.KZR and song3.OLD for song3.mp3.
  testing::fs::path SideFile(int i, const char* extension) const {
    return folder_ / ("song" + std::to_string(i) + "." + extension);
  }

  testing::TempFolder folder_;
};

TEST_F(DeferredExchangeTest, SameFilesAsSynchronousWritesAndResultsByTicket) {
  const std::vector<std::string> originals = Originals();
  // The synchronous writer's results are the reference.
  std::vector<std::string> expected;
  std::vector<int64_t> expectedSizes;
  std::vector<bool> expectedModified;
  for (size_t i = 0; i < originals.size(); ++i) {
    WriteBytes(File(0), originals[i]);
    const WriteOutcome out = Write(File(0), u"new title " + FromUtf8(std::to_string(i)));
    ASSERT_EQ(out.status, status::kOk) << i;
    expected.push_back(ReadBytes(File(0)));
    expectedSizes.push_back(out.size);
    expectedModified.push_back(out.modified);
  }
  // Only now are the originals put under their own names for the deferred run.
  for (size_t i = 0; i < originals.size(); ++i) WriteBytes(File(static_cast<int>(i)), originals[i]);

  std::map<uint64_t, ExchangeResult> results;
  {
    DeferredExchanges exchanges(3, 4);
    for (size_t i = 0; i < originals.size(); ++i) {
      // Label sets the ticket that the next handed-over exchange carries; Has reports whether that
      // ticket was handed over.
      exchanges.Label(100 + i);
      const WriteOutcome out =
          Write(File(static_cast<int>(i)), u"new title " + FromUtf8(std::to_string(i)), &exchanges);
      ASSERT_EQ(out.status, status::kOk) << i;
      EXPECT_EQ(out.modified, expectedModified[i]) << i;
      EXPECT_EQ(exchanges.Has(100 + i), i % 2 == 1) << "only rewrites are handed over, file " << i;
      // An in-place write is done before Write returns, so its bytes can be checked at once.
      if (i % 2 == 0) {
        EXPECT_TRUE(testing::SameBytes(ReadBytes(File(static_cast<int>(i))), expected[i])) << i;
      }
      // Results are keyed by ticket, so it does not matter whether TakeFinished reports an
      // exchange during the loop or Finish reports it after.
      for (ExchangeResult& r : exchanges.TakeFinished()) results[r.ticket] = r;
    }
    for (ExchangeResult& r : exchanges.Finish()) results[r.ticket] = r;
  }
  // Only the six rewrites report results; in-place writes report none.
  ASSERT_EQ(results.size(), originals.size() / 2);
  for (size_t i = 1; i < originals.size(); i += 2) {
    ASSERT_TRUE(results.count(100 + i)) << i;
    const ExchangeResult& r = results[100 + i];
    EXPECT_EQ(r.status, status::kOk) << i;
    EXPECT_EQ(r.size, expectedSizes[i]) << i;
    EXPECT_EQ(r.path, File(static_cast<int>(i)).string());
  }
  // Once exchanges is gone, every file matches the synchronous reference and no side file remains.
  for (size_t i = 0; i < originals.size(); ++i) {
    EXPECT_TRUE(testing::SameBytes(ReadBytes(File(static_cast<int>(i))), expected[i])) << i;
    EXPECT_FALSE(testing::fs::exists(SideFile(static_cast<int>(i), "KZR"))) << i;
    EXPECT_FALSE(testing::fs::exists(SideFile(static_cast<int>(i), "OLD"))) << i;
  }
}

TEST_F(DeferredExchangeTest, LaterWritesOfTheSameFileWaitForItsExchange) {
  const std::string original = Originals()[1];  // no padding: rewritten
  WriteBytes(File(1), original);
  // "Song1.MP3" is another file whose side files share the names of song1.mp3's.
  const testing::fs::path twin = folder_ / "song1.MP3";
  WriteBytes(twin, original);
  // Through a symbolic link and a roundabout spelling, the same file again.
  const testing::fs::path link = folder_ / "link.mp3";
  testing::fs::create_symlink(File(1), link);
  const testing::fs::path roundabout = folder_ / "." / ("song1.mp3");
  {
    DeferredExchanges exchanges(4, 8);
    // Titles grow from 4000 to 20000 characters, so the order in which the writes land shows in
    // the final title.
    EXPECT_EQ(Write(File(1), std::u16string(4000, u'a'), &exchanges).status, status::kOk);
    // Would fail to create song1.KZR while it is in use.
    EXPECT_EQ(Write(twin, std::u16string(4000, u'b'), &exchanges).status, status::kOk);
    EXPECT_EQ(Write(link, std::u16string(9000, u'c'), &exchanges).status, status::kOk);
    EXPECT_EQ(Write(roundabout, std::u16string(20000, u'd'), &exchanges).status, status::kOk);
    Id3v1Tag v1;
    v1.version = kTagV1_0;
    v1.title = u"v1 after the rewrite";
    TagWriteOptions options = testing::WriterOptions();
    options.exchanges = &exchanges;
    WriteId3v1(FromUtf8(File(1).string()), v1, options);  // must not be undone by a pending exchange
    for (const ExchangeResult& r : exchanges.Finish()) EXPECT_EQ(r.status, status::kOk) << r.path;
  }
  const std::string now = ReadBytes(File(1));
  // However the exchanges interleaved, the audio between the tags is the original's.
  EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(now), testing::AudioSlice(original)));
  EXPECT_NE(now.find(std::string(20000, 'd')), std::string::npos) << "the last title wins";
  // The ID3v1 trailer is the last 128 bytes, and its title follows "TAG", so it starts 125 bytes
  // from the end. "v1 after the rewrite" is exactly 20 characters.
  EXPECT_EQ(now.substr(now.size() - 125, 20), "v1 after the rewrite");
  EXPECT_NE(ReadBytes(twin).find(std::string(4000, 'b')), std::string::npos);
  // The write went through the link, which is still a link rather than a regular file.
  EXPECT_TRUE(testing::fs::is_symlink(link));
}

TEST_F(DeferredExchangeTest, FailuresInTheWorkersKeepTheOldFile) {
  struct Case {
    WriteOp failing;
    int occurrence;  // which call of that operation on a worker thread fails
    StatusCode status;
  };
  const Case cases[] = {
      {WriteOp::Read, 1, status::kWriteFailed},   // the copy of the audio cannot read the MP3 file
      {WriteOp::Write, 1, status::kWriteFailed},  // nor write the new file
      {WriteOp::Sync, 1, status::kWriteFailed},
      {WriteOp::Exchange, 1, status::kMoveFailed},
      {WriteOp::Remove, 1, status::kDeleteFailed},
  };
  // Faults count only on worker threads, told apart from this thread by id, so the synchronous
  // part of each write runs free of them.
  const std::thread::id writer = std::this_thread::get_id();
  const std::string original = Originals()[1];
  for (const Case& c : cases) {
    WriteBytes(File(1), original);
    testing::fs::remove(SideFile(1, "KZR"));
    testing::fs::remove(SideFile(1, "OLD"));
    // The counter is atomic because workers may call the hook concurrently; it starts fresh for
    // each case.
    std::atomic<int> seen = 0;
    SetWriteFaultHook([&seen, c, writer](WriteOp op) {
      return op == c.failing && std::this_thread::get_id() != writer && ++seen == c.occurrence;
    });
    std::vector<ExchangeResult> results;
    {
      DeferredExchanges exchanges(2, 2);
      exchanges.Label(7);
      // The caller's write succeeds; a worker's failure surfaces only in the result for ticket 7.
      EXPECT_EQ(Write(File(1), u"new", &exchanges).status, status::kOk) << "the failure comes with the exchange's result";
      results = exchanges.Finish();
    }
    SetWriteFaultHook({});
    const std::string where = "operation " + std::to_string(static_cast<int>(c.failing)) + " #" +
                              std::to_string(c.occurrence);
    ASSERT_EQ(results.size(), 1u) << where;
    EXPECT_EQ(results[0].ticket, 7u) << where;
    EXPECT_EQ(results[0].status, c.status) << where;
    // A failed exchange reports size 0.
    EXPECT_EQ(results[0].size, 0) << where;
    const std::string now = ReadBytes(File(1));
    // No case leaves song1.OLD behind.
    EXPECT_FALSE(testing::fs::exists(SideFile(1, "OLD"))) << where;
    // On kDeleteFailed the swap already happened: the new file holds the MP3 name and the original
    // stays under song1.KZR. Other failures leave the original in place, with song1.KZR left only
    // when the move failed.
    if (c.status == status::kDeleteFailed) {
      EXPECT_NE(now.find("new"), std::string::npos) << where << ": the new file is in place";
      EXPECT_TRUE(testing::SameBytes(ReadBytes(SideFile(1, "KZR")), original)) << where << ": the old one beside it";
    } else {
      EXPECT_TRUE(testing::SameBytes(now, original)) << where;
      EXPECT_EQ(testing::fs::exists(SideFile(1, "KZR")), c.status == status::kMoveFailed) << where;
    }
  }
}

// A full deferred run is timed first. Then each of 11 children is killed after k tenths of that
// time, k from 0 to 10, spreading the kills across the run.
TEST_F(DeferredExchangeTest, KilledMidRunLeavesEveryFileWhole) {
  const std::vector<std::string> originals = Originals();
  std::vector<std::string> expected;
  for (size_t i = 0; i < originals.size(); ++i) {
    // The references come from synchronous writes through File(0), as in the first test.
    WriteBytes(File(0), originals[i]);
    ASSERT_EQ(Write(File(0), u"new title").status, status::kOk);
    expected.push_back(ReadBytes(File(0)));
  }
  auto runAll = [&] {
    DeferredExchanges exchanges(4, 8);
    for (size_t i = 0; i < originals.size(); ++i) Write(File(static_cast<int>(i)), u"new title", &exchanges);
  };
  // fresh restores every original and removes any side file that a killed run left.
  auto fresh = [&] {
    for (size_t i = 0; i < originals.size(); ++i) {
      WriteBytes(File(static_cast<int>(i)), originals[i]);
      testing::fs::remove(SideFile(static_cast<int>(i), "KZR"));
      testing::fs::remove(SideFile(static_cast<int>(i), "OLD"));
    }
  };
  testing::TempFolder state;  // the recovery's log lines
  ::setenv("TAGWELL_STATE_DIR", state.path().c_str(), 1);
  ResetOperationLog();
  fresh();
  const auto start = std::chrono::steady_clock::now();
  runAll();
  const auto full = std::chrono::steady_clock::now() - start;
  for (int k = 0; k <= 10; ++k) {
    fresh();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      runAll();
      ::_exit(0);
    }
    // k = 0 kills at once; k = 10 waits the full measured time.
    std::this_thread::sleep_for(full * k / 10);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (size_t i = 0; i < originals.size(); ++i) {
      const int n = static_cast<int>(i);
      const std::string where = "kill " + std::to_string(k) + "/10, file " + std::to_string(i);
      ASSERT_TRUE(testing::fs::exists(File(n))) << where << ": the MP3 name is gone";
      const std::string now = ReadBytes(File(n));
      // Each file is either untouched or completely rewritten, never in between.
      EXPECT_TRUE(now == originals[i] || now == expected[i]) << where;
      EXPECT_FALSE(testing::fs::exists(SideFile(n, "OLD"))) << where;
    }
    // Recovery must clear whatever the killed child left beside the files, so that only the 12 MP3
    // files remain.
    RecoverInterruptedWrites(State().tables.messages, folder_.path().string());
    size_t entries = 0;
    for (const auto& entry : testing::fs::directory_iterator(folder_.path())) {
      EXPECT_EQ(entry.path().extension(), ".mp3") << "kill " << k << "/10: " << entry.path() << " left behind";
      ++entries;
    }
    EXPECT_EQ(entries, originals.size()) << "kill " << k << "/10";
  }
  ::unsetenv("TAGWELL_STATE_DIR");
  // The log is reset after unsetenv so that it no longer points into state, which is deleted when
  // the test ends.
  ResetOperationLog();
}

}  // namespace
}  // namespace tagwell
