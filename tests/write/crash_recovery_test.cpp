// Recovery of interrupted writes: each leftover an interrupted write can leave is
// built in a folder of its own, the folder is recovered, and the files that stay,
// their bytes, the log lines and the messages on stderr are checked; files that
// are no leftovers, and leftovers a running writer holds, stay as they are.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/addin_state.h"
#include "support/text.h"
#include "write/crash_recovery.h"
#include "write/operation_log.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

using namespace std::string_literals;
using testing::Frame;
using testing::ReadBytes;
using testing::Tag;
using testing::WriteBytes;

// A song as it was, and as a rewrite (new ID3v2 tag with padding, new trailer) made it.
const std::string kAudio = testing::MpegAudio(30, 7);
// kOld and kNew differ in both tags but carry the same kAudio between them. The cases that restore
// from the rewritten file pair files sharing that audio; otherAudio below breaks it, and the
// backup wins.
const std::string kOld = Tag(3, {Frame(3, "TIT2", "\0old"s)}) + kAudio + testing::V1Tag("old");
const std::string kNew = Tag(4, {Frame(4, "TIT2", "\3new"s)}, 1500) + kAudio + testing::V1Tag("new");

// The pid of a process that has ended.
int DeadPid() {
  // The child exits at once, and waitpid reaps it before its pid is returned, since an unreaped
  // child would still hold its pid as a zombie.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// The pid is part of the name, which is how the cases tell a dead copier's part (removed) from one
// whose pid still runs (kept). ".tagwell-copy-x.part" has no pid and stays.
std::string PartName(int pid) { return ".tagwell-copy-" + std::to_string(pid) + "-3.part"; }

// Maps each top-level file name to its bytes; the sorted map lets whole listings be compared
// whatever order the directory yields.
std::map<std::string, std::string> Listing(const testing::fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : testing::fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadBytes(entry.path());
  }
  return files;
}

class CrashRecoveryTest : public ::testing::Test {
 protected:
  // LogLines reads the log back from state_/tagwell.log, so the variable is set before the log is
  // reset.
  void SetUp() override {
    ::setenv("TAGWELL_STATE_DIR", state_.path().c_str(), 1);
    ResetOperationLog();
    testing::ResetWriterState();
  }
  // Undone after each test so that no later log write aims at state_, which is deleted with the
  // fixture.
  void TearDown() override {
    ::unsetenv("TAGWELL_STATE_DIR");
    ResetOperationLog();
  }

  // The log's lines after its header, as UTF-8.
  std::vector<std::string> LogLines() {
    const std::string bytes = ReadBytes(state_.path() / "tagwell.log");
    std::u16string text;
    // Starting at byte 2 skips the two-byte header. Each pair is read as little-endian UTF-16,
    // e.g. bytes 0x41 0x00 give u'A', and the i + 1 bound drops an odd last byte.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    std::vector<std::string> lines;
    // Only text ended by CR LF becomes a line; anything after the last CR LF is ignored.
    for (size_t at = 0, end; (end = text.find(u"\r\n", at)) != std::u16string::npos; at = end + 2) {
      const std::string line = ToUtf8(text.substr(at, end - at));
      if (line.rfind("1\t", 0) == 0) lines.push_back(line);  // the recovery's lines, with the warning code
    }
    return lines;
  }

  // folder_ serves the held-lock test; the table-driven tests make a TempFolder per case.
  testing::TempFolder folder_;
  testing::TempFolder state_;
};

