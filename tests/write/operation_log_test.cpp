// Tests of the operation log: its place, the UTF-16LE header of a new log, one
// line per call appended after it, a new load replacing the old log, and texts
// with TAB and CR LF written unchanged.

#include "write/operation_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/scratch_folder.h"
#include "core/addin_state.h"
#include "support/text.h"

namespace tagwell {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; binary mode keeps each CR LF pair as written, so the tests
// compare exactly the bytes the log holds.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-16LE bytes back to text; fails the test on an odd byte count.
std::u16string DecodeLe(const std::string& bytes) {
  // An odd count means the UTF-16LE text is broken; the loop below then drops the last lone byte.
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Low byte first: the bytes FF FE give the unit U+FEFF, the byte order mark, and a character
    // outside the BMP stays as two surrogate units.
    out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return out;
}

// Each test starts a new load with the status texts loaded and the log directed two folder levels
// below a fresh scratch folder, levels that do not exist yet.
class OperationLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    // Each log line carries the message text of its status, so the table must be loaded before any
    // LogLine.
    ASSERT_EQ(State().tables.messages.Load(), status::kOk);
    // The reset comes before the folder is chosen, so the first LogLine of a test writes a new
    // header.
    ResetOperationLog();
    dir_ = test::MakeScratchFolder("tagwell-log");
    ASSERT_FALSE(dir_.empty());
    ::setenv("TAGWELL_STATE_DIR", (dir_ / "deep" / "state").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TAGWELL_STATE_DIR");
    // Resetting here keeps one test's log from carrying into the next test.
    ResetOperationLog();
    fs::remove_all(dir_);
  }
  fs::path LogFile() const { return dir_ / "deep" / "state" / "tagwell.log"; }
  fs::path dir_;
};

// kOk is written as code 0 with its message text OK, TAB-separated from the given detail.
TEST_F(OperationLogTest, FirstLineCreatesFolderHeaderAndLine) {
  LogLine(State().tables.messages, status::kOk, u"summary");
  const std::string bytes = ReadAll(LogFile());
  // Two bytes must be present before the byte order mark is checked by index.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xFE);
  const std::u16string text = DecodeLe(bytes);
  // The decoded text keeps U+FEFF as its first unit, so the expected first line starts with it.
  const std::u16string first = u"\uFEFFtagwell.log encoded as Unicode LE with BOM from tagwell COM Add-In 1.0.510\r\n";
  ASSERT_EQ(text.substr(0, first.size()), first);
  const std::u16string started = u" ========  L O G    S T A R T E D  ==========\r\n\r\n";
  const size_t mark = text.find(started);
  ASSERT_NE(mark, std::u16string::npos);
  // What stands between the first line and the marker is a date and time whose value the test
  // cannot know.
  EXPECT_GT(mark, first.size()) << "a date and time stand before the marker";
  EXPECT_EQ(text.substr(mark + started.size()), u"0\tOK\tsummary\r\n");
}

TEST_F(OperationLogTest, LaterLinesAppendAndNewLoadReplaces) {
  LogLine(State().tables.messages, status::kWriteFailed, u"processing ERROR at XL row # 4");
  LogLine(State().tables.messages, status::kFrameReplaced, u"TYER");
  std::u16string text = DecodeLe(ReadAll(LogFile()));
  const std::u16string lines =
      u"16\tWriting ID3v2.x tag failed\tprocessing ERROR at XL row # 4\r\n"
      u"2\tFrame replacement occur due shift between ID3v2.3 and ID3v2.4 versions\tTYER\r\n";
  ASSERT_GE(text.size(), lines.size());
  EXPECT_EQ(text.substr(text.size() - lines.size()), lines);
  // The first and last places of the marker coincide only when it occurs once, so the second call
  // added no header.
  EXPECT_EQ(text.find(u"L O G"), text.rfind(u"L O G")) << "one header only";

  ResetOperationLog();  // a new load
  LogLine(State().tables.messages, status::kOk, u"again");
  text = DecodeLe(ReadAll(LogFile()));
  EXPECT_EQ(text.find(u"row # 4"), std::u16string::npos) << "the old log is replaced";
  // The last 12 units are 0, TAB, OK, TAB, again and CR LF: 1+1+2+1+5+2.
  EXPECT_EQ(text.substr(text.size() - 12), u"0\tOK\tagain\r\n");
}

TEST_F(OperationLogTest, TextIsWrittenUnchanged) {
  // TAB, CR LF, a Latin letter, a CJK character and an emoji taking two UTF-16 units must all
  // reach the line unescaped.
  const std::u16string odd = u"a\tb\r\nc \u00e9\u4e2d\U0001F600";
  LogLine(State().tables.messages, status::kWarning, odd);
  const std::u16string text = DecodeLe(ReadAll(LogFile()));
  const std::u16string line = u"1\tWarning\t" + odd + u"\r\n";
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
}

// The header is written once per load, so a file lost after the first line comes back with only
// later lines and no byte order mark.
TEST_F(OperationLogTest, LogLostMidLoadIsRecreatedWithoutHeader) {
  LogLine(State().tables.messages, status::kOk, u"one");
  fs::remove(LogFile());
  LogLine(State().tables.messages, status::kOk, u"two");
  EXPECT_EQ(DecodeLe(ReadAll(LogFile())), u"0\tOK\ttwo\r\n");
}

// The state folder cannot be made because a plain file stands where a folder must go; LogLine must
// return without creating anything or failing.
TEST_F(OperationLogTest, UnwritableFolderDropsLinesQuietly) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  ::setenv("TAGWELL_STATE_DIR", (dir_ / "file" / "sub").c_str(), 1);  // a file stands in the way
  LogLine(State().tables.messages, status::kOk, u"lost");
  LogLine(State().tables.messages, status::kOk, u"lost too");
  EXPECT_FALSE(fs::exists(dir_ / "file" / "sub"));
}

// TAGWELL_STATE_DIR names the folder itself, a trailing slash dropped; otherwise an absolute
// XDG_STATE_HOME gets a tagwell subfolder, and a relative one counts as unset, leaving
// HOME/.local/state/tagwell.
TEST(OperationLogPathTest, PlaceFollowsEnvironment) {
  struct Case {
    const char* stateDir;
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/x/state", "/y", "/home/u", "/x/state/tagwell.log"},
      {"/x/state/", nullptr, "/home/u", "/x/state/tagwell.log"},
      {nullptr, "/y", "/home/u", "/y/tagwell/tagwell.log"},
      {nullptr, "relative", "/home/u", "/home/u/.local/state/tagwell/tagwell.log"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/state/tagwell/tagwell.log"},
  };
  const char* savedHome = std::getenv("HOME");
  // Copied because the setenv calls on HOME below may invalidate the pointer getenv returned.
  const std::string home = savedHome ? savedHome : "";
  for (const Case& c : cases) {
    // A null entry means the variable is absent, so it is unset rather than set to an empty value.
    c.stateDir ? ::setenv("TAGWELL_STATE_DIR", c.stateDir, 1) : ::unsetenv("TAGWELL_STATE_DIR");
    c.xdg ? ::setenv("XDG_STATE_HOME", c.xdg, 1) : ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(OperationLogPath(), c.expected);
  }
  ::unsetenv("TAGWELL_STATE_DIR");
  ::unsetenv("XDG_STATE_HOME");
  if (savedHome) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace tagwell
