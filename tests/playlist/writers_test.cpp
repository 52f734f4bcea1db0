// Tests of the playlist writers: the exact bytes of M3U/M3U8 files and WPL
// documents (checked again with an XML parser), the author date, large
// playlists written in pieces, and an earlier playlist replaced only whole.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "playlist/m3u_writer.h"
#include "playlist/wpl_writer.h"
#include "support/path_bytes.h"
#include "playlist_fixture.h"

namespace tagwell::test {
namespace {

using Strings = std::vector<std::u16string>;
using Numbers = std::vector<int32_t>;

// Each case holds the writer's inputs and the exact bytes the file must hold afterwards. A
// durations or titles list shorter than the paths, such as {-1} or {u""}, is how a case gives a
// missing column, and the descriptions show that the writer then treats that column as absent.
struct M3uCase {
  const char* what;
  PlaylistFormat format;
  Strings paths;
  Numbers durations;
  Strings titles;
  bool shift;
  // Paths are relative to the playlist in /Lists, so /Music/x.mp3 becomes ../Music/x.mp3. Every
  // line ends in CRLF, and M3U8 output starts with the three-byte BOM.
  std::string expected;
};

class M3uTest : public PlaylistFixture {};

TEST_F(M3uTest, WritesTheLinesOfEachForm) {
  // The UTF-8 byte-order mark. The first case shows M3U8 output carries it even when no #EXTM3U
  // header follows.
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<M3uCase> cases = {
      {"no duration column: paths only, still a BOM", kPlaylistM3u8, {u"/Music/x.mp3", u"/Lists/y.mp3"}, {-1}, {u""},
       false, bom + "../Music/x.mp3\r\ny.mp3\r\n"},
      {"title and duration", kPlaylistM3u8, {u"/Lists/a/01 Intro.mp3"}, {205}, {u"Intro"}, false,
       bom + "#EXTM3U\r\n#EXTINF:205,Intro\r\na/01 Intro.mp3\r\n"},
      {"no title: the file name", kPlaylistM3uAnsi, {u"/Lists/01 Intro.mp3", u"/Lists/02.mp3"}, {205, 7},
       {u"", u"Two"}, false, "#EXTM3U\r\n#EXTINF:205,01 Intro\r\n01 Intro.mp3\r\n#EXTINF:7,Two\r\n02.mp3\r\n"},
      {"no title column: the file name", kPlaylistM3uAnsi, {u"/Lists/a.mp3"}, {5}, {u""}, false,
       "#EXTM3U\r\n#EXTINF:5,a\r\na.mp3\r\n"},
      {"zero duration: no info line", kPlaylistM3uAnsi, {u"/Lists/a.mp3", u"/Lists/b.mp3"}, {0, -3}, {u"A", u"B"},
       false, "#EXTM3U\r\na.mp3\r\nb.mp3\r\n"},
      {"shift: absolute paths", kPlaylistM3uAnsi, {u"/Music/x.mp3"}, {-1}, {u""}, true, "/Music/x.mp3\r\n"},
      {"no short names on Linux: as format 0", kPlaylistM3uAnsiShort, {u"/Music/x.mp3"}, {-1}, {u""}, false,
       "../Music/x.mp3\r\n"},
      {"titles in code page 1252 and its default character, the path in its own bytes", kPlaylistM3uAnsi,
       {u"/Lists/Caf\u00e9.mp3"}, {9}, {u"\u041d\u043e\u0447\u044c \u00e9"}, false,
       "#EXTM3U\r\n#EXTINF:9,???? \xE9\r\nCaf\xC3\xA9.mp3\r\n"},
      {"a name that is not UTF-8 is its bytes in every format", kPlaylistM3uAnsiShort, {u"/Lists/caf\\xE9.mp3"},
       {-1}, {u""}, false, "caf\xE9.mp3\r\n"},
      {"UTF-8 keeps every character", kPlaylistM3u8, {u"/Lists/Caf\u00e9.mp3"}, {9}, {u"\u041d\u043e\u0447\u044c"},
       false, bom + "#EXTM3U\r\n#EXTINF:9,\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C\r\nCaf\xC3\xA9.mp3\r\n"},
      {"stops at the first empty path", kPlaylistM3u8, {u"/Lists/a.mp3", u"", u"/Lists/c.mp3"}, {-1}, {u""}, false,
       bom + "a.mp3\r\n"},
      {"line breaks in a title become blanks", kPlaylistM3u8, {u"/Lists/a.mp3"}, {3}, {u"one\r\ntwo"}, false,
       bom + "#EXTM3U\r\n#EXTINF:3,one  two\r\na.mp3\r\n"},
      {"a path with a line break is left out", kPlaylistM3u8, {u"/Lists/a\nb.mp3", u"/Lists/c.mp3"}, {3, 4},
       {u"", u""}, false, bom + "#EXTM3U\r\n#EXTINF:4,c\r\nc.mp3\r\n"},
      {"a relative path starting with # is not a comment", kPlaylistM3u8, {u"/Lists/#1 hit.mp3"}, {-1}, {u""},
       false, bom + "./#1 hit.mp3\r\n"},
  };
  for (const M3uCase& c : cases) {
    // command_ is fixture state that outlives each iteration, so the flag must be set for every
    // case, not only the shifted one.
    command_.shiftPressed = c.shift;
    // The cases' paths are placed under the temporary folder.
    const std::u16string base = FromUtf8(folder_.string());
    Strings paths;
    // An empty entry stays empty rather than becoming the bare folder name, so the "stops at the
    // first empty path" case still hands the writer an empty path.
    for (const auto& p : c.paths) paths.push_back(p.empty() ? p : base + p);
    std::string expected = c.expected;
    // For example, a folder /tmp/t turns the shifted expectation "/Music/x.mp3\r\n" into
    // "/tmp/t/Music/x.mp3\r\n".
    if (c.shift) expected.insert(0, folder_.string());
    // Every case writes the same playlist name, so each write must fully replace the bytes left by
    // the case before it.
    const std::u16string playlist = base + u"/Lists/list.m3u";
    // The Lists folder is made before writing so the playlist can be created in it. On later cases
    // the folder already exists and create_directories does nothing.
    std::filesystem::create_directories(folder_ / "Lists");
    // ASSERT stops at the first failed write, and c.what names the case in any failure message.
    ASSERT_EQ(WriteM3u(command_, paths, c.durations, c.titles, playlist, c.format).status, status::kOk) << c.what;
    EXPECT_EQ(ReadFile("Lists/list.m3u"), expected) << c.what;
  }
}

// Every path line names a file that exists, opened by the line's own bytes
// from the playlist's folder, whatever the format and code page; the titles of
// an 8-bit playlist are in its code page, and those that lose characters are
// named.
TEST_F(M3uTest, PathLinesOpenTheFilesAndTitlesFollowTheCodePage) {
  const std::filesystem::path music = folder_ / "Music";
  std::filesystem::create_directories(music);
  std::filesystem::create_directories(folder_ / "Lists");
  const std::string names[] = {"Caf\xC3\xA9.mp3", "\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C.mp3",
                               "\xE5\xA4\x9C.mp3", "caf\xE9.mp3"};
  Strings paths;
  for (const std::string& name : names) {
    std::ofstream(music / name) << "x";
    // FromNativePath turns each file's native bytes into the UTF-16 path the writer takes. The
    // path lines checked below must give those exact bytes back.
    paths.push_back(FromNativePath((music / name).string()));
  }
  const Strings titles = {u"Caf\u00e9", u"\u041d\u043e\u0447\u044c", u"", u""};
  const Numbers durations = {5, 6, 7, 8};

  struct Case {
    const char* file;
    PlaylistFormat format;
    uint32_t codePage;
    std::vector<std::string> infoLines;
    // The number of titles that lost characters in the code page. It matches the '?' entries in
    // infoLines for the 8-bit cases, and is 0 for UTF-8.
    size_t replaced;
  };
  // The M3U8 case keeps code page 1252 to show that the code page has no effect on UTF-8 output.
  const Case cases[] = {
      {"list.m3u", kPlaylistM3uAnsi, 1252,
       {"#EXTINF:5,Caf\xE9", "#EXTINF:6,????", "#EXTINF:7,?", "#EXTINF:8,caf\\xE9"}, 2},
      {"cyrillic.m3u", kPlaylistM3uAnsiShort, 1251,
       {"#EXTINF:5,Caf?", "#EXTINF:6,\xCD\xEE\xF7\xFC", "#EXTINF:7,?", "#EXTINF:8,caf\\xE9"}, 2},
      {"list.m3u8", kPlaylistM3u8, 1252,
       {"#EXTINF:5,Caf\xC3\xA9", "#EXTINF:6,\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C", "#EXTINF:7,\xE5\xA4\x9C",
        "#EXTINF:8,caf\\xE9"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    command_.codePage = c.codePage;
    std::vector<std::u16string> replaced;
    ASSERT_EQ(WriteM3u(command_, paths, durations, titles, Path("Lists/" + std::string(c.file)), c.format, &replaced).status,
              status::kOk);
    std::string text = ReadFile("Lists/" + std::string(c.file));
    // Removes the three-byte BOM so the first line compares as #EXTM3U or a path.
    if (c.format == kPlaylistM3u8) text.erase(0, 3);
    std::vector<std::string> info, pathLines;
    // Splits at each CRLF. Any text after the last CRLF would be dropped, which the writer's
    // CRLF-terminated lines leave empty.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = text.substr(at, end - at);
      // rfind with position 0 matches only at the start, so this is a starts-with test.
      if (line.rfind("#EXTINF:", 0) == 0) info.push_back(line);
      else if (line != "#EXTM3U") pathLines.push_back(line);
    }
    EXPECT_EQ(info, c.infoLines);
    ASSERT_EQ(pathLines.size(), std::size(names));
    for (size_t i = 0; i < pathLines.size(); ++i) {
      EXPECT_EQ(pathLines[i], "../Music/" + names[i]);
      // Resolving the line from the Lists folder must reach the file made above. This proves the
      // path bytes are native whatever the title encoding.
      EXPECT_TRUE(std::filesystem::exists(folder_ / "Lists" / pathLines[i])) << pathLines[i];
    }
    EXPECT_EQ(replaced.size(), c.replaced);
  }
  command_.codePage = 1252;
  // A second 1252 write checks the content of the replaced list, not just its size.
  std::vector<std::u16string> replaced;
  ASSERT_EQ(WriteM3u(command_, paths, durations, titles, Path("Lists/list.m3u"), kPlaylistM3uAnsi, &replaced).status, status::kOk);
  // Each entry is the text that lost characters, then ": ", then the track's full path. The third
  // entry comes from the file name used as a title, not from a given title.
  EXPECT_EQ(replaced, (Strings{u"\u041d\u043e\u0447\u044c: " + paths[1], u"\u591c: " + paths[2]}));
}

TEST_F(M3uTest, LargePlaylistsAreWrittenInPiecesByteForByte) {
  // Enough long lines to pass the 4 MiB buffer several times, and one path
  // longer than the whole buffer.
  Strings paths;
  Numbers durations;
  std::string expected = "\xEF\xBB\xBF#EXTM3U\r\n";
  const std::string root = folder_.string();
  // Each name is about 4008 bytes, so each entry with its info line is about 8 KB. 3000 entries
  // come to roughly 24 MB, about six passes of a 4 MiB buffer.
  for (int i = 0; i < 3000; ++i) {
    // The letter cycles a to z so neighbouring lines differ, and the index keeps every name
    // unique.
    const std::string name = std::string(4000, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".mp3";
    paths.push_back(FromUtf8(root + "/" + name));
    durations.push_back(i + 1);
    // No titles are given, so the title is the name without ".mp3". The playlist sits in root, so
    // the path line is the bare name.
    expected += "#EXTINF:" + std::to_string(i + 1) + "," + name.substr(0, name.size() - 4) + "\r\n" + name + "\r\n";
    if (i == 1500) {
      // 5 << 20 is 5,242,880 bytes, plus ".mp3", which is longer than the whole 4 MiB buffer.
      const std::string huge = std::string(5 << 20, 'h') + ".mp3";
      paths.push_back(FromUtf8(root + "/" + huge));
      // A duration of 0 means the huge path gets no #EXTINF line, matching the line added to
      // expected.
      durations.push_back(0);
      expected += huge + "\r\n";
    }
  }
  ASSERT_EQ(WriteM3u(command_, paths, durations, {u""}, FromUtf8(root + "/big.m3u8"), kPlaylistM3u8).status, status::kOk);
  const std::string written = ReadFile("big.m3u8");
  // Sizes are compared first so a mismatch reports two lengths. The content check uses EXPECT_TRUE
  // so a failure does not print two 24 MB strings.
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST_F(M3uTest, AnEarlierPlaylistIsReplacedWholeAndNoSideFileRemains) {
  {
    std::ofstream old(folder_ / "list.m3u8", std::ios::binary);
    // The old file is far longer than the new content, so a write that merely overwrote in place
    // would leave trailing x bytes behind.
    old << std::string(100000, 'x');
  }
  ASSERT_EQ(WriteM3u(command_, {FromUtf8(folder_.string() + "/a.mp3")}, {-1}, {u""}, Path("list.m3u8"), kPlaylistM3u8).status,
            status::kOk);
  EXPECT_EQ(ReadFile("list.m3u8"), "\xEF\xBB\xBF" "a.mp3\r\n");
  int files = 0;
  // One entry in the folder shows that no temporary file was left beside the playlist.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 1);
  // A folder in the playlist's place is not replaced.
  std::filesystem::create_directories(folder_ / "taken.m3u");
  const PlaylistWrite refused = WriteM3u(command_, {u"/a.mp3"}, {-1}, {u""}, Path("taken.m3u"), kPlaylistM3uAnsi);
  EXPECT_EQ(refused.status, status::kSystemError);
  // rfind at position 0 checks that the failure text starts with this message, followed by the
  // full path on its own CRLF line.
  EXPECT_EQ(ToUtf8(refused.failure).rfind("Failed attempt to create new file for writing\r\n" +
                                          folder_.string() + "/taken.m3u\r\n", 0), 0u)
      << ToUtf8(refused.failure);
  // The failed write must leave the folder in place.
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "taken.m3u"));
}

std::tm FixedTime() {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is the twelfth month. The expected lines
  // show the hour without a leading zero and the minutes and seconds with two digits.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 4;
  t.tm_sec = 9;
  return t;
}

// The fixture fixes the WPL clock and the user name so the author lines are fully predictable.
class WplTest : public PlaylistFixture {
 protected:
  void SetUp() override {
    PlaylistFixture::SetUp();
    // Installs FixedTime as the clock, so every author date in these tests comes from it.
    SetWplClock(FixedTime);
    // The blanks around the name are trimmed, since the author lines read "Ann ".
    app_.userName = u"  Ann  ";
  }
  void TearDown() override {
    // Passes nullptr before the base teardown so the fixed clock does not leak into other tests.
    SetWplClock(nullptr);
    PlaylistFixture::TearDown();
  }
  // Builds absolute track paths under the temporary folder from UTF-8 names.
  Strings Tracks(std::initializer_list<const char*> names) const {
    Strings out;
    for (const char* n : names) out.push_back(FromUtf8(folder_.string() + "/" + n));
    return out;
  }
};

// The head lines shared by every document. The file starts with the processing instruction, with
// no BOM before it.
const char kWplHead[] =
    "<?wpl version=\"1.0\"?>\r\n<smil>\r\n\t<head>\r\n"
    "\t\t<meta name=\"Generator\" content=\"tagwell COM Add-In (https://tagwell.example) 1.0.510\"/>\r\n";

TEST_F(WplTest, WritesTheDocumentLineByLine) {
  // "../up.mp3" joined to the folder comes back relative as ../up.mp3. The title is the playlist's
  // file name without ".wpl", and the author is the trimmed user name, a blank, and the date.
  ASSERT_EQ(WriteWpl(command_, Tracks({"a/1.mp3", "2.mp3", "../up.mp3"}), 600, Path("Party.wpl")).status, status::kOk);
  EXPECT_EQ(ReadFile("Party.wpl"), std::string(kWplHead) +
                                       "\t\t<meta name=\"ItemCount\" content=\"3\"/>\r\n"
                                       "\t\t<meta name=\"TotalDuration\" content=\"600\"/>\r\n"
                                       "\t\t<title>Party</title>\r\n"
                                       "\t\t<author>Ann December 5, 2026 7:04:09</author>\r\n"
                                       "\t</head>\r\n\t<body>\r\n\t\t<seq>\r\n"
                                       "\t\t\t<media src=\"a/1.mp3\"/>\r\n"
                                       "\t\t\t<media src=\"2.mp3\"/>\r\n"
                                       "\t\t\t<media src=\"../up.mp3\"/>\r\n"
                                       "\t\t</seq>\r\n\t</body>\r\n</smil>\r\n");

  // Without durations the title follows the item count; a short user name
  // gives way to the product's name; SHIFT gives absolute paths.
  app_.userName = u" A ";
  // The SHIFT flag stays set on command_ for the rest of this test.
  command_.shiftPressed = true;
  ASSERT_EQ(WriteWpl(command_, Tracks({"x.mp3"}), 0, Path("Quiet.wpl")).status, status::kOk);
  EXPECT_EQ(ReadFile("Quiet.wpl"), std::string(kWplHead) +
                                       "\t\t<meta name=\"ItemCount\" content=\"1\"/>\r\n"
                                       "\t\t<title>Quiet</title>\r\n"
                                       "\t\t<author>tagwell COM Add-In (https://tagwell.example) December 5, 2026 "
                                       "7:04:09</author>\r\n"
                                       "\t</head>\r\n\t<body>\r\n\t\t<seq>\r\n"
                                       "\t\t\t<media src=\"" + folder_.string() + "/x.mp3\"/>\r\n"
                                       "\t\t</seq>\r\n\t</body>\r\n</smil>\r\n");
}

TEST_F(WplTest, AnyPathOrNameMakesAWellFormedDocument) {
  app_.userName = u"Tom & \"Jerry\" <cats>";
  // The names hold XML markup characters, percent-delimited words, a tab, and non-ASCII bytes. All
  // of these must come back unchanged.
  const Strings paths = Tracks({"R&B <live> \"1\".mp3", "%TITLE% tab\there.mp3", "\xC4\x8C" "aj.mp3"});
  ASSERT_EQ(WriteWpl(command_, paths, 61, Path("%ITEMCOUNT% & <more>.wpl")).status, status::kOk);
  const std::string bytes = ReadFile("%ITEMCOUNT% & <more>.wpl");
  // The first three bytes must not be the UTF-8 byte-order mark.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");  // no byte-order mark

  pugi::xml_document doc;
  // parse_pi makes pugixml read the leading <?wpl?> line as a processing-instruction node instead
  // of skipping it.
  const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_pi);
  ASSERT_TRUE(parsed) << parsed.description() << "\n" << bytes;
  const pugi::xml_node head = doc.child("smil").child("head");
  // The parser resolves escapes, so these compare the original text whatever escaping the writer
  // used. The percent words must stay literal.
  EXPECT_STREQ(head.child_value("title"), "%ITEMCOUNT% & <more>");
  EXPECT_STREQ(head.find_child_by_attribute("meta", "name", "ItemCount").attribute("content").value(), "3");
  // The author text starts with the full user name and a blank, which the date follows.
  EXPECT_EQ(std::string(head.child_value("author")).rfind("Tom & \"Jerry\" <cats> ", 0), 0u);
  std::vector<std::string> sources;
  for (const pugi::xml_node media : doc.child("smil").child("body").child("seq").children("media")) {
    sources.push_back(media.attribute("src").value());
  }
  // pugixml's default parse_wconv_attribute turns a raw tab in an attribute into a blank. The
  // expected tab therefore requires the writer to have escaped it.
  EXPECT_EQ(sources, (std::vector<std::string>{"R&B <live> \"1\".mp3", "%TITLE% tab\there.mp3", "\xC4\x8C" "aj.mp3"}));
}

// Sets LC_ALL for the object's lifetime, then restores the earlier value, or removes the variable
// if there was none.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* value) {
    // getenv's pointer may not survive the setenv that follows, so the old value is copied into
    // old_ first.
    if (const char* old = std::getenv("LC_ALL")) old_ = old;
    setenv("LC_ALL", value, 1);
  }
  ~ScopedLocale() {
    if (old_) setenv("LC_ALL", old_->c_str(), 1);
    else unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(WplTest, TheMonthIsInTheUsersLanguageOnlyForNonAsciiDocuments) {
  const ScopedLocale german("de_DE.UTF-8");
  // With true, the month name is in English even under a German locale. With false, it follows
  // LC_ALL.
  EXPECT_EQ(ToUtf8(WplDateText(FixedTime(), true)), "December 5, 2026 7:04:09");
  EXPECT_EQ(ToUtf8(WplDateText(FixedTime(), false)), "Dezember 5, 2026 7:04:09");

  ASSERT_EQ(WriteWpl(command_, Tracks({"a.mp3"}), 0, Path("plain.wpl")).status, status::kOk);
  // The playlist name and track are ASCII, so the author date keeps the English month despite the
  // German locale.
  EXPECT_NE(ReadFile("plain.wpl").find("<author>Ann December 5, 2026 7:04:09</author>"), std::string::npos);
  // A non-ASCII track path alone does not count; a non-ASCII playlist name does.
  ASSERT_EQ(WriteWpl(command_, Tracks({"\xC3\xA9.mp3"}), 0, Path("b.wpl")).status, status::kOk);
  // The track path alone is non-ASCII here, and the month stays English.
  EXPECT_NE(ReadFile("b.wpl").find("<author>Ann December 5"), std::string::npos);
  ASSERT_EQ(WriteWpl(command_, Tracks({"a.mp3"}), 0, Path("Caf\xC3\xA9.wpl")).status, status::kOk);
  // A non-ASCII playlist name switches the month to the locale's language.
  EXPECT_NE(ReadFile("Caf\xC3\xA9.wpl").find("<author>Ann Dezember 5, 2026 7:04:09</author>"), std::string::npos);
}

}  // namespace
}  // namespace tagwell::test
