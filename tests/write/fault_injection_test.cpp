// Fault injection for the tag writers: every file operation of a write is made
// to fail in turn, the writing process is killed at every step and at random
// moments, and the disk is made to run full, on file systems that can swap two
// names in one step and on those that cannot. After each, and at every step of a
// write, the MP3 name holds the file unchanged or completely new (both tags new or
// both old when the ID3v2 tag is rewritten), and the recovery of the folder
// leaves nothing beside it.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/addin_state.h"
#include "core/settings.h"
#include "support/text.h"
#include "tags/id3v1_writer.h"
#include "tags/id3v2_encoder.h"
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

struct Scenario {
  const char* name;
  std::string before;
  std::function<Id3v2TagInfo()> values;
  Id3v1Tag trailer{};  // version 0: the trailer is not asked to change
};

Id3v1Tag Trailer(int32_t version, const std::u16string& title = u"") {
  Id3v1Tag tag;
  tag.version = version;
  tag.title = title;
  tag.genre = 255;
  return tag;
}

std::vector<Scenario> Scenarios() {
  const std::string audio = testing::MpegAudio(40);
  const std::string old = Tag(3, {Frame(3, "TIT2", "\0old"s), Frame(3, "APIC", "picture"), Frame(3, "TALB", "\0a"s)}, 2000);
  auto title = [](size_t length) {
    return [length] {
      Id3v2TagInfo info;
      info.version = kTagV2_3;
      info.frames = {Value(u"TIT2", {std::u16string(length, u't')}), Value(u"COMM", {u"eng", u"", u"c"})};
      return info;
    };
  };
  auto removal = [] {
    Id3v2TagInfo info;
    info.version = kTagNone;
    return info;
  };
  return {
      {"in place", old + audio + testing::V1Tag("v1"), title(100)},
      {"rewrite", old + audio + testing::V1Tag("v1"), title(5000)},
      {"rewrite without old tag", audio, title(50)},
      {"removal", old + audio, removal},
      // Both tags change: the new trailer rides in the rewritten file.
      {"rewrite with a new trailer", old + audio + testing::V1Tag("v1"), title(5000), Trailer(kTagV1_0, u"new v1")},
      {"rewrite adding a trailer", old + audio, title(5000), Trailer(kTagV1_1, u"added")},
      {"removal of both tags", old + audio + testing::V1Tag("v1"), removal, Trailer(kTagNone)},
  };
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetWriterState();
    ::setenv("TAGWELL_STATE_DIR", state_.path().c_str(), 1);  // the recovery's log lines
    ResetOperationLog();
  }
  void TearDown() override {
    SetWriteFaultHook({});
    ::unsetenv("TAGWELL_STATE_DIR");
    ResetOperationLog();
  }

  // On a file system that cannot swap two names (noSwap_), the swap fails as
  // renameat2 does there; the hooks below ask this first.
  bool SwapRefused(WriteOp op) const {
    if (!noSwap_ || op != WriteOp::Exchange) return false;
    errno = EINVAL;
    return true;
  }
  std::string Mode() const { return noSwap_ ? " (no swap)" : ""; }

  testing::fs::path Path() const { return folder_ / "song.mp3"; }
  testing::fs::path Backup() const { return folder_ / "song.OLD"; }
  testing::fs::path Temp() const { return folder_ / "song.KZR"; }

  StatusCode RunWrite(const Scenario& s) {
    Id3v2TagInfo info = s.values();
    StatusCode status = status::kOk;
    status =
        WriteTags(FromUtf8(Path().string()), s.trailer, info, testing::WriterOptions(), testing::WriterBuffer()).status;
    return status;
  }

  // The new content and the number of file operations of a fault-free write.
  std::pair<std::string, int> Expected(const Scenario& s) {
    Fresh(s);
    int steps = 0;
    SetWriteFaultHook([this, &steps](WriteOp op) {
      ++steps;
      return SwapRefused(op);
    });
    EXPECT_EQ(RunWrite(s), status::kOk) << s.name;
    SetWriteFaultHook({});
    return {ReadBytes(Path()), steps};
  }

  void Fresh(const Scenario& s) {
    testing::fs::remove(Backup());
    testing::fs::remove(Temp());
    WriteBytes(Path(), s.before);
  }

  // The state after an interrupted write: old or new under the MP3 file's name;
  // the folder's recovery then leaves that file alone and nothing beside it.
  void ExpectWhole(const Scenario& s, const std::string& after, const std::string& where) {
    ASSERT_TRUE(testing::fs::exists(Path())) << where << ": the MP3 name is gone";
    const std::string now = ReadBytes(Path());
    EXPECT_TRUE(now == s.before || now == after) << where << ": the MP3 file is neither old nor new";
    EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(now), testing::AudioSlice(s.before))) << where;
    EXPECT_FALSE(testing::fs::exists(Backup())) << where;
    RecoverInterruptedWrites(State().tables.messages, folder_.path().string());
    std::vector<std::string> names;
    for (const auto& entry : testing::fs::directory_iterator(folder_.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"song.mp3"}) << where << ": left behind after the recovery";
    EXPECT_TRUE(testing::SameBytes(ReadBytes(Path()), now)) << where << ": the recovery changed the MP3 file";
  }

  testing::TempFolder folder_;
  testing::TempFolder state_;
  bool noSwap_ = false;
};

