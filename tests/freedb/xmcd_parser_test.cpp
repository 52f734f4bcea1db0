// Answers of a CDDB server: status codes and match lists, xmcd entries with
// continued values, comments, escapes and odd numbers, and re-decoding text
// that arrived one character per byte.

#include <gtest/gtest.h>

#include "freedb/xmcd_parser.h"
#include "freedb_fixture.h"
#include "support/codepages.h"
#include "support/text.h"

namespace tagwell::test {
namespace {

TEST(SplitAnswerTest, CodesLinesAndCompleteness) {
  struct Case {
    const char* answer;
    int32_t code;
    std::vector<std::u16string> lines;
    bool complete = true;  // a list or entry reaches its closing line
  };
  const Case cases[] = {
      {"211 Found inexact matches, list follows (until terminating `.')\r\n"
       "rock 7a0b2c03 Band / Album\r\n misc 7a0b2c04 Other / Thing \r\n.\r\n",
       211, {u"rock 7a0b2c03 Band / Album", u"misc 7a0b2c04 Other / Thing"}},
      {"202 No match for disc ID 1502d003.\r\n", 202, {u"No match for disc ID 1502d003."}},
      {"200 rock 1502d003 Band / Album\r\n", 200, {u"rock 1502d003 Band / Album"}},
      // The status line alone, whatever follows it and however it ends.
      {"500 Command syntax error\r\nmore text\r\n", 500, {u"Command syntax error"}},
      {"403 Database entry is corrupt", 403, {u"Database entry is corrupt"}},
      // Bare line feeds, and a list cut off before its closing line.
      {"210 Found exact matches\nrock 1 A\n.\n", 210, {u"rock 1 A"}},
      {"211 x\r\nrock 1 A\r\nrock 2 B", 211, {u"rock 1 A", u"rock 2 B"}, false},
      {"210 rock 1 entry follows\r\nDTITLE=A / B\r\n", 210, {u"DTITLE=A / B"}, false},
      {"210 rock 1 entry follows\r\nDTITLE=.\r\n . \r\n", 210, {u"DTITLE=."}},
      {"Method \"Open HTTP connection\" failed", 0, {u"Method \"Open HTTP connection\" failed"}},
      {"", 0, {u""}},
  };
  for (const Case& c : cases) {
    const AnswerSplit split = SplitAnswer(FromUtf8(c.answer));
    EXPECT_EQ(split.code, c.code) << c.answer;
    EXPECT_EQ(split.lines, c.lines) << c.answer;
    EXPECT_EQ(split.lastIndex, static_cast<int32_t>(c.lines.size()) - 1);
    EXPECT_EQ(IsCompleteAnswer(FromUtf8(c.answer)), c.complete) << c.answer;
  }
}

// An entry shaped like those the servers keep: a comment block, a title
// continued on a second line, tabs and escapes, extended data and play order.
constexpr const char* kEntry =
    "210 rock 7a0b2c03 CD database entry follows (until terminating `.')\r\n"
    "# xmcd\r\n"
    "#\r\n"
    "# Track frame offsets:\r\n"
    "#\t150\r\n"
    "#\t13650\r\n"
    "#\r\n"
    "# Disc length: 722 seconds\r\n"
    "#\r\n"
    "DISCID=7a0b2c03\r\n"
    "DTITLE=The Example Band / A Very Long Album Title That Goes On And On\r\n"
    "# a comment inside the value\r\n"
    "DTITLE= And Continues\r\n"
    "DYEAR=1999\r\n"
    "DGENRE=Rock\r\n"
    "TTITLE0=Intro\r\n"
    "TTITLE1=Guest Singer / Duet\r\n"
    "TTITLE2=Tab\tand\\nnew  line, C:\\\\new\\\\ and \\T\r\n"
    "EXTD=Recorded live.\\nRemastered 2009.\r\n"
    "EXTD= YEAR: 1999\r\n"
    "EXTT0=First track note\r\n"
    "EXTT1=\r\n"
    "EXTT2=Third\r\n"
    "PLAYORDER=\r\n"
    ".\r\n";

TEST(ParseAlbumTest, RealWorldEntry) {
  const AlbumInfo a = ParseAlbum(FromUtf8(kEntry));
  EXPECT_EQ(a.code, 210);
  EXPECT_EQ(a.category, u"rock");
  EXPECT_EQ(a.discId, u"7a0b2c03");
  EXPECT_EQ(a.albumArtist, u"The Example Band");
  EXPECT_EQ(a.albumTitle, u"A Very Long Album Title That Goes On And On And Continues");
  EXPECT_EQ(a.year, 1999);
  EXPECT_EQ(a.genre, u"Rock");
  ASSERT_EQ(a.trackCount, 3);
  EXPECT_EQ(a.trackTitles, (std::vector<std::u16string>{u"Intro", u"Duet", u"Tab and new line, C:\\new\\ and"}));
  EXPECT_EQ(a.trackArtists, (std::vector<std::u16string>{u"", u"Guest Singer", u""}));
  EXPECT_EQ(a.extendedData, u"Recorded live. Remastered 2009. YEAR: 1999");
  EXPECT_EQ(a.trackExtendedData, (std::vector<std::u16string>{u"First track note", u"", u"Third"}));
  // Raw lines: tabs made blanks, escapes kept, the piece after the last line end included.
  ASSERT_EQ(a.rawLines.size(), 26u);
  EXPECT_EQ(a.rawLines[4], u"# 150");
  EXPECT_EQ(a.rawLines[17], u"TTITLE2=Tab and\\nnew  line, C:\\\\new\\\\ and \\T");
  EXPECT_EQ(a.rawLines[24], u".");
}

TEST(ParseAlbumTest, TitlesYearsAndContinuations) {
  struct Case {
    const char* body;
    std::u16string artist;
    std::u16string title;
    int32_t year;
    std::vector<std::u16string> tracks;
  };
  const Case cases[] = {
      {"DTITLE=Various\r\nDYEAR=0\r\nDGENRE=\r\nTTITLE0=x\r\n", u"", u"Various", 0, {u"x"}},
      {"DTITLE=A / B / C\r\nDYEAR=abc\r\nDGENRE=\r\nTTITLE3=First half\r\nTTITLE3= second half\r\n", u"A",
       u"B / C", 0, {u"First half second half"}},
      {"DTITLE=A / B\r\nDYEAR= 2001 \r\nDGENRE=\r\nTTITLE0=\r\nTTITLE1=x\r\n", u"A", u"B", 2001, {u"", u"x"}},
      {"DTITLE=A / B\r\nDYEAR=99999\r\nDGENRE=\r\n", u"A", u"B", 0, {}},
      // A TTITLE without a number is still one track, and the parse ends.
      {"DTITLE=T\r\nDYEAR=1980\r\nDGENRE=\r\nTTITLE=abc\r\nTTITLE=def\r\n", u"", u"T", 1980, {u"abcdef"}},
      // Keys in other letter cases.
      {"dtitle=a / b\r\ndyear=1970\r\ndgenre=g\r\nttitle0=t\r\n", u"a", u"b", 1970, {u"t"}},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("210 misc 01234567 entry follows\r\nDISCID=01234567\r\n") + c.body + ".\r\n";
    const AlbumInfo a = ParseAlbum(FromUtf8(text));
    EXPECT_EQ(a.albumArtist, c.artist) << c.body;
    EXPECT_EQ(a.albumTitle, c.title) << c.body;
    EXPECT_EQ(a.year, c.year) << c.body;
    EXPECT_EQ(a.trackTitles, c.tracks) << c.body;
    EXPECT_EQ(a.trackCount, static_cast<int32_t>(c.tracks.size()));
  }
}

TEST(ParseAlbumTest, AnswersThatAreNotEntriesCarryOnlyTheCode) {
  struct Case {
    const char* answer;
    int32_t code;
  };
  for (const Case& c : {Case{"401 rock 7a0b2c03 No such CD entry in database.\r\n", 401},
                        Case{"210 rock 7a0b2c03\r\nDTITLE=A / B\r\n", 210},  // fewer than four words
                        Case{"The FreeDB query failed because the timeout period expired.", 0},
                        Case{"", 0}}) {
    const AlbumInfo a = ParseAlbum(FromUtf8(c.answer));
    EXPECT_EQ(a.code, c.code) << c.answer;
    EXPECT_EQ(a.trackCount, 0);
    EXPECT_TRUE(a.albumTitle.empty());
    EXPECT_TRUE(a.category.empty());
  }
}

TEST(CollectFieldTest, JoinsSkipsCommentsAndStopsAtOtherKeys) {
  const std::vector<std::u16string> lines = {u"210 x y z", u"EXTD=a", u"#c", u"", u"EXTD=b"};
  int32_t c = 1;
  EXPECT_EQ(CollectField(lines, u"EXTD", c, 4), u"a");
  EXPECT_EQ(c, 3);  // the empty line is not a comment and ends the value
  c = 1;
  EXPECT_EQ(CollectField(lines, u"", c, 4), u"");
  EXPECT_EQ(c, 1);
  c = 4;
  EXPECT_EQ(CollectField(lines, u"EXTD", c, 4), u"b");
  EXPECT_EQ(c, 5);
  c = 1;
  EXPECT_EQ(CollectField(lines, u"EXTD", c, 99), u"a");  // a last index past the end is clamped
}

class RedecodeTest : public FreedbFixture {};

TEST_F(RedecodeTest, BytesTakenAsCharactersBecomeTextOfTheChosenPage) {
  // Text the server sent in a legacy page and that arrived one character per byte.
  auto asBytes = [](std::u16string_view text, uint32_t codePage) {
    const std::string bytes = SystemCodePages().ToBytes(text, codePage).bytes;
    std::u16string chars;
    for (unsigned char b : bytes) chars += static_cast<char16_t>(b);
    return chars;
  };
  struct Case {
    std::u16string text;
    int32_t entry;
    bool keepAscii;
    std::u16string expected;
  };
  const std::u16string russian = u"\u041f\u0440\u0438\u0432\u0435\u0442 / \u041c\u0438\u0440";
  const std::u16string greek = u"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1";
  const std::u16string spoiled = asBytes(russian, 1251);
  const Case cases[] = {
      {spoiled, kEntry1251, true, russian},
      {asBytes(greek, 28597), kEntryGreek, true, greek},
      {spoiled, 0, true, spoiled},             // Unicode entry
      {spoiled, kEntryMissing, true, spoiled}, // a page that cannot decode
      {spoiled, -1, true, spoiled},
      {spoiled, 5, true, spoiled},             // past the last entry
      {u"plain", kEntry1251, true, u"plain"},
      {u"", kEntry1251, false, u""},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    RedecodeText(codePages_, text, c.entry, c.keepAscii);
    EXPECT_EQ(text, c.expected) << c.entry << " " << ToUtf8(c.text);
  }
}

}  // namespace
}  // namespace tagwell::test
