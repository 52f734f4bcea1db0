// Tests of row output: joining multi-values, the host's date arithmetic and
// timestamp reading, every cell rule and the fold-in pass, and the row write
// into the in-memory host (banding, the cut of over-long texts, status text).

#include "listsheet/row_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "listsheet/row_output_fixture.h"

namespace tagwell {
namespace {

using test::RowOutputFixture;

// One minute as a fraction of a day (1/1440), the unit in which the host's date serials carry a
// time of day.
constexpr double kMinute = 1.0 / 1440;

// Serial numbers of the dates the tests use (days since 30 December 1899).
constexpr double k3Dec2004 = 38324;
// 29 February exists in 2004 because it is a leap year, and the fold-in cases expect a lone TDAT
// of 2902 to land on this day.
constexpr double k29Feb2004 = 38046;
constexpr double k1May2004 = 38108;
constexpr double k6May2004 = 38113;
constexpr double k25Dec1999 = 36519;
constexpr double k15Jun2023 = 45092;
// The same day and month as k15Jun2023, but in 1999. A TIME folded in with only a TYER expects the
// day and month of the context's "now" in the frame's year.
constexpr double k15Jun1999 = 36326;

// Builds a frame for `column` holding `values` as given. The tag version is set on the record that
// holds the frame, not on the frame.
TagFrame Frame(ColumnIndex column, std::vector<std::u16string> values) {
  TagFrame frame;
  frame.column = column;
  frame.values = std::move(values);
  return frame;
}

// ---- JoinValues ----

TEST(JoinValuesTest, GroupsSeparators) {
  const std::vector<std::u16string> six{u"0", u"1", u"2", u"3", u"4", u"5"};
  struct Case {
    int32_t group;
    bool sep1First;
    std::u16string expected;
  };
  // With group 3 and sep1First, "|" follows every value inside a group and a group boundary gets
  // "|" then ";", giving 0|1|2|;3|4|5. Without sep1First the boundary gets ";" alone. Group 1
  // makes every gap a boundary, so only ";" appears.
  const Case cases[] = {
      {3, true, u"0|1|2|;3|4|5"},
      {3, false, u"0|1|2;3|4|5"},
      {2, false, u"0|1;2|3;4|5"},
      {1, false, u"0;1;2;3;4;5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinValues(six, u"|", u";", c.group, c.sep1First), c.expected) << c.group << c.sep1First;
  }
  // An empty list joins to an empty text, and a single value gets no separator even with sep1First
  // set.
  EXPECT_EQ(JoinValues({}, u"|", u";", 2, false), u"");
  const std::vector<std::u16string> one{u"only"};
  EXPECT_EQ(JoinValues(one, u"|", u";", 1, true), u"only");
}

TEST(IsoTimestampTest, CompletesShortFormsAndReadsDateAndTime) {
  struct Case {
    std::u16string text;
    HostValue expected;
  };
  // A text becomes a date only once it names a whole day. "T12" adds 720 minutes (12:00), a
  // lower-case "t" reads the same, and 12:30:30 is 750.5 minutes, or 45030 seconds over 86400.
  const Case cases[] = {
      {u"", HostValue()},
      // A year, or a year and month, is no day: it stays the text it is.
      {u"200", HostValue::Text(u"200")},
      {u"2004", HostValue::Text(u"2004")},
      {u"2004-", HostValue::Text(u"2004-")},
      {u"2004-05", HostValue::Text(u"2004-05")},
      {u"2004-05-0", HostValue::Text(u"2004-05-0")},
      {u"2004-05-06", HostValue::Date(k6May2004)},
      {u"2004-05-06T12", HostValue::Date(k6May2004 + 720 * kMinute)},
      {u"2004-05-06t12:30", HostValue::Date(k6May2004 + 750 * kMinute)},
      {u"2004-05-06T12:30:30", HostValue::Date(k6May2004 + (750.5 * 60) / 86400)},
      // What cannot be read as a date stays as it was.
      {u"abcd", HostValue::Text(u"abcd")},
      {u"2004-02-30", HostValue::Text(u"2004-02-30")},
      {u"2004-13", HostValue::Text(u"2004-13")},
      {u"2004-05-06T25:00", HostValue::Text(u"2004-05-06T25:00")},
  };
  for (const Case& c : cases) {
    const HostValue got = IsoTimestampToDate(c.text);
    // Types are compared first so that AsNumber is read only from dates. Those are compared within
    // 1e-9 because the time of day is a binary fraction of a day.
    ASSERT_EQ(got.Type(), c.expected.Type()) << std::string(c.text.begin(), c.text.end());
    if (got.IsDate()) {
      EXPECT_NEAR(got.AsNumber(), c.expected.AsNumber(), 1e-9) << std::string(c.text.begin(), c.text.end());
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

// ---- Cell rules ----

class BuildRowTest : public RowOutputFixture {
 protected:
  // Uses separators "|" and "; " and a "now" of noon on 15 June 2023. The fold-in results show
  // only the day part of that now, never the half day.
  RowContext Context() const { return RowContext{u"|", u"; ", k15Jun2023 + 0.5}; }

  FileScanRecord FullRecord() const {
    FileScanRecord r;
    r.fullPath = u"/music/a/song.mp3";
    r.nameOnly = u"song";
    // 5 000 000 000 bytes lies beyond the 32-bit range. The expected Number 5000000000.0 checks
    // that the size reaches the cell unwrapped.
    r.size = 5000000000ULL;
    r.resultCode = status::kReadOnlyFile;
    r.timeCreated = 40000.25;
    r.timeModified = 40001.5;
    r.audio.bitRate = 128;
    r.audio.duration = 0.002;
    r.audio.sampleRateCode = 12;
    r.audio.modeCode = 9;
    r.id3v1.version = kTagV1_1;
    r.id3v1.title = u"T1";
    r.id3v1.artist = u"A1";
    r.id3v1.album = u"L1";
    r.id3v1.comment = u"C1";
    r.id3v1.year = 1987;
    r.id3v1.track = 7;
    r.id3v1.genre = 17;
    r.id3v1.genreText = u"Rock";
    r.id3v2.version = kTagV2_3;
    return r;
  }

  // The value of a single frame column for a tag of `version` holding `frames`.
  HostValue FrameCell(ColumnIndex column, std::vector<TagFrame> frames, int32_t version = kTagV2_3) {
    FileScanRecord r;
    r.id3v2.version = version;
    r.id3v2.frames = std::move(frames);
    const std::vector<ColumnIndex> columns{column};
    // at(0) throws rather than reading past the end if the row comes back without a cell.
    return BuildListRow(List(), columns, r, Context()).at(0);
  }
};

TEST_F(BuildRowTest, FileAudioAndVersionOneColumns) {
  // Column 0 stands between 11 and 12, and both its cell and column 11's are empty in the expected
  // row. The other expected values line up with the columns one for one, e.g. column 8 gives 44100
  // through the sample-rate table set up in SetUp.
  const std::vector<ColumnIndex> columns{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  const std::vector<HostValue> row = BuildListRow(List(), columns, FullRecord(), Context());
  const std::vector<HostValue> expected{
      HostValue::Number(128),  HostValue::Number(0.002),      HostValue::Text(u"vbr sj"),
      HostValue::Text(u"/music/a/song.mp3"), HostValue::Text(u"song"), HostValue::Number(28),
      HostValue::Number(5000000000.0), HostValue::Number(44100), HostValue::Number(40000.25),
      HostValue::Number(40001.5), HostValue(), HostValue(),
      HostValue::Text(u"v1.1"), HostValue::Text(u"L1"), HostValue::Text(u"A1"),
      HostValue::Text(u"C1"), HostValue::Number(17), HostValue::Text(u"Rock"),
      HostValue::Text(u"T1"), HostValue::Number(7), HostValue::Number(1987),
      HostValue::Text(u"v2.3"),
  };
  EXPECT_EQ(row, expected);
}

TEST_F(BuildRowTest, MissingAudioAndMissingVersionOneLeaveTheirColumnsEmpty) {
  FileScanRecord r = FullRecord();
  // A bit rate of 0 empties the audio columns 1, 2, 3 and 8, while size and the two file times
  // (columns 7, 9, 10) keep their values.
  r.audio.bitRate = 0;
  r.id3v1.version = kTagNone;
  const std::vector<ColumnIndex> columns{1, 2, 3, 8, 7, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  const std::vector<HostValue> row = BuildListRow(List(), columns, r, Context());
  const std::vector<HostValue> expected{
      HostValue(), HostValue(), HostValue(), HostValue(),
      HostValue::Number(5000000000.0), HostValue::Number(40000.25), HostValue::Number(40001.5),
      HostValue(), HostValue(), HostValue(), HostValue(), HostValue(), HostValue(), HostValue(), HostValue(), HostValue(),
  };
  EXPECT_EQ(row, expected);
}

TEST_F(BuildRowTest, VersionOneTrackAndYearOfZeroStayEmpty) {
  FileScanRecord r = FullRecord();
  // Version 1.0 still shows its label, but a track and year of 0 count as absent and leave their
  // cells empty.
  r.id3v1.version = kTagV1_0;
  r.id3v1.track = 0;
  r.id3v1.year = 0;
  const std::vector<ColumnIndex> columns{12, 19, 20};
  EXPECT_EQ(BuildListRow(List(), columns, r, Context()),
            (std::vector<HostValue>{HostValue::Text(u"v1.0"), HostValue(), HostValue()}));
}

TEST_F(BuildRowTest, VersionTwoLabelAndFramesByTagVersion) {
  const std::vector<ColumnIndex> columns{21, 68};
  struct Case {
    int32_t version;
    HostValue label;
    HostValue title;
  };
  // kTagNone and kTagUnknown show neither a label nor frames. Version 2.2 takes its label from the
  // table loaded in SetUp but shows no frames. Versions 2.3 and 2.4 show both.
  const Case cases[] = {
      {kTagNone, HostValue(), HostValue()},
      {kTagUnknown, HostValue(), HostValue()},
      {kTagV2_2, HostValue::Text(State().tables.tagVersionLabels[kTagV2_2]), HostValue()},
      {kTagV2_3, HostValue::Text(u"v2.3"), HostValue::Text(u"Title")},
      {kTagV2_4, HostValue::Text(u"v2.4"), HostValue::Text(u"Title")},
  };
  for (const Case& c : cases) {
    FileScanRecord r;
    r.id3v2.version = c.version;
    r.id3v2.frames.push_back(Frame(68, {u"Title"}));
    EXPECT_EQ(BuildListRow(List(), columns, r, Context()), (std::vector<HostValue>{c.label, c.title})) << c.version;
  }
}

TEST_F(BuildRowTest, FrameRules) {
  struct Case {
    const char* what;
    ColumnIndex column;
    std::vector<std::u16string> values;
    int32_t version;
    HostValue expected;
  };
  // TDAT "0312" reads as day 03, month 12, and with no year frame the expected date falls in 2004.
  // TIME "1345" is 13*60+45 = 825 minutes. TCON "(17)" and "17" both look up the genre table,
  // "300" stays text, and "200" leaves the cell empty. TXXX and TIPL values pair up (d1|v1;
  // d2|v2), and USLT takes them in threes with the empty description kept (eng||words).
  const Case cases[] = {
      {"TDAT DDMM", 55, {u"0312"}, kTagV2_3, HostValue::Date(k3Dec2004)},
      {"TDAT text", 55, {u"3rd"}, kTagV2_3, HostValue()},
      {"TIME HHMM", 65, {u"1345"}, kTagV2_3, HostValue::Date(13 * 60 * kMinute + 45 * kMinute)},
      {"TIME text", 65, {u"noon"}, kTagV2_3, HostValue()},
      // A year shows as the frame holds it, never as a date of 1 January.
      {"TYER", 101, {u"1999"}, kTagV2_3, HostValue::Text(u"1999")},
      {"TYER two digits", 101, {u"99"}, kTagV2_3, HostValue::Text(u"99")},
      {"TYER text", 101, {u"late 90s"}, kTagV2_3, HostValue()},
      {"TORY", 80, {u"1999"}, kTagV2_3, HostValue::Text(u"1999")},
      {"TRCK plain", 89, {u" 7 "}, kTagV2_3, HostValue::Number(7)},
      {"TRCK n/m stays text", 89, {u"3/12"}, kTagV2_3, HostValue::Text(u"3/12")},
      {"TRCK letter stays text", 89, {u"A"}, kTagV2_3, HostValue::Text(u"A")},
      {"TPOS", 86, {u"2/2"}, kTagV2_4, HostValue::Text(u"2/2")},
      {"TPOS plain", 86, {u"2"}, kTagV2_4, HostValue::Number(2)},
      {"TCON code", 53, {u"(17)"}, kTagV2_3, HostValue::Text(u"Rock")},
      {"TCON bare code", 53, {u"17"}, kTagV2_3, HostValue::Text(u"Rock")},
      {"TCON name", 53, {u"Rock"}, kTagV2_3, HostValue::Text(u"Rock")},
      {"TCON 300", 53, {u"300"}, kTagV2_3, HostValue::Text(u"300")},
      {"TCON code without name", 53, {u"200"}, kTagV2_3, HostValue()},
      {"TDRC", 59, {u"2004-05-06T12:30"}, kTagV2_4, HostValue::Date(k6May2004 + 750 * kMinute)},
      {"TDRC year", 59, {u"2004"}, kTagV2_4, HostValue::Text(u"2004")},
      {"TDRC year and month", 59, {u"2004-05"}, kTagV2_4, HostValue::Text(u"2004-05")},
      {"TXXX", 100, {u"d1", u"v1", u"d2", u"v2"}, kTagV2_3, HostValue::Text(u"d1|v1; d2|v2")},
      {"WXXX", 113, {u"", u"http://a"}, kTagV2_3, HostValue::Text(u"|http://a")},
      {"WCOM", 105, {u"http://a", u"http://b"}, kTagV2_3, HostValue::Text(u"http://a; http://b")},
      {"USLT", 104, {u"eng", u"", u"words"}, kTagV2_3, HostValue::Text(u"eng||words")},
      // Values of a text frame stand between single separators in both
      // versions; a line break inside a value stays in it.
      {"text v2.4 multi", 70, {u"A", u"B", u"C"}, kTagV2_4, HostValue::Text(u"A|B|C")},
      {"text v2.3 multi", 70, {u"A", u"B"}, kTagV2_3, HostValue::Text(u"A|B")},
      {"text with a line break", 54, {u"(P) 1999\n(C) 2000"}, kTagV2_4, HostValue::Text(u"(P) 1999\n(C) 2000")},
      {"TIPL pairs", 66, {u"r1", u"n1", u"r2", u"n2"}, kTagV2_4, HostValue::Text(u"r1|n1; r2|n2")},
      {"IPLS v2.3", 33, {u"role", u"name"}, kTagV2_3, HostValue::Text(u"role|name")},
      {"frame without values", 23, {}, kTagV2_3, HostValue()},
  };
  // Each case puts one frame into a one-column row at the version given. Dates are again compared
  // with a tolerance.
  for (const Case& c : cases) {
    const HostValue got = FrameCell(c.column, {Frame(c.column, c.values)}, c.version);
    ASSERT_EQ(got.Type(), c.expected.Type()) << c.what;
    if (got.IsDate()) {
      EXPECT_NEAR(got.AsNumber(), c.expected.AsNumber(), 1e-9) << c.what;
    } else {
      EXPECT_EQ(got, c.expected) << c.what;
    }
  }
}

TEST_F(BuildRowTest, TwoCommentFramesJoinInGroupsOfThree) {
  // The reader appends the values of a second COMM frame to the first.
  const HostValue got = FrameCell(25, {Frame(25, {u"eng", u"", u"one", u"eng", u"x", u"two"})});
  // The six values split into two groups of three. The empty description of the first comment
  // shows as "||", and groups are parted by "; ".
  EXPECT_EQ(got, HostValue::Text(u"eng|" u"|one|" u"; eng|x|two"));
}

TEST_F(BuildRowTest, TheFirstFrameOfAColumnIsShownInEveryColumnOfIt) {
  FileScanRecord r;
  r.id3v2.version = kTagV2_4;
  // Only the first frame of column 68 is shown, in each column that names it. The second frame's
  // value appears nowhere.
  r.id3v2.frames = {Frame(68, {u"first"}), Frame(68, {u"second"})};
  const std::vector<ColumnIndex> columns{68, 0, 68};
  EXPECT_EQ(BuildListRow(List(), columns, r, Context()),
            (std::vector<HostValue>{HostValue::Text(u"first"), HostValue(), HostValue::Text(u"first")}));
}

// ---- Fold-in ----

TEST_F(BuildRowTest, YearDateAndTimeFoldIntoTheRecordingTimeInAnyOrder) {
  const TagFrame tyer = Frame(101, {u"1999"});
  const TagFrame tdat = Frame(55, {u"2512"});
  const TagFrame time = Frame(65, {u"1345"});
  const double today = k15Jun2023;
  struct Case {
    const char* what;
    std::vector<TagFrame> frames;
    double expected;
  };
  // TYER 1999 with TDAT "2512" (day 25, month 12) gives 25 December 1999 in either order, and TIME
  // adds 825 minutes. TIME with only TYER takes 15 June from now, and TIME alone lands on now's
  // own day.
  const Case cases[] = {
      {"TYER TDAT", {tyer, tdat}, k25Dec1999},
      {"TDAT TYER", {tdat, tyer}, k25Dec1999},
      {"TIME TDAT TYER", {time, tdat, tyer}, k25Dec1999 + 825 * kMinute},
      {"TYER TDAT TIME", {tyer, tdat, time}, k25Dec1999 + 825 * kMinute},
      {"TIME then TYER", {time, tyer}, k15Jun1999 + 825 * kMinute},
      {"TIME alone", {time}, today + 825 * kMinute},
  };
  // Only cell 1, the column-59 target, is checked, since no frame belongs to column 68.
  const std::vector<ColumnIndex> columns{68, 59};
  for (const Case& c : cases) {
    FileScanRecord r;
    r.id3v2.version = kTagV2_3;
    r.id3v2.frames = c.frames;
    const std::vector<HostValue> row = BuildListRow(List(), columns, r, Context());
    // The assertion stops a case before AsNumber when the fold-in gives a text instead of a date.
    ASSERT_TRUE(row[1].IsDate()) << c.what;
    EXPECT_NEAR(row[1].AsNumber(), c.expected, 1e-9) << c.what;
  }
}

TEST_F(BuildRowTest, AYearAloneFoldsInAsTheYear) {
  // A year alone shows as the year, and a time of day does not make it a date.
  const std::vector<ColumnIndex> columns{68, 59};
  // Two frame sets are tried, a TYER alone and a TYER with a TIME. Both must leave the plain text
  // "1999" rather than a date.
  for (const auto& frames : {std::vector<TagFrame>{Frame(101, {u"1999"})},
                             std::vector<TagFrame>{Frame(101, {u"1999"}), Frame(65, {u"1345"})}}) {
    FileScanRecord r;
    r.id3v2.version = kTagV2_3;
    r.id3v2.frames = frames;
    EXPECT_EQ(BuildListRow(List(), columns, r, Context())[1], HostValue::Text(u"1999")) << frames.size();
  }
}

TEST_F(BuildRowTest, FoldInRules) {
  struct Case {
    const char* what;
    std::vector<ColumnIndex> columns;
    std::vector<TagFrame> frames;
    int32_t version;
    std::vector<HostValue> expected;
  };
  // "9e99" reads as a number far beyond any year, and a five-character year is refused. With five
  // IPLS values the unpaired "odd" is dropped and both pairs are copied into columns 66 and 73. A
  // filled TIPL keeps its value, and the pair follows after "; ". With two column-59 targets only
  // the rightmost one receives the year.
  const Case cases[] = {
      {"TDAT of 29 February in a year that is no leap year becomes 2004",
       {59}, {Frame(55, {u"2902"})}, kTagV2_3, {HostValue::Date(k29Feb2004)}},
      {"a non-numeric TDAT leaves the target alone",
       {59}, {Frame(55, {u"25th"})}, kTagV2_3, {HostValue()}},
      {"a TDAT that is not 4 characters long leaves the target alone",
       {59}, {Frame(55, {u"312"})}, kTagV2_3, {HostValue()}},
      {"a TYER that reads as a huge number leaves the target alone",
       {59}, {Frame(101, {u"9e99"})}, kTagV2_3, {HostValue()}},
      {"a TYER of 5 characters leaves the target alone",
       {59}, {Frame(101, {u"19999"})}, kTagV2_3, {HostValue()}},
      {"a TDRC without its column goes into a TYER column",
       {101}, {Frame(59, {u"2004-05-06"})}, kTagV2_4, {HostValue::Date(k6May2004)}},
      {"TORY goes into TDOR",
       {58}, {Frame(80, {u"1999"})}, kTagV2_3, {HostValue::Text(u"1999")}},
      {"IPLS pairs go into both TIPL and TMCL",
       {66, 73}, {Frame(33, {u"r1", u"n1", u"r2", u"n2", u"odd"})}, kTagV2_3,
       {HostValue::Text(u"r1|n1; r2|n2"), HostValue::Text(u"r1|n1; r2|n2")}},
      {"IPLS is appended to a filled TIPL column",
       {66}, {Frame(66, {u"own"}), Frame(33, {u"r", u"n"})}, kTagV2_4,
       {HostValue::Text(u"own; r|n")}},
      {"a frame shown in its own column is not folded",
       {101, 59}, {Frame(101, {u"1999"})}, kTagV2_3, {HostValue::Text(u"1999"), HostValue()}},
      {"only the rightmost equivalent column gets the fold-in",
       {59, 0, 59}, {Frame(101, {u"1999"})}, kTagV2_3, {HostValue(), HostValue(), HostValue::Text(u"1999")}},
      {"frames without equivalents are not folded",
       {68}, {Frame(70, {u"artist"})}, kTagV2_3, {HostValue()}},
  };
  for (const Case& c : cases) {
    FileScanRecord r;
    r.id3v2.version = c.version;
    r.id3v2.frames = c.frames;
    // Each case compares the whole row, so a fold-in into a wrong extra column fails too.
    EXPECT_EQ(BuildListRow(List(), c.columns, r, Context()), c.expected) << c.what;
  }
}

// ---- Truncation and status ----

TEST(TruncateCellTextTest, CutsToTheCellLimitWithTheMarker) {
  // 40000 code units lie well over the 32767 a cell takes, so the text must be cut.
  const std::u16string long_(40000, u'a');
  const std::u16string cut = TruncateCellText(long_);
  ASSERT_EQ(cut.size(), 32767u);
  EXPECT_EQ(cut.substr(cut.size() - kTruncationMarker.size()), kTruncationMarker);
  EXPECT_EQ(cut.substr(0, 10), u"aaaaaaaaaa");

  // A text of exactly 32767 units is returned unchanged; the cut starts one unit past the limit.
  const std::u16string fits(32767, u'b');
  EXPECT_EQ(TruncateCellText(fits), fits);

  // A surrogate pair split by the cut leaves no lone high surrogate behind.
  std::u16string pairs;
  while (pairs.size() < 40000) pairs += u"\U0001F3B5";
  // Each U+1F3B5 takes two UTF-16 code units, so the cut may fall between the halves of a pair.
  const std::u16string cutPairs = TruncateCellText(pairs);
  ASSERT_EQ(cutPairs.size(), 32767u);
  // The unit just before the marker is the last one kept from the text, and a high surrogate there
  // would be half a character.
  const char16_t last = cutPairs[32767 - kTruncationMarker.size() - 1];
  EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF);
}

TEST(StatusTextDueTest, EveryFiftiethFileAtMostEvery200Ms) {
  struct Case {
    int32_t count;
    int64_t now;
    int64_t last;
    bool due;
  };
  // Counts 1, 51 and 101 are due, while 2 and 50 are not. Count 51 also needs 200 ms since the
  // last text: 5000-4800 = 200 is due, but 199 is not. Count 1 is due after only 10 ms.
  const Case cases[] = {
      {1, 1000, 990, true},   // the first file always
      {2, 5000, 0, false},
      {50, 5000, 0, false},
      {51, 5000, 4800, true},
      {51, 5000, 4801, false},
      {101, 9000, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusTextDue(c.count, c.now, c.last), c.due) << c.count;
}

// ---- The row write ----

class WriteListRowTest : public RowOutputFixture {
 protected:
  // Has no version-one tag and an empty v2.3 tag, so only the file columns and the frames a test
  // adds fill cells.
  FileScanRecord Record(std::u16string name) {
    FileScanRecord r;
    r.fullPath = u"/music/" + name + u".mp3";
    r.nameOnly = std::move(name);
    r.size = 1234;
    r.id3v1.version = kTagNone;
    r.id3v2.version = kTagV2_3;
    return r;
  }

  StatusCode Write(const FileScanRecord& record) {
    // The count goes up before the write, as the walk does. The status text shows this number, so
    // the first write reads "done 1 (one)".
    ++List().processedCount;
    return WriteListRow(List(), u"/music/", record);
  }
};

TEST_F(WriteListRowTest, WritesTheRowBelowTheLastAndShowsProgress) {
  // With firstColumn 2 and header row 3, the first row lands on row 4 in columns 2 to 5. The
  // kColNone column at 3 stays empty.
  FakeWorksheet& sheet = BindSheet({kColFileNameOnly, kColNone, kColFileSize, 68}, 2);
  FileScanRecord one = Record(u"one");
  one.id3v2.frames.push_back(Frame(68, {u"Title one"}));
  ASSERT_EQ(Write(one), status::kOk);
  ASSERT_EQ(Write(Record(u"two")), status::kOk);

  EXPECT_EQ(sheet.Cell(4, 2)->Value2(), HostValue::Text(u"one"));
  EXPECT_TRUE(sheet.Cell(4, 3)->Value2().IsEmpty());
  EXPECT_EQ(sheet.Cell(4, 4)->Value2(), HostValue::Number(1234));
  EXPECT_EQ(sheet.Cell(4, 5)->Value2(), HostValue::Text(u"Title one"));
  EXPECT_EQ(sheet.Cell(5, 2)->Value2(), HostValue::Text(u"two"));
  EXPECT_TRUE(sheet.Cell(5, 5)->Value2().IsEmpty());
  // rowCounter began at 1 and rows go to headerRow + rowCounter, so two writes fill rows 4 and 5
  // and leave it at 3.
  EXPECT_EQ(ListSheet().rowCounter, 3);
  // Only the first write set the status text; the second, at count 2, is not due.
  EXPECT_EQ(app_.StatusBar(), std::optional<std::u16string>(u"done 1 (one)"));
}

TEST_F(WriteListRowTest, DatesGoToTheSheetAsDayNumbers) {
  // The default firstColumn of 1 puts the column-59 target in sheet column 2.
  FakeWorksheet& sheet = BindSheet({kColFileNameFull, 59});
  FileScanRecord r = Record(u"dated");
  r.id3v2.frames = {Frame(101, {u"1999"}), Frame(55, {u"2512"})};
  ASSERT_EQ(Write(r), status::kOk);
  // Value2 gives the date as its day number: 25 December 1999, folded from TYER 1999 and TDAT
  // 2512.
  EXPECT_EQ(sheet.Cell(4, 2)->Value2(), HostValue::Number(k25Dec1999));
}

TEST_F(WriteListRowTest, RefusesOtherHostsAndLayoutsWithoutColumns) {
  // The host kind is checked before any layout, so no sheet is bound yet here.
  State().hostKind = kHostAccess;
  EXPECT_EQ(Write(Record(u"a")), status::kUnsupportedHost);

  State().hostKind = kHostSpreadsheet;
  // An empty column list is refused with kColumnNamesNotFound, and since no row is written,
  // rowCounter stays at 1.
  BindSheet({});
  EXPECT_EQ(Write(Record(u"a")), status::kColumnNamesNotFound);
  EXPECT_EQ(ListSheet().rowCounter, 1);
}

TEST_F(WriteListRowTest, AnOverlongTextFallsBackToCellByCellWriting) {
  FakeWorksheet& sheet = BindSheet({kColFileNameOnly, 25, kColFileSize});
  // With colours on, the second row written is banded, which the loop's `banded` flag follows.
  State().settings[READ_UseColorsToFormat] = true;
  for (int banded = 0; banded < 2; ++banded) {
    FileScanRecord r = Record(banded ? u"banded" : u"plain");
    // "eng||" plus 40000 characters exceeds the cell limit, so this row takes the cell-by-cell
    // path.
    r.id3v2.frames.push_back(Frame(25, {u"eng", u"", std::u16string(40000, u'c')}));
    ASSERT_EQ(Write(r), status::kOk);
    const int32_t row = 4 + banded;
    const HostValue comment = sheet.Cell(row, 2)->Value2();
    ASSERT_TRUE(comment.IsText());
    EXPECT_EQ(comment.AsText().size(), 32767u);
    EXPECT_EQ(comment.AsText().substr(0, 5), u"eng||");
    EXPECT_EQ(comment.AsText().substr(32767 - kTruncationMarker.size()), kTruncationMarker);
    EXPECT_EQ(sheet.Cell(row, 1)->Value2(), HostValue::Text(r.nameOnly));
    EXPECT_EQ(sheet.Cell(row, 3)->Value2(), HostValue::Number(1234));
    // The cut cell stands out against its row: coloured on a plain row, clear on a banded one.
    EXPECT_EQ(sheet.Cell(row, 2)->InteriorColorIndex(), banded ? host::kNone : 15);
    // The other cells keep the row's band: index 15 on the banded row, none on the plain one.
    EXPECT_EQ(sheet.Cell(row, 1)->InteriorColorIndex(), banded ? 15 : host::kNone);
  }
  // Both rows count despite the fallback, so rowCounter moves from 1 to 3.
  EXPECT_EQ(ListSheet().rowCounter, 3);
}

TEST_F(WriteListRowTest, BandsEverySecondRowOfANewBuiltInSheet) {
  State().settings[READ_UseColorsToFormat] = true;
  // No BindSheet here: the first write sets up the built-in sheet, and files f0, f1 and f2 fill
  // rows 4 to 6.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Write(Record(u"f" + std::u16string(1, u'0' + i))), status::kOk);
  ASSERT_TRUE(ListSheet().Bound());
  Worksheet& sheet = *ListSheet().sheet;
  // The band is checked at column 1 and at the last column of the layout, its two ends.
  const int32_t last = ListSheet().firstColumn + ListSheet().columnCount - 1;
  // Rows 4, 5 and 6 in order: only the second written row is banded, with index 15.
  const int32_t expected[] = {host::kNone, 15, host::kNone};
  for (int32_t row = 4; row <= 6; ++row) {
    EXPECT_EQ(sheet.Cell(row, 1)->InteriorColorIndex(), expected[row - 4]) << row;
    EXPECT_EQ(sheet.Cell(row, last)->InteriorColorIndex(), expected[row - 4]) << row;
  }
  EXPECT_EQ(sheet.Cell(4, 2)->Value2(), HostValue::Text(u"f0"));  // the built-in "File name" column
}

TEST_F(WriteListRowTest, NoBandingWhenColoursAreOff) {
  FakeWorksheet& sheet = BindSheet({kColFileNameOnly});
  // Colours stay off by default, so neither of the two rows is banded.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Write(Record(u"x")), status::kOk);
  EXPECT_EQ(sheet.Cell(4, 1)->InteriorColorIndex(), host::kNone);
  EXPECT_EQ(sheet.Cell(5, 1)->InteriorColorIndex(), host::kNone);
}

}  // namespace
}  // namespace tagwell