TEST_F(CrashRecoveryTest, EachLeftoverIsPutRight) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    std::vector<RecoveryKind> steps;
    const char* logged;  // a part of the log line, "" when nothing is logged
  };
  // Paired with kNew both ways round, it covers a rewrite that added both tags and one that
  // removed them.
  const std::string plainOld = kAudio;  // no tags at all before the rewrite
  const std::string otherAudio = Tag(3, {Frame(3, "TIT2", "\0new"s)}) + testing::MpegAudio(30, 8);
  // Building the table already forks once, through PartName(DeadPid()). getppid gives a process
  // that is running while the test runs, so its part must stay.
  const Case cases[] = {
      {"an older exchange stopped between its renames",
       {{"song.OLD", kOld}, {"song.KZR", kNew}},
       {{"song.mp3", kNew}},
       {RecoveryKind::RestoredNew},
       "restored from its complete rewritten file"},
      {"the rewritten file gained both tags",
       {{"song.OLD", plainOld}, {"song.KZR", kNew}},
       {{"song.mp3", kNew}},
       {RecoveryKind::RestoredNew},
       "restored from its complete rewritten file"},
      {"the rewritten file lost both tags",
       {{"song.OLD", kNew}, {"song.KZR", plainOld}},
       {{"song.mp3", plainOld}},
       {RecoveryKind::RestoredNew},
       "restored from its complete rewritten file"},
      {"the rewritten file cut short",
       {{"song.OLD", kOld}, {"song.KZR", kNew.substr(0, kNew.size() / 2)}},
       {{"song.mp3", kOld}},
       {RecoveryKind::RestoredOld},
       "restored from its backup"},
      {"the rewritten file holds other audio",
       {{"song.OLD", kOld}, {"song.KZR", otherAudio}},
       {{"song.mp3", kOld}},
       {RecoveryKind::RestoredOld},
       "restored from its backup"},
      {"a temporary file beside its MP3 file",
       {{"song.mp3", kOld}, {"song.KZR", kNew.substr(0, 900)}},
       {{"song.mp3", kOld}},
       {RecoveryKind::RemovedTemp},
       "leftover temporary file"},
      {"a swapped-out old file beside the new one",
       {{"song.mp3", kNew}, {"song.KZR", kOld}},
       {{"song.mp3", kNew}},
       {RecoveryKind::RemovedTemp},
       "leftover temporary file"},
      {"a temporary file beside an upper-case MP3 name",
       {{"LOUD.MP3", kOld}, {"LOUD.KZR", kNew}},
       {{"LOUD.MP3", kOld}},
       {RecoveryKind::RemovedTemp},
       "leftover temporary file"},
      {"a partial copy of an ended process",
       {{"song.mp3", kOld}, {PartName(DeadPid()), kOld.substr(0, 300)}},
       {{"song.mp3", kOld}},
       {RecoveryKind::RemovedCopyPart},
       "partial copy"},
      {"a partial copy of a running process", {{PartName(::getppid()), "xx"}}, {{PartName(::getppid()), "xx"}}, {}, ""},
      {"a backup alone may be the user's", {{"song.OLD", kOld}}, {{"song.OLD", kOld}}, {}, ""},
      {"a backup beside the MP3 file may be the user's",
       {{"song.mp3", kNew}, {"song.OLD", kOld}},
       {{"song.mp3", kNew}, {"song.OLD", kOld}},
       {},
       ""},
      {"a temporary file alone", {{"song.KZR", kNew}}, {{"song.KZR", kNew}}, {}, ""},
      {"names that only look alike",
       {{"song.kzr", kNew}, {"songKZR", kNew}, {"song.OLD.mp3", kOld}, {".tagwell-copy-x.part", "x"}},
       {{"song.kzr", kNew}, {"songKZR", kNew}, {"song.OLD.mp3", kOld}, {".tagwell-copy-x.part", "x"}},
       {},
       ""},
  };
  // Every case gets a folder of its own. The log file is removed and the log reset so that
  // LogLines sees only this case's lines.
  for (const Case& c : cases) {
    testing::TempFolder folder;
    for (const auto& [name, bytes] : c.before) WriteBytes(folder / name, bytes);
    testing::fs::remove(state_ / "tagwell.log");
    ResetOperationLog();
    ::testing::internal::CaptureStderr();
    const std::vector<RecoveryStep> steps = RecoverInterruptedWrites(State().tables.messages, folder.path().string());
    const std::string err = ::testing::internal::GetCapturedStderr();

    const std::map<std::string, std::string> after = Listing(folder.path());
    // The size check, together with the per-name loop, means no extra file may remain.
    EXPECT_EQ(after.size(), c.after.size()) << c.name;
    for (const auto& [name, bytes] : c.after) {
      // ASSERT ends the test here, since after.at below would throw for a missing name.
      ASSERT_TRUE(after.count(name)) << c.name << ": " << name << " is missing";
      EXPECT_TRUE(testing::SameBytes(after.at(name), bytes)) << c.name << ": " << name;
    }
    std::vector<RecoveryKind> kinds;
    for (const RecoveryStep& s : steps) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, c.steps) << c.name;
    const std::vector<std::string> lines = LogLines();
    // There is one log line per recovery step. Every case has at most one step, so only lines[0]
    // is checked further.
    ASSERT_EQ(lines.size(), c.steps.size()) << c.name;
    if (!c.steps.empty()) {
      EXPECT_NE(lines[0].find(c.logged), std::string::npos) << c.name << ": " << lines[0];
      EXPECT_NE(lines[0].find(folder.path().string()), std::string::npos) << c.name << ": " << lines[0];
      // The stderr message is "tagwell: " plus the log line's last tab-separated field; e.g. a
      // line "1\t...\tX" needs "tagwell: X" in err.
      EXPECT_NE(err.find("tagwell: " + lines[0].substr(lines[0].rfind('\t') + 1)), std::string::npos)
          << c.name << ": " << err;
    } else {
      // With no step taken, recovery writes nothing to stderr.
      EXPECT_EQ(err, "") << c.name;
    }
  }
}

