// Independent readers check what the writers produce: mutagen, eyeD3 and TagLib
// read every frame, encoding, multiple value and compressed frame back as meant,
// in both tag versions, and ffmpeg decodes the whole audio of every written file
// without an error. A reader that is not installed skips its test.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/addin_state.h"
#include "core/settings.h"
#include "support/text.h"
#include "tags/id3v1_writer.h"
#include "tags/id3v2_writer.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

using namespace std::string_literals;
using testing::Frame;
using testing::Tag;
using testing::Value;

// The count of MPEG audio frames in every written file; Put compares the audio against MpegAudio
// of this count, and the ffprobe test expects to read back exactly this many frames.
constexpr int kAudioFrames = 50;

// A 1x1 PNG image for a picture frame that decoders open.
const std::string kPng = std::string(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
    "\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4"
    "\x89\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63\x00\x01\x00\x00"
    "\x05\x00\x01\x0d\x0a\x2d\xb4\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
    "\x42\x60\x82", 67);

// One written file and its expectations, filled by Put and shared by every test of the suite.
struct Written {
  // Doubles as the file stem under the temporary folder and as the prefix that tests check with
  // rfind, so names starting with "v23" mark the files that also carry an ID3v1 tag.
  std::string name;
  std::vector<std::string> lines;  // what a reader must report, sorted
};