TEST_F(FaultTest, EveryOperationFailingInTurn) {
  for (const bool noSwap : {false, true}) {
    noSwap_ = noSwap;
    for (const Scenario& s : Scenarios()) {
      const auto [after, steps] = Expected(s);
      ASSERT_FALSE(after == s.before) << s.name;
      ASSERT_GT(steps, 3) << s.name;
      for (int k = 1; k <= steps; ++k) {
        Fresh(s);
        int seen = 0;
        WriteOp failed{};
        SetWriteFaultHook([&, k](WriteOp op) {
          if (++seen != k) return SwapRefused(op);
          failed = op;
          return true;
        });
        const StatusCode status = RunWrite(s);
        SetWriteFaultHook({});
        const std::string where = std::string(s.name) + Mode() + ", operation " + std::to_string(k) + " (kind " +
                                  std::to_string(static_cast<int>(failed)) + ") failing, status " +
                                  std::to_string(StatusNumber(status));
        ASSERT_TRUE(testing::fs::exists(Path())) << where;
        const std::string now = ReadBytes(Path());
        switch (status) {
          case status::kOk:  // only the times could not be read or set
            EXPECT_TRUE(failed == WriteOp::GetTimes || failed == WriteOp::SetTimes) << where;
            EXPECT_TRUE(testing::SameBytes(now, after)) << where;
            break;
          case status::kDeleteFailed:  // the swapped-out old file stays under the temporary name
            EXPECT_FALSE(noSwap) << where;
            EXPECT_TRUE(testing::SameBytes(now, after)) << where;
            EXPECT_TRUE(testing::SameBytes(ReadBytes(Temp()), s.before)) << where;
            EXPECT_FALSE(testing::fs::exists(Backup())) << where;
            break;
          case status::kMoveFailed:
            EXPECT_TRUE(testing::SameBytes(now, s.before)) << where << ": both tags stay old";
            EXPECT_TRUE(testing::SameBytes(ReadBytes(Temp()), after)) << where << ": the temporary file stays, whole";
            EXPECT_FALSE(testing::fs::exists(Backup())) << where;
            break;
          case status::kOpenReadWriteFailed:
          case status::kCreateFailed:
          case status::kWriteFailed:
            EXPECT_TRUE(testing::SameBytes(now, s.before)) << where;
            EXPECT_FALSE(testing::fs::exists(Temp())) << where << ": a failed rewrite removes its temporary file";
            EXPECT_FALSE(testing::fs::exists(Backup())) << where;
            break;
          default:
            ADD_FAILURE() << where << ": unexpected status";
        }
      }
    }
  }
}