// song.KZR beside song.mp3 is a temporary file to remove, and the pair.OLD/pair.KZR couple is one
// to restore. Both KZR files are locked first.
TEST_F(CrashRecoveryTest, ALeftoverThatARunningWriterHoldsStays) {
  WriteBytes(folder_ / "song.mp3", kOld);
  WriteBytes(folder_ / "song.KZR", kNew);
  WriteBytes(folder_ / "pair.OLD", kOld);
  WriteBytes(folder_ / "pair.KZR", kNew);
  // The writer's lock: another open file of this process conflicts as another process's would.
  const int held = ::open((folder_ / "song.KZR").c_str(), O_RDWR);
  const int heldPair = ::open((folder_ / "pair.KZR").c_str(), O_RDWR);
  // If the lock could not be taken, the check below would prove nothing, so failing to take it
  // ends the test.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(::flock(heldPair, LOCK_EX), 0);
  // While both locks are held, recovery takes no step and all four files stay.
  EXPECT_TRUE(RecoverInterruptedWrites(State().tables.messages, folder_.path().string()).empty());
  EXPECT_EQ(Listing(folder_.path()).size(), 4u);
  ::close(held);
  ::close(heldPair);
  // Once the files are closed, the same call takes both steps: song.KZR is removed, and pair is
  // restored under pair.mp3 as in the first table case.
  EXPECT_EQ(RecoverInterruptedWrites(State().tables.messages, folder_.path().string()).size(), 2u);
  const std::map<std::string, std::string> after = Listing(folder_.path());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after.at("song.mp3"), kOld);
  EXPECT_EQ(after.at("pair.mp3"), kNew);
}

// Recovery is given the names the caller expects. A restored pair takes the listed name whose stem
// matches; with no list it becomes "song.mp3".
TEST_F(CrashRecoveryTest, TheNameACallerExpectsIsTheOneRestored) {
  struct Case {
    std::vector<std::string> present;  // MP3 files that exist besides the pair
    std::vector<std::string> expected;
    const char* restored;
  };
  // Traced: an empty list gives song.mp3; {"song.MP3"} gives song.MP3; other.mp3 is passed over
  // for its stem, giving song.Mp3; with song.MP3 already on disk, the missing song.mp3 is chosen.
  const Case cases[] = {
      {{}, {}, "song.mp3"},
      {{}, {"song.MP3"}, "song.MP3"},
      {{}, {"other.mp3", "song.Mp3"}, "song.Mp3"},
      // A twin whose side names are the same: the expected name is still missing.
      {{"song.MP3"}, {"song.mp3", "song.MP3"}, "song.mp3"},
  };
  for (const Case& c : cases) {
    testing::TempFolder folder;
    WriteBytes(folder / "song.OLD", kOld);
    WriteBytes(folder / "song.KZR", kNew);
    for (const std::string& name : c.present) WriteBytes(folder / name, "twin");
    // The folder is passed with a trailing "/"; the returned path must still equal folder / name.
    const std::vector<RecoveryStep> steps = RecoverInterruptedWrites(State().tables.messages, folder.path().string() + "/", c.expected);
    ASSERT_EQ(steps.size(), 1u) << c.restored;
    EXPECT_EQ(steps[0].path, (folder / c.restored).string());
    EXPECT_EQ(ReadBytes(folder / c.restored), kNew) << c.restored;
    // The twins stay untouched and the pair leaves only the restored file, hence one more than
    // present.
    EXPECT_EQ(Listing(folder.path()).size(), 1 + c.present.size()) << c.restored;
  }
}

}  // namespace
}  // namespace tagwell