// Takes the lines by value and returns them sorted, so expected and reported lines compare
// regardless of the order a reader prints frames in.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Splits on newlines and drops empty lines, so a trailing newline or a blank separator in a
// reader's output adds no line to compare.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Writes the corpus once per test suite: every version, several encodings, with
// and without compression, over no tag, over an old tag (merge) and with ID3v1.
class InteropTest : public ::testing::Test {
 protected:
  // Builds six files, v23, v23-merge and v24, first uncompressed and then with the "-z" suffix.
  // The compression setting is changed before each pair of calls because every write reads it from
  // the shared state.
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    written_ = new std::vector<Written>();
    testing::ResetWriterState();
    for (bool compress : {false, true}) {
      State().settings[WRITE_Compress] = compress;
      const std::string suffix = compress ? "-z" : "";
      WriteV23("v23" + suffix, false);
      WriteV23("v23-merge" + suffix, true);
      WriteV24("v24" + suffix);
    }
  }
  // Frees the list before the folder; both were allocated once in SetUpTestSuite because they are
  // static members shared by all tests.
  static void TearDownTestSuite() {
    delete written_;
    delete folder_;
  }

  static std::string PathOf(const std::string& name) { return (*folder_ / (name + ".mp3")).string(); }

  // Lays down the starting bytes, then the ID3v1 tag when one is given, then the ID3v2 tag. The
  // ASSERTs return only from Put, so a failed file is never added to written_ and the later tests
  // do not see it.
  static void Put(const std::string& name, const std::string& before, Id3v2TagInfo info, const Id3v1Tag* v1,
                  std::vector<std::string> lines) {
    testing::WriteBytes(PathOf(name), before);
    if (v1 != nullptr) WriteId3v1(FromUtf8(PathOf(name)), *v1, testing::WriterOptions());
    StatusCode status = status::kOk;
    status = WriteId3v2(FromUtf8(PathOf(name)), info, testing::WriterOptions(), testing::WriterBuffer()).status;
    ASSERT_EQ(status, status::kOk) << name;
    // The audio cut out of the finished file must equal a freshly generated run of the same
    // frames: neither writer may touch the audio, even when an old tag was merged in front of it.
    ASSERT_TRUE(testing::SameBytes(testing::AudioSlice(testing::ReadBytes(PathOf(name))),
                                   testing::MpegAudio(kAudioFrames)))
        << name << ": the audio is unchanged";
    // Sorted once here, so Check only needs to sort what a reader reports.
    written_->push_back({name, Sorted(std::move(lines))});
  }

  static void WriteV23(const std::string& name, bool overOldTag) {
    State().settings[WRITE_DefaultEncoding230] = 3;
    Id3v2TagInfo info;
    info.version = kTagV2_3;
    info.frames = {
        Value(u"TIT2", {u"Caf\u00e9 \u00fcn\u00efcode " + std::u16string(60, u'x')}),
        Value(u"TPE1", {u"Artist"}, 2),
        Value(u"COMM", {u"eng", u"", u"Comment one", u"deu", u"Beschreibung \u00e9", u"Zwei \u00fc"}),
        Value(u"USLT", {u"eng", u"", u"Lyrics \u00e9 " + std::u16string(40, u'l')}),
        Value(u"TXXX", {u"Key \u00e9", u"Value"}),
        Value(u"WXXX", {u"Link \u00e9", u"http://example.org/x"}),
        Value(u"WCOM", {u"http://a.example/", u"http://b.example/"}),
        Value(u"WOAF", {u"http://file.example/"}),
        Value(u"TALB", {u"Album"}, 1),
    };
    // Frames with a language and description are expected as "ID[lang:desc]=text". The two WCOM
    // values must come back as two separate lines, while the v2.4 text values below come back
    // joined with "|" on one line.
    std::vector<std::string> lines = {
        "version=2.3",
        "TIT2=Caf\u00e9 \u00fcn\u00efcode " + std::string(60, 'x'),
        "TPE1=Artist",
        "COMM[eng:]=Comment one",
        "COMM[deu:Beschreibung \u00e9]=Zwei \u00fc",
        "USLT[eng:]=Lyrics \u00e9 " + std::string(40, 'l'),
        "TXXX[Key \u00e9]=Value",
        "WXXX[Link \u00e9]=http://example.org/x",
        "WCOM=http://a.example/",
        "WCOM=http://b.example/",
        "WOAF=http://file.example/",
        "TALB=Album",
    };
    // The old v1 tag "old v1" sits after the audio. The tests look for "v1 TIT2=V1 Title", so the
    // new v1 tag has to take its place rather than follow it.
    std::string before = testing::MpegAudio(kAudioFrames) + testing::V1Tag("old v1");
    // The old TIT2 is expected to give way to the new title, since only the new TIT2 line is
    // expected. PRIV and APIC are not in the frame list, so readers report them as "ID:size".
    if (overOldTag) {
      // Frames the list does not show are kept: a private frame and a picture.
      before = Tag(3, {Frame(3, "TIT2", "\0old"s), Frame(3, "PRIV", "owner\0data"s),
                       Frame(3, "APIC", "\0image/png\0\x03\0"s + kPng)},
                   300) +
               before;
      // The PRIV body "owner\0data" is 5 + 1 + 4 = 10 bytes.
      lines.push_back("PRIV:10");
      // The APIC body before the image is 1 + 9 + 1 + 1 + 1 = 13 bytes, so with the 67-byte PNG
      // the expected line is "APIC:80".
      lines.push_back("APIC:" + std::to_string(13 + kPng.size()));
    }
    Id3v1Tag v1;
    v1.version = kTagV1_1;
    v1.title = u"V1 Title";
    v1.artist = u"V1 Artist";
    v1.album = u"V1 Album";
    // Shows up in the readers' output as "v1 TRCK=7", which the mutagen and TagLib tests look for.
    v1.track = 7;
    v1.genre = 17;
    // Only the v2.3 files get a v1 tag; WriteV24 passes nullptr, which is why the v1 checks are
    // limited to names starting with "v23".
    Put(name, before, info, &v1, lines);
  }

  static void WriteV24(const std::string& name) {
    State().settings[WRITE_DefaultEncoding240] = 5;
    Id3v2TagInfo info;
    info.version = kTagV2_4;
    info.frames = {
        Value(u"TIT2", {u"\u65e5\u672c\u8a9e " + std::u16string(50, u'y')}),        // UTF-8 by default
        Value(u"TPE1", {u"One", u"Tw\u00f6", u"Thr\u00e9e"}, 4),                     // UTF-16BE, several values
        Value(u"TALB", {u"\u00c4lbum"}, 2),                                           // UTF-16 BOM big-endian
        Value(u"TCON", {u"Rock", u"Pop"}),                                            // 8-bit, several values
        Value(u"TDRC", {u"2009-01-07"}),
        Value(u"COMM", {u"eng", u"d\u00e9sc", u"t\u00e9xt " + std::u16string(30, u'c')}, 3),
        Value(u"TXXX", {u"K", u"V\u00e9"}, 1),
        Value(u"WOAR", {u"http://artist.example/"}),
    };
    // No "[lang:desc]" line for TPE1 or TCON: each frame's several values are expected on one
    // line, joined with "|".
    const std::vector<std::string> lines = {
        "version=2.4",
        "TIT2=\u65e5\u672c\u8a9e " + std::string(50, 'y'),
        "TPE1=One|Tw\u00f6|Thr\u00e9e",
        "TALB=\u00c4lbum",
        "TCON=Rock|Pop",
        "TDRC=2009-01-07",
        "COMM[eng:d\u00e9sc]=t\u00e9xt " + std::string(30, 'c'),
        "TXXX[K]=V\u00e9",
        "WOAR=http://artist.example/",
    };
    // Starts from bare audio with no old tag and no ID3v1, so nothing is merged.
    Put(name, testing::MpegAudio(kAudioFrames), info, nullptr, lines);
  }

  // Compares a reader's lines with the expected ones, ignoring the lines that
  // reader does not report (`skip` prefixes).
  static void Check(const std::string& reader, const Written& w, const std::string& output,
                    const std::vector<std::string>& skip = {}) {
    // Keeps only the lines that start with none of the skip prefixes; rfind with position 0 is a
    // starts-with test. On v23-merge with the skip list {"v1 ", "PRIV", "APIC"}, both sides drop
    // "PRIV:10" and "APIC:80".
    std::vector<std::string> got;
    for (const std::string& line : Lines(output)) {
      if (std::none_of(skip.begin(), skip.end(), [&](const std::string& p) { return line.rfind(p, 0) == 0; })) {
        got.push_back(line);
      }
    }
    // The expected lines are already sorted and filtering keeps their order, so only the reported
    // lines are sorted before the comparison. Duplicates count, so both WCOM lines must appear.
    std::vector<std::string> expected;
    for (const std::string& line : w.lines) {
      if (std::none_of(skip.begin(), skip.end(), [&](const std::string& p) { return line.rfind(p, 0) == 0; })) {
        expected.push_back(line);
      }
    }
    EXPECT_EQ(Sorted(got), expected) << reader << " on " << w.name << ":\n" << output;
  }

  // Reader scripts are taken from the source tree, not the build tree.
  static std::string Script(const std::string& name) {
    return std::string(TAGWELL_SOURCE_DIR) + "/tests/write/scripts/" + name;
  }

  static testing::TempFolder* folder_;
  static std::vector<Written>* written_;
};