TEST_F(FaultTest, TheMp3NameHoldsAWholeFileAtEveryStep) {
  // Looked at before every file operation of a write, and once after it.
  for (const bool noSwap : {false, true}) {
    noSwap_ = noSwap;
    for (const Scenario& s : Scenarios()) {
      const std::string after = Expected(s).first;
      Fresh(s);
      int step = 0;
      SetWriteFaultHook([&](WriteOp op) {
        ++step;
        const std::string where = std::string(s.name) + Mode() + ", before operation " + std::to_string(step) +
                                  " (kind " + std::to_string(static_cast<int>(op)) + ")";
        EXPECT_TRUE(testing::fs::exists(Path())) << where << ": the MP3 name is gone";
        const std::string now = ReadBytes(Path());
        EXPECT_TRUE(now == s.before || now == after) << where << ": the MP3 file is neither old nor new";
        EXPECT_FALSE(testing::fs::exists(Backup())) << where;
        return SwapRefused(op);
      });
      EXPECT_EQ(RunWrite(s), status::kOk) << s.name << Mode();
      SetWriteFaultHook({});
      EXPECT_TRUE(testing::SameBytes(ReadBytes(Path()), after)) << s.name << Mode();
      EXPECT_FALSE(testing::fs::exists(Temp())) << s.name << Mode();
      EXPECT_FALSE(testing::fs::exists(Backup())) << s.name << Mode();
    }
  }
}

TEST_F(FaultTest, BothTagsChangeInOneStepWhenTheId3v2TagIsRewritten) {
  // The reference is the old order: the trailer in place, then the ID3v2 rewrite.
  for (const Scenario& s : Scenarios()) {
    if (s.trailer.version == 0) continue;
    Fresh(s);
    Id3v2TagInfo info = s.values();
    StatusCode status = status::kOk;
    WriteId3v1(FromUtf8(Path().string()), s.trailer, testing::WriterOptions());
    status = WriteId3v2(FromUtf8(Path().string()), info, testing::WriterOptions(), testing::WriterBuffer()).status;
    ASSERT_EQ(status, status::kOk) << s.name;
    const std::string reference = ReadBytes(Path());
    ASSERT_NE(reference.substr(reference.size() - 128), s.before.substr(s.before.size() - 128)) << s.name;

    // Together: only the temporary file is written to, and no file is cut.
    Fresh(s);
    bool mp3Changed = false;
    SetWriteFaultHook([&](WriteOp op) {
      if (op == WriteOp::Write || op == WriteOp::Truncate) mp3Changed = mp3Changed || ReadBytes(Path()) != s.before;
      if (op == WriteOp::Truncate) ADD_FAILURE() << s.name << ": a file was cut";
      return false;
    });
    EXPECT_EQ(RunWrite(s), status::kOk) << s.name;
    SetWriteFaultHook({});
    EXPECT_FALSE(mp3Changed) << s.name;
    EXPECT_TRUE(testing::SameBytes(ReadBytes(Path()), reference)) << s.name;
  }
}

TEST_F(FaultTest, KilledAtEveryStep) {
  for (const bool noSwap : {false, true}) {
    noSwap_ = noSwap;
    for (const Scenario& s : Scenarios()) {
      const auto [after, steps] = Expected(s);
      for (int k = 1; k <= steps + 1; ++k) {
        Fresh(s);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          int seen = 0;
          SetWriteFaultHook([this, &seen, k](WriteOp op) {
            if (++seen == k) ::kill(::getpid(), SIGKILL);
            return SwapRefused(op);
          });
          RunWrite(s);
          ::_exit(0);
        }
        int wstatus = 0;
        ::waitpid(child, &wstatus, 0);
        const bool killed = WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
        EXPECT_EQ(killed, k <= steps) << s.name << Mode() << " step " << k;
        ExpectWhole(s, after, std::string(s.name) + Mode() + ", killed before operation " + std::to_string(k));
      }
    }
  }
}