testing::TempFolder* InteropTest::folder_ = nullptr;
std::vector<Written>* InteropTest::written_ = nullptr;

TEST_F(InteropTest, MutagenReadsEveryFrame) {
  const std::string python = testing::MutagenPython();
  if (python.empty()) GTEST_SKIP() << "python3-mutagen is not installed";
  for (const Written& w : *written_) {
    // PYTHONIOENCODING makes the script print UTF-8 to match the narrow literals. Stderr is merged
    // in, so any warning becomes an unexpected line and fails the comparison.
    const auto result = testing::RunShell("PYTHONIOENCODING=utf-8 " + python + " " + Script("mutagen_dump.py") +
                                          " '" + PathOf(w.name) + "' 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    // The v1 lines are left out of the full comparison and checked one by one below, and only for
    // the v2.3 files.
    Check("mutagen", w, result.output, {"v1 "});
    if (w.name.rfind("v23", 0) == 0) {
      EXPECT_NE(result.output.find("v1 TIT2=V1 Title"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find("v1 TRCK=7"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find("v1 TCON=17"), std::string::npos) << result.output;
    }
  }
}

TEST_F(InteropTest, EyeD3ReadsEveryFrame) {
  // eyeD3 is looked for only under this fixed interpreter; if the import fails, the test is
  // skipped.
  const std::string python = "/usr/bin/python3";
  if (testing::RunShell(python + " -c 'import eyed3' >/dev/null 2>&1").status != 0) {
    GTEST_SKIP() << "eyeD3 is not installed";
  }
  for (const Written& w : *written_) {
    const auto result = testing::RunShell("PYTHONIOENCODING=utf-8 " + python + " " + Script("eyed3_dump.py") +
                                          " '" + PathOf(w.name) + "' 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    // eyeD3 joins several text values with NUL; it reports each frame's value as stored.
    std::string output = result.output;
    // After this swap, several values stored in one frame read "A|B", the same form as the
    // expected lines.
    std::replace(output.begin(), output.end(), '\0', '|');
    Check("eyeD3", w, output, {"v1 ", "PRIV", "APIC"});
  }
}

TEST_F(InteropTest, TagLibReadsEveryFrame) {
  if (!testing::HaveProgram("c++") || testing::RunShell("pkg-config --exists taglib").status != 0) {
    GTEST_SKIP() << "TagLib development files or a C++ compiler are missing";
  }
  // Built into the suite's temporary folder once, then run against every file.
  const std::string program = (folder_->path() / "taglib_dump").string();
  const auto build = testing::RunShell("c++ -std=c++17 -O1 -w " + Script("taglib_dump.cc") + " -o " + program +
                                       " $(pkg-config --cflags --libs taglib) 2>&1");
  // A failed build stops the test, since every later run would fail the same way.
  ASSERT_EQ(build.status, 0) << build.output;
  for (const Written& w : *written_) {
    const auto result = testing::RunShell(program + " '" + PathOf(w.name) + "' 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    // TagLib reports the frame size of frames it does not interpret differently.
    Check("TagLib", w, result.output, {"v1 ", "PRIV", "APIC"});
    // Only title and track of the v1 tag are checked for TagLib; the genre is not.
    if (w.name.rfind("v23", 0) == 0) {
      EXPECT_NE(result.output.find("v1 TIT2=V1 Title"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find("v1 TRCK=7"), std::string::npos) << result.output;
    }
  }
}

TEST_F(InteropTest, FfmpegDecodesTheWholeAudio) {
  if (!testing::HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  for (const Written& w : *written_) {
    // With -v error and stderr merged in, the output is exactly the frame count plus a newline
    // only when ffprobe logs no error.
    const auto result = testing::RunShell(
        "ffprobe -v error -count_frames -select_streams a:0 -show_entries stream=nb_read_frames "
        "-of default=noprint_wrappers=1:nokey=1 '" +
        PathOf(w.name) + "' 2>&1");
    EXPECT_EQ(result.status, 0) << w.name << ": " << result.output;
    EXPECT_EQ(result.output, std::to_string(kAudioFrames) + "\n") << w.name << ": decoded frames or errors";
    // Decodes the whole stream into the null muxer; -nostdin keeps ffmpeg from reading the test's
    // standard input.
    const auto decode = testing::RunShell("ffmpeg -v error -nostdin -i '" + PathOf(w.name) + "' -f null - 2>&1");
    EXPECT_EQ(decode.status, 0) << w.name;
    EXPECT_EQ(decode.output, "") << w.name << ": ffmpeg reports errors";
  }
}

}  // namespace
}  // namespace tagwell