TEST_F(FaultTest, KilledAtRandomMomentsOfALargeRewrite) {
  // 12 MB of audio: the copy and flush take long enough for kills to land inside them.
  Scenario s{"large rewrite", Tag(3, {Frame(3, "TIT2", "\0old"s)}) + testing::MpegAudio(30000, 3),
             [] {
               Id3v2TagInfo info;
               info.version = kTagV2_4;
               info.frames = {Value(u"TIT2", {u"new title"})};
               return info;
             }};
  State().settings[WRITE_KeepExistingOtherFrames] = false;
  const auto expected = Expected(s);
  const std::string& after = expected.first;
  const auto start = std::chrono::steady_clock::now();
  Fresh(s);
  {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(StatusNumber(RunWrite(s)));
    ::waitpid(child, nullptr, 0);
  }
  const auto full = std::chrono::steady_clock::now() - start;
  for (int i = 1; i <= 8; ++i) {
    Fresh(s);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(StatusNumber(RunWrite(s)));
    std::this_thread::sleep_for(full * i / 8);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ExpectWhole(s, after, "killed after " + std::to_string(i) + "/8 of a write");
  }
}

TEST_F(FaultTest, FullDiskDuringTheCopy) {
  // The file size limit makes the temporary file's writes fail part-way (EFBIG),
  // as a full disk would (ENOSPC).
  Scenario s{"full disk", Tag(3, {Frame(3, "TIT2", "\0old"s)}) + testing::MpegAudio(3000, 5),
             [] {
               Id3v2TagInfo info;
               info.version = kTagV2_3;
               info.frames = {Value(u"TIT2", {std::u16string(3000, u'x')})};
               return info;
             }};
  for (rlim_t limit : {rlim_t{100}, rlim_t{5000}, rlim_t{600000}, rlim_t{1200000}}) {
    Fresh(s);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit r = {limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &r);
      ::_exit(StatusNumber(RunWrite(s)));
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), StatusNumber(status::kWriteFailed)) << limit;
    EXPECT_TRUE(testing::SameBytes(ReadBytes(Path()), s.before)) << limit;
    EXPECT_FALSE(testing::fs::exists(Temp())) << limit;
  }
}

TEST_F(FaultTest, Id3v1WriterNeverTouchesTheAudio) {
  const std::string audio = Tag(3, {Frame(3, "TIT2", "\0t"s)}) + testing::MpegAudio(5);
  const std::string lyrics = "LYRICSBEGINLYR00005hello000024LYRICS200";
  const std::string before = audio + lyrics + testing::V1Tag("old");
  Id3v1Tag tag;
  tag.version = kTagV1_1;
  tag.title = u"new";
  tag.track = 3;
  int steps = 0;
  WriteBytes(Path(), before);
  SetWriteFaultHook([&steps](WriteOp) {
    ++steps;
    return false;
  });
  WriteId3v1(FromUtf8(Path().string()), tag, testing::WriterOptions());
  SetWriteFaultHook({});
  const std::string after = ReadBytes(Path());
  ASSERT_EQ(after.size(), before.size()) << "the new tag replaces the old one; the lyrics stay";
  for (int k = 1; k <= steps; ++k) {
    WriteBytes(Path(), before);
    int seen = 0;
    SetWriteFaultHook([&seen, k](WriteOp) { return ++seen == k; });
    WriteId3v1(FromUtf8(Path().string()), tag, testing::WriterOptions());
    SetWriteFaultHook({});
    const std::string now = ReadBytes(Path());
    EXPECT_TRUE(testing::SameBytes(now.substr(0, audio.size() + lyrics.size()), audio + lyrics)) << "operation " << k;
  }
}

}  // namespace
}  // namespace tagwell
