// Tests of reading list rows back into tag values: the column binding through
// sheet names, the cell rules of each column, the frame preparation for the
// target version with the replacement between ID3v2.3 and ID3v2.4, and the
// round trip of rows written by row output for scanned tags.

#include "write/row_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/tag_options_from_state.h"
#include "listsheet/row_output.h"
#include "listsheet/row_output_fixture.h"
#include "support/host_date.h"
#include "support/text.h"
#include "tags/tag_buffer.h"
#include "write/operation_log.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

using testing::TempFolder;

// Host date numbers used below.
constexpr double kChristmas1999 = 36519;  // 25 December 1999
// 66 days after kChristmas1999: the 6 left in December, 31 in January and 29 in February.
constexpr double kLeapDay2000 = 36585;    // 29 February 2000

// The status texts are loaded because PrepareFrames logs replacements, and the log goes into log_
// so LogText can read what a test logged.
class RowValuesTest : public test::RowOutputFixture {
 protected:
  void SetUp() override {
    RowOutputFixture::SetUp();
    ASSERT_EQ(State().tables.messages.Load(), status::kOk);
    // A reset before the folder is set makes the first log line of a test start a new file there.
    ResetOperationLog();
    ::setenv("TAGWELL_STATE_DIR", log_.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TAGWELL_STATE_DIR");
    ResetOperationLog();
    RowOutputFixture::TearDown();
  }

  // A sheet whose columns 1, 2, ... carry the given list columns, bound for writing.
  FakeWorksheet& WriteSheet(const std::vector<ColumnIndex>& columns) {
    // BindSheet puts the list columns into sheet columns 1, 2, ...; BindWriteColumns must then
    // find them again by their names.
    FakeWorksheet& sheet = BindSheet(columns);
    EXPECT_EQ(BindWriteColumns(State().tables.columnNames), status::kOk);
    return sheet;
  }

  // Puts one row's cells (by list column) into sheet row 4 and reads it.
  StatusCode ReadRow(FakeWorksheet& sheet, const std::map<ColumnIndex, HostValue>& cells) {
    for (const auto& [column, value] : cells) {
      // WriteColumn gives 0 for a list column without a bound sheet column.
      const int32_t sheetColumn = WriteColumn(column);
      EXPECT_NE(sheetColumn, 0) << "column " << column << " is not on the sheet";
      // Only the given cells are set; the others keep the previous call's values, which later
      // tests rely on to change just part of a row.
      sheet.Cell(4, sheetColumn)->SetValue(value);
    }
    StatusDetail result;
    // Reads sheet row 4 into record_; only the status of the result is returned.
    ReadListRow(List(), *ListSheet().rows, ListSheet().writeColumns, 4, record_, result, nullptr);
    return result.status;
  }

  // Reads a row with a v2_ label and one frame cell, then prepares the frames.
  StatusCode PrepareOne(std::u16string_view label, ColumnIndex column, const HostValue& cell) {
    FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColV2, column});
    StatusCode status = ReadRow(sheet, {{kColFileNameFull, Text(u"/m/a.mp3")}, {kColV2, Text(label)}, {column, cell}});
    // PrepareFrames runs only after an error-free read and may raise the status it is handed, for
    // example to kFrameReplaced or to an error.
    if (!IsError(status)) PrepareFrames(State().tables.messages, record_, status);
    return status;
  }

  // Decodes the log as UTF-16LE with the byte order mark kept as the first unit; callers only
  // search it for detail lines.
  std::u16string LogText() const {
    const std::string bytes = testing::ReadBytes(log_.path() / "tagwell.log");
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return text;
  }

  static HostValue Text(std::u16string_view text) { return HostValue::Text(std::u16string(text)); }
  static HostValue Number(double number) { return HostValue::Number(number); }

  static ColumnIndex Col(std::u16string_view id) { return testing::ColumnOf(id); }

  // The live frames (column above 0) as frame ID -> values.
  std::map<std::u16string, FrameValues> LiveFrames() const {
    std::map<std::u16string, FrameValues> live;
    for (const TagFrame& frame : record_.id3v2.frames) {
      if (frame.column > 0 && frame.edit == FrameEdit::Set) live[frame.frameId] = frame.values;
    }
    return live;
  }

  TempFolder log_;
  FileScanRecord record_;
};

// With sep1BeforeSep2, sep2 breaks values only right after sep1, the pair counting as one break;
// "eng||one|; eng|x|two" has five breaks and so six values.
TEST(SplitCellTest, UndoesTheJoinedCellForms) {
  struct Case {
    std::u16string text;
    bool sep1BeforeSep2;
    std::vector<std::u16string> values;
  };
  // An empty text gives one empty value and a lone separator two: in these cases the value count
  // is one more than the breaks found.
  const Case cases[] = {
      {u"one", false, {u"one"}},
      {u"", false, {u""}},
      {u"a|b; c|d", false, {u"a", u"b", u"c", u"d"}},
      {u"eng||one|; eng|x|two", true, {u"eng", u"", u"one", u"eng", u"x", u"two"}},
      // Without sep1 before sep2 a lone sep2 still separates values.
      {u"a; b", false, {u"a", u"b"}},
      // With sep1 before sep2, a sep2 on its own stays in the text.
      {u"a; b|c", true, {u"a; b", u"c"}},
      {u"|", false, {u"", u""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCell(c.text, u"|", u"; ", c.sep1BeforeSep2), c.values) << ToUtf8(c.text);
  }
  // Empty separators never loop or split at every character.
  EXPECT_EQ(SplitCell(u"a|b", u"", u"|", false), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(SplitCell(u"a|b", u"|", u"", true), (std::vector<std::u16string>{u"a", u"b"}));
}

// HostNumberText gives the shortest text that reads back as the same number, -0 as 0, and very
// large or small numbers in the E form with a sign and a two-digit exponent.
TEST(HostNumberTextTest, GivesTheHostsTextThatReadsBackAsTheSameNumber) {
  struct Case {
    double number;
    std::u16string text;
  };
  const Case cases[] = {
      {0, u"0"},        {-0.0, u"0"},         {36519, u"36519"},
      {-3, u"-3"},      {0.5, u"0.5"},        {36519.4375, u"36519.4375"},
      {1e20, u"1E+20"}, {2.5e-7, u"2.5E-07"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostNumberText(c.number), c.text) << c.number;
    EXPECT_EQ(ReadAsNumber(HostNumberText(c.number)), c.number == 0 ? 0.0 : c.number);
  }
  // A date with a time to the second survives the text form to the second.
  const double withSeconds = kChristmas1999 + (10 * 3600 + 30 * 60 + 15) / 86400.0;
  // A tolerance of 1e-9 days is under 0.0001 seconds, far finer than the one second the text must
  // keep.
  EXPECT_NEAR(*ReadAsNumber(HostNumberText(withSeconds)), withSeconds, 1e-9);
}

// Only sheet-level names covering one whole column that the Write uses are bound, whatever the
// letter case of their prefix; the result is sorted by list column, not by sheet column or order
// of adding.
TEST_F(RowValuesTest, BindsTheSheetsWholeColumnNamesSortedByListColumn) {
  FakeWorkbook* book = app_.AddWorkbook();
  FakeWorksheet* sheet = book->Sheet(1);
  ASSERT_EQ(sheet->SetName(u"Bob's list").error, 0);
  ListSheet().Bind(sheet);
  // Added in an order that differs from the list order.
  sheet->AddName(u"v2_TIT2", *sheet->Columns(3, 3));
  sheet->AddName(u"KZR_FILENAMEFULL", *sheet->Columns(7, 7));
  sheet->AddName(u"v1_", *sheet->Columns(2, 2));
  sheet->AddName(u"kzr_FileSize", *sheet->Columns(9, 9));
  // Columns the Write does not use, and names that are not one whole column.
  sheet->AddName(u"kzr_FileBitRate", *sheet->Columns(4, 4));
  sheet->AddName(u"kzr_plTitle", *sheet->Columns(5, 5));
  sheet->AddName(u"v2_TALB", *sheet->Columns(10, 11));
  sheet->AddName(u"v2_TPE1", *sheet->Cell(3, 12));
  sheet->AddRawName(u"v2_TCON", u"=#REF!");
  book->AddName(u"v2_COMM", *sheet->Columns(13, 13));  // workbook-level

  ASSERT_EQ(BindWriteColumns(State().tables.columnNames), status::kOk);
  // FileNameFull at sheet column 7, FileSize at 9, V1 at 2 and TIT2 at 3, in list column order.
  const std::vector<std::pair<ColumnIndex, int32_t>> expected{
      {kColFileNameFull, 7}, {kColFileSize, 9}, {kColV1, 2}, {Col(u"TIT2"), 3}};
  EXPECT_EQ(ListSheet().writeColumns, expected);
  EXPECT_EQ(WriteColumn(kColFileNameFull), 7);
  // TALB names columns 10 to 11, so it has no bound sheet column.
  EXPECT_EQ(WriteColumn(Col(u"TALB")), 0);
  EXPECT_EQ(ListSheet().sheet, sheet);
  // Names are counted from 1; no remaining name may refer to #REF!.
  for (int32_t i = 1; i <= sheet->NameCount(); ++i) {
    EXPECT_FALSE(sheet->NameAt(i)->RefersToR1C1().ends_with(u"#REF!")) << "broken names are deleted";
  }
}

// Binding needs the full path column and at least one more column the Write uses, which bit rate
// and duration are not. A failed bind clears sheet and writeColumns, so no earlier binding stays
// behind.
TEST_F(RowValuesTest, SheetsWithoutTheFullPathOrASecondColumnAreUnbound) {
  const std::vector<std::vector<ColumnIndex>> layouts{
      {kColFileNameOnly, kColV1, Col(u"TIT2")},
      {kColFileNameFull},
      {kColFileNameFull, kColFileBitRate, kColFileDuration},
  };
  for (const auto& columns : layouts) {
    BindSheet(columns);
    EXPECT_EQ(BindWriteColumns(State().tables.columnNames), status::kColumnNamesNotFound);
    EXPECT_EQ(ListSheet().sheet, nullptr);
    EXPECT_TRUE(ListSheet().writeColumns.empty());
  }
}

// In these cases a path counts when, trimmed of blanks, it ends in .mp3 or .MP3; otherwise the row
// is skipped with kOk and an empty fullPath. A number as name becomes its text, an empty name
// stays empty and a Boolean gives kInvalidFileName.
TEST_F(RowValuesTest, FullPathAndNameCells) {
  FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColFileNameOnly, kColV1, kColV1Title});
  struct Case {
    HostValue path;
    HostValue name;
    std::u16string fullPath;
    std::u16string newName;
    StatusCode status;
  };
  const Case cases[] = {
      {Text(u"  /m/Song.MP3 "), Text(u"New"), u"/m/Song.MP3", u"New", status::kOk},
      {Text(u"/m/a.mp3"), Number(12), u"/m/a.mp3", u"12", status::kOk},
      {Text(u"/m/a.mp3"), HostValue(), u"/m/a.mp3", u"", status::kOk},
      {Text(u"/m/a.mp3"), HostValue::Boolean(true), u"/m/a.mp3", u"", status::kInvalidFileName},
      {Text(u"/m/a.wav"), Text(u"x"), u"", u"", status::kOk},
      {Text(u"mp3"), Text(u"x"), u"", u"", status::kOk},
      {Number(3), Text(u"x"), u"", u"", status::kOk},
      {HostValue(), Text(u"x"), u"", u"", status::kOk},
  };
  for (const Case& c : cases) {
    // A previous row's values must not leak into this one.
    record_.fullPath = u"/old/previous.mp3";
    record_.newName = u"previous";
    // Two stale frames that the read must clear.
    record_.id3v2.frames.resize(2);
    EXPECT_EQ(ReadRow(sheet, {{kColFileNameFull, c.path},
                              {kColFileNameOnly, c.name},
                              {kColV1, Text(u"v1.0")},
                              {kColV1Title, Text(u"T")}}),
              c.status);
    EXPECT_EQ(record_.fullPath, c.fullPath);
    EXPECT_EQ(record_.newName, c.newName);
    // This sheet has no v2_ column, so no frame is read at all.
    EXPECT_TRUE(record_.id3v2.frames.empty());
    // A row without a file, or with an error, is not read further.
    EXPECT_EQ(record_.id3v1.title, c.fullPath.empty() || IsError(c.status) ? u"" : u"T");
  }
}

// An #N/A error in the path cell skips the row with kOk and empties fullPath instead of keeping
// the earlier file.
TEST_F(RowValuesTest, AnUnreadablePathCellDoesNotKeepThePreviousRowsFile) {
  FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColFileNameOnly});
  EXPECT_EQ(ReadRow(sheet, {{kColFileNameFull, Text(u"/m/a.mp3")}}), status::kOk);
  ASSERT_EQ(record_.fullPath, u"/m/a.mp3");
  EXPECT_EQ(ReadRow(sheet, {{kColFileNameFull, ErrorValue(kErrorNA)}}), status::kOk);
  EXPECT_EQ(record_.fullPath, u"");
}

// action is the expected id3v1.version: 2 for label v1.0 or v1.1, 3 once a usable track such as 3
// is given, 1 for "-" and 0 for any other or an empty label; genre 255, track 0 and year 0 remain
// where a cell gives nothing.
TEST_F(RowValuesTest, VersionOneCells) {
  FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColV1, kColV1Album, kColV1Artist, kColV1Comment, kColV1Genre,
                                     kColV1GenreText, kColV1Title, kColV1Track, kColV1Year});
  // Numbers round to the nearest integer, halves to even: genre 254.5 gives 254, while 255.5 gives
  // 256, beyond 255, so kBadGenre. Track and year keep their absolute value, so -4 gives 4 and
  // -1999.6 gives 2000; track 300 is ignored, not refused, leaving action 2.
  struct Case {
    const char* what;
    std::map<ColumnIndex, HostValue> cells;
    StatusCode status;
    int32_t action;
    uint8_t genre;
    uint8_t track;
    int16_t year;
  };
  // clang-format off
  const Case cases[] = {
      {"label v1.1 writes", {{kColV1, Text(u"v1.1")}, {kColV1Genre, Number(17)}, {kColV1Year, Number(1999)}}, status::kOk, 2, 17, 0, 1999},
      {"a track makes it v1.1", {{kColV1, Text(u"v1.0")}, {kColV1Track, Number(3)}}, status::kOk, 3, 255, 3, 0},
      {"negative track and year", {{kColV1, Text(u"v1.0")}, {kColV1Track, Text(u"-4")}, {kColV1Year, Number(-1999.6)}}, status::kOk, 3, 255, 4, 2000},
      {"track 300 is ignored", {{kColV1, Text(u"v1.0")}, {kColV1Track, Number(300)}}, status::kOk, 2, 255, 0, 0},
      {"track not numeric", {{kColV1, Text(u"v1.0")}, {kColV1Track, Text(u"three")}}, status::kBadTrack, 2, 255, 0, 0},
      {"genre 255.4", {{kColV1, Text(u"v1.0")}, {kColV1Genre, Number(255.4)}}, status::kOk, 2, 255, 0, 0},
      {"genre 254.5 to even", {{kColV1, Text(u"v1.0")}, {kColV1Genre, Number(254.5)}}, status::kOk, 2, 254, 0, 0},
      {"genre 255.5", {{kColV1, Text(u"v1.0")}, {kColV1Genre, Number(255.5)}}, status::kBadGenre, 2, 255, 0, 0},
      {"genre negative", {{kColV1, Text(u"v1.0")}, {kColV1Genre, Number(-1)}}, status::kBadGenre, 2, 255, 0, 0},
      {"genre text", {{kColV1, Text(u"v1.0")}, {kColV1GenreText, Text(u"rock")}}, status::kOk, 2, 17, 0, 0},
      {"genre code wins", {{kColV1, Text(u"v1.0")}, {kColV1Genre, Number(0)}, {kColV1GenreText, Text(u"Rock")}}, status::kOk, 2, 0, 0, 0},
      {"unknown genre text", {{kColV1, Text(u"v1.0")}, {kColV1GenreText, Text(u"Polka-Dub")}}, status::kOk, 2, 255, 0, 0},
      {"year 10000", {{kColV1, Text(u"v1.0")}, {kColV1Year, Number(10000)}}, status::kBadYear, 2, 255, 0, 0},
      {"year text", {{kColV1, Text(u"v1.0")}, {kColV1Year, Text(u"MCMXC")}}, status::kBadYear, 2, 255, 0, 0},
      {"dash removes", {{kColV1, Text(u"-")}, {kColV1Year, Text(u"MCMXC")}}, status::kOk, 1, 255, 0, 0},
      {"other single character", {{kColV1, Text(u"x")}, {kColV1Track, Number(5)}}, status::kOk, 0, 255, 0, 0},
      {"empty label leaves it", {{kColV1Title, Text(u"ignored")}}, status::kOk, 0, 255, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Adds the case name to every failure in this pass.
    SCOPED_TRACE(c.what);
    std::map<ColumnIndex, HostValue> cells = c.cells;
    cells[kColFileNameFull] = Text(u"/m/a.mp3");
    // Every v1 column gets a cell, empty where the case has none, so nothing from the previous
    // case is read; the loop takes kColV1 through kColV1Year as one run of list columns.
    for (ColumnIndex column = kColV1; column <= kColV1Year; ++column) cells.try_emplace(column, HostValue());
    record_.id3v1 = Id3v1Tag{};
    EXPECT_EQ(ReadRow(sheet, cells), c.status);
    EXPECT_EQ(record_.id3v1.version, c.action);
    // After an error only the action is checked.
    if (IsError(c.status)) continue;
    EXPECT_EQ(record_.id3v1.genre, c.genre);
    EXPECT_EQ(record_.id3v1.track, c.track);
    EXPECT_EQ(record_.id3v1.year, c.year);
  }
  // Texts go in as the cells hold them.
  EXPECT_EQ(ReadRow(sheet, {{kColV1, Text(u"v1.0")},
                            {kColV1Title, Text(u"T")},
                            {kColV1Artist, Text(u"A")},
                            {kColV1Album, Number(1.5)},
                            {kColV1Comment, Text(u" c ")},
                            {kColV1Genre, HostValue()},
                            {kColV1GenreText, HostValue()},
                            {kColV1Track, HostValue()},
                            {kColV1Year, HostValue()}}),
            status::kOk);
  EXPECT_EQ(record_.id3v1.title, u"T");
  EXPECT_EQ(record_.id3v1.artist, u"A");
  EXPECT_EQ(record_.id3v1.album, u"1.5");
  EXPECT_EQ(record_.id3v1.comment, u" c ");
}

TEST_F(RowValuesTest, VersionTwoLabelDecidesWhetherFramesAreRead) {
  const ColumnIndex tit2 = Col(u"TIT2");
  FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColV2, tit2});
  struct Case {
    HostValue label;
    int32_t target;
    bool framesRead;
  };
  // "-" gives kTagNone and an empty or unknown label kTagUnknown, neither reading a frame, while
  // v2.3 and v2.4 read the one TIT2 frame.
  const Case cases[] = {
      {Text(u"v2.3"), kTagV2_3, true},
      {Text(u"v2.4"), kTagV2_4, true},
      {Text(State().tables.tagVersionLabels[kTagV2_2]), kTagV2_3, true},  // the long v2.2 label mentions v2.3
      {Text(u"-"), kTagNone, false},
      {HostValue(), kTagUnknown, false},
      {Text(u"v3"), kTagUnknown, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadRow(sheet, {{kColFileNameFull, Text(u"/m/a.mp3")}, {kColV2, c.label}, {tit2, Text(u"Song")}}),
              status::kOk);
    EXPECT_EQ(record_.id3v2.version, c.target);
    EXPECT_EQ(record_.id3v2.frames.size(), c.framesRead ? 1u : 0u);
  }
  // A sheet without a v2_ column leaves the ID3v2 tag alone whatever the frames hold.
  FakeWorksheet& noLabel = WriteSheet({kColFileNameFull, tit2});
  EXPECT_EQ(ReadRow(noLabel, {{kColFileNameFull, Text(u"/m/a.mp3")}, {tit2, Text(u"Song")}}), status::kOk);
  EXPECT_EQ(record_.id3v2.version, kTagUnknown);
  EXPECT_TRUE(record_.id3v2.frames.empty());
}

// With WRITE_KeepExistingOtherFrames set, an empty frame cell becomes a Remove entry of kind Other
// with no values, which PrepareFrames passes on unchanged; without the setting the empty cell
// gives no entry.
TEST_F(RowValuesTest, EmptyFrameCellsAreRemovalMarkersOnlyWhenOtherFramesAreKept) {
  const ColumnIndex tit2 = Col(u"TIT2");
  FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColV2, tit2});
  const std::map<ColumnIndex, HostValue> row{
      {kColFileNameFull, Text(u"/m/a.mp3")}, {kColV2, Text(u"v2.4")}, {tit2, HostValue()}};
  State().settings[WRITE_KeepExistingOtherFrames] = true;
  EXPECT_EQ(ReadRow(sheet, row), status::kOk);
  ASSERT_EQ(record_.id3v2.frames.size(), 1u);
  EXPECT_EQ(record_.id3v2.frames[0].column, tit2);
  EXPECT_EQ(record_.id3v2.frames[0].edit, FrameEdit::Remove);
  EXPECT_EQ(record_.id3v2.frames[0].frameId, u"TIT2");
  EXPECT_EQ(record_.id3v2.frames[0].kind, FrameKind::Other);
  EXPECT_TRUE(record_.id3v2.frames[0].values.empty());
  // Preparing leaves the marker for the writer.
  StatusCode status = status::kOk;
  PrepareFrames(State().tables.messages, record_, status);
  EXPECT_EQ(status, status::kOk);
  EXPECT_EQ(record_.id3v2.frames[0].column, tit2);
  EXPECT_EQ(record_.id3v2.frames[0].edit, FrameEdit::Remove);

  State().settings[WRITE_KeepExistingOtherFrames] = false;
  EXPECT_EQ(ReadRow(sheet, row), status::kOk);
  EXPECT_TRUE(record_.id3v2.frames.empty());
}

// A cell of exactly host::kMaxCellText units gives kCellTooLarge and reading stops there, so the
// TIT2 after it is not read either; one unit less passes.
TEST_F(RowValuesTest, ACellAtTheHostsLimitIsRefused) {
  const ColumnIndex comm = Col(u"COMM");
  const ColumnIndex tit2 = Col(u"TIT2");
  FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColV2, comm, tit2});
  const std::u16string full(static_cast<size_t>(host::kMaxCellText), u'x');
  EXPECT_EQ(
      ReadRow(
          sheet,
          {{kColFileNameFull, Text(u"/m/a.mp3")}, {kColV2, Text(u"v2.4")}, {comm, Text(full)}, {tit2, Text(u"Song")}}),
      status::kCellTooLarge);
  EXPECT_TRUE(record_.id3v2.frames.empty()) << "reading stops at the long cell";
  // Only the COMM cell changes; path, label and TIT2 keep the first read's values, so both frames
  // are read.
  EXPECT_EQ(ReadRow(sheet, {{comm, Text(full.substr(1))}}), status::kOk);
  EXPECT_EQ(record_.id3v2.frames.size(), 2u);
}

TEST_F(RowValuesTest, FrameValuesByKind) {
  // COMM values group into language, description and text at "|; ": "de|d|t|; x" gives de, d, t
  // and x; the two-letter de gives way to eng, the v2.3 default, and x becomes eng, empty, x. The
  // v2.4 default language is XXX.
  struct Case {
    const char* id;
    const char16_t* label;
    const char16_t* cell;
    FrameKind kind;
    // IPLS and TIPL pairs are padded with an empty value; for TXXX and WXXX a lone last value has
    // an empty description, so k|v|k2 gives k, v, empty, k2. WOAF keeps only its first URL, WCOM
    // breaks only at "; ", and TCOP keeps "; " in its one value.
    FrameValues read;      // after ReadListRow
    FrameValues prepared;  // after PrepareFrames
  };
  // clang-format off
  const Case cases[] = {
      // Text values stand between single separators in both versions; the
      // second separator (a line break by default) is part of a value.
      {"TIT2", u"v2.4", u"a|b|c", FrameKind::Text, {u"a", u"b", u"c"}, {u"a", u"b", u"c"}},
      {"TIT2", u"v2.3", u"a|b", FrameKind::Text, {u"a", u"b"}, {u"a", u"b"}},
      {"TCOP", u"v2.4", u"(P) 1999; (C) 2000", FrameKind::Text, {u"(P) 1999; (C) 2000"}, {u"(P) 1999; (C) 2000"}},
      {"IPLS", u"v2.3", u"mix|Ann; drums", FrameKind::Text, {u"mix", u"Ann", u"drums"}, {u"mix", u"Ann", u"drums", u""}},
      {"TIPL", u"v2.4", u"mix|Ann; drums", FrameKind::Text, {u"mix", u"Ann", u"drums"}, {u"mix", u"Ann", u"drums", u""}},
      {"COMM", u"v2.4", u"Hello", FrameKind::LangDescText, {u"Hello"}, {u"XXX", u"", u"Hello"}},
      {"COMM", u"v2.3", u"Hello", FrameKind::LangDescText, {u"Hello"}, {u"eng", u"", u"Hello"}},
      {"COMM", u"v2.3", u"de|d|t|; x", FrameKind::LangDescText, {u"de", u"d", u"t", u"x"}, {u"eng", u"d", u"t", u"eng", u"", u"x"}},
      {"USLT", u"v2.4", u"fra|d", FrameKind::LangDescText, {u"fra", u"d"}, {u"fra", u"d", u""}},
      {"TXXX", u"v2.4", u"value", FrameKind::DescText, {u"value"}, {u"", u"value"}},
      {"TXXX", u"v2.3", u"k|v|k2", FrameKind::DescText, {u"k", u"v", u"k2"}, {u"k", u"v", u"", u"k2"}},
      {"WXXX", u"v2.4", u"site|http://a; http://b", FrameKind::DescUrl, {u"site", u"http://a", u"http://b"}, {u"site", u"http://a", u"", u"http://b"}},
      {"WOAF", u"v2.4", u"http://a; http://b", FrameKind::Url, {u"http://a"}, {u"http://a"}},
      {"WCOM", u"v2.3", u"http://a; http://b|c", FrameKind::MultiUrl, {u"http://a", u"http://b|c"}, {u"http://a", u"http://b|c"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::u16string id = FromUtf8(c.id);
    SCOPED_TRACE(c.id + std::string(" ") + ToUtf8(c.label));
    const ColumnIndex column = Col(id);
    FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColV2, column});
    ASSERT_EQ(ReadRow(sheet, {{kColFileNameFull, Text(u"/m/a.mp3")}, {kColV2, Text(c.label)}, {column, Text(c.cell)}}),
              status::kOk);
    ASSERT_EQ(record_.id3v2.frames.size(), 1u);
    const TagFrame& frame = record_.id3v2.frames[0];
    EXPECT_EQ(frame.column, column);
    EXPECT_EQ(frame.frameId, id);
    EXPECT_EQ(frame.kind, c.kind);
    EXPECT_EQ(frame.values, c.read);
    StatusCode status = status::kOk;
    // The status starts at kOk, so any change comes from PrepareFrames alone.
    PrepareFrames(State().tables.messages, record_, status);
    EXPECT_EQ(status, status::kOk);
    EXPECT_EQ(record_.id3v2.frames[0].values, c.prepared);
  }
}

// Date numbers give time text down to the unit held: a whole day a date, 0.5 adds T12, 10:30
// minutes, 10:30:15 seconds. Numbers 1 and 61 give 1899-12-31 and 1900-03-01, both fitting a count
// of days from 1899-12-30.
TEST_F(RowValuesTest, DateAndTimeFramesBecomeTheirTextForms) {
  // 10.5 hours is 0.4375 of a day.
  const double tenThirty = 10.5 / 24;
  const double withSeconds = (10 * 3600 + 30 * 60 + 15) / 86400.0;
  struct Case {
    const char* id;
    const char16_t* label;
    HostValue cell;
    std::u16string text;
  };
  // TDOR's 0.99999999 of a day is under a millisecond before midnight and rounds up to 1999-12-26;
  // TIME of 13.75/24, 13:45, gives 1345, and TDAT of a date gives its DDMM form.
  const Case cases[] = {
      {"TDRC", u"v2.4", HostValue::Date(kChristmas1999), u"1999-12-25"},
      {"TDRC", u"v2.4", Number(kChristmas1999 + 0.5), u"1999-12-25T12"},
      {"TDRC", u"v2.4", Number(kChristmas1999 + tenThirty), u"1999-12-25T10:30"},
      {"TDRC", u"v2.4", Number(kChristmas1999 + withSeconds), u"1999-12-25T10:30:15"},
      {"TDRC", u"v2.4", Number(kLeapDay2000), u"2000-02-29"},
      {"TDRC", u"v2.4", Number(kLeapDay2000 + 1), u"2000-03-01"},
      {"TDRC", u"v2.4", Number(61), u"1900-03-01"},
      {"TDRC", u"v2.4", Number(1), u"1899-12-31"},
      {"TDRC", u"v2.4", HostValue::Date(kChristmas1999 + 7), u"2000-01-01"},  // a date is a date
      // A year typed as a number or text is a year, never a day number; a
      // year and month stays that.
      {"TDRC", u"v2.4", Number(2001), u"2001"},
      {"TDRC", u"v2.4", Text(u"2011"), u"2011"},
      {"TDRC", u"v2.4", Text(u"2004-05"), u"2004-05"},
      {"TDRC", u"v2.4", Text(u"2004-05-17 10:30"), u"2004-05-17T10:30"},
      {"TYER", u"v2.3", Number(2001), u"2001"},
      {"TYER", u"v2.3", Text(u"1999"), u"1999"},
      {"TDAT", u"v2.3", Text(u"2512"), u"2512"},  // the frame's own DDMM form
      {"TIME", u"v2.3", Text(u"1345"), u"1345"},
      {"TDRC", u"v2.4", Number(kChristmas1999 + 7.5), u"2000-01-01T12"},
      {"TDRC", u"v2.4", Text(u"2004-05-17T08:05"), u"2004-05-17T08:05"},
      {"TDOR", u"v2.4", Number(kChristmas1999 + 0.99999999), u"1999-12-26"},
      {"TDAT", u"v2.3", HostValue::Date(kChristmas1999), u"2512"},
      {"TIME", u"v2.3", Number(13.75 / 24), u"1345"},
      {"TYER", u"v2.3", Number(kChristmas1999), u"1999"},
      {"TORY", u"v2.3", Number(kLeapDay2000), u"2000"},
  };
  for (const Case& c : cases) {
    const std::u16string id = FromUtf8(c.id);
    SCOPED_TRACE(ToUtf8(id + u" " + c.text));
    ASSERT_EQ(PrepareOne(c.label, Col(id), c.cell), status::kOk);
    ASSERT_EQ(record_.id3v2.frames.size(), 1u);
    EXPECT_EQ(record_.id3v2.frames[0].values, FrameValues{c.text});
    // Every prepared date frame uses text encoding 1.
    EXPECT_EQ(record_.id3v2.frames[0].textEncoding, 1);
  }
  // Values that are not dates stop the file.
  EXPECT_EQ(PrepareOne(u"v2.4", Col(u"TDRC"), Text(u"last summer")), status::kInvalidFrameData);
  // Month 13 is refused even though the form is right.
  EXPECT_EQ(PrepareOne(u"v2.4", Col(u"TDRC"), Text(u"2004-13-01")), status::kInvalidFrameData);
  EXPECT_EQ(PrepareOne(u"v2.3", Col(u"TYER"), Text(u"MCMXC")), status::kInvalidFrameData);
  EXPECT_EQ(PrepareOne(u"v2.4", Col(u"TDRC"), Number(1e12)), status::kInvalidFrameData);
}

// For a v2.3 target a TDRC becomes TDAT and TYER, with TIME only for a time after 00:01; the TDRC
// entry itself is set to column 0.
TEST_F(RowValuesTest, RecordingTimeSplitsIntoVersionThreeFrames) {
  // No time of day: TDAT and TYER only; TRDA never takes a date.
  ASSERT_EQ(PrepareOne(u"v2.3", Col(u"TDRC"), HostValue::Date(kChristmas1999)), status::kOk);
  EXPECT_EQ(LiveFrames(), (std::map<std::u16string, FrameValues>{{u"TDAT", {u"2512"}}, {u"TYER", {u"1999"}}}));
  EXPECT_EQ(record_.id3v2.frames[0].column, 0) << "the TDRC entry is removed";

  // A time later than one minute past midnight adds TIME.
  ASSERT_EQ(PrepareOne(u"v2.3", Col(u"TDRC"), Number(kChristmas1999 + 10.5 / 24)), status::kOk);
  EXPECT_EQ(LiveFrames(),
            (std::map<std::u16string, FrameValues>{{u"TDAT", {u"2512"}}, {u"TIME", {u"1030"}}, {u"TYER", {u"1999"}}}));
  // 0.5/1440 is 30 seconds past midnight, not after 00:01, so no TIME is made.
  ASSERT_EQ(PrepareOne(u"v2.3", Col(u"TDRC"), Number(kChristmas1999 + 0.5 / 1440)), status::kOk);
  EXPECT_EQ(LiveFrames().count(u"TIME"), 0u);

  // A year alone gives TYER only; a year and month too.
  ASSERT_EQ(PrepareOne(u"v2.3", Col(u"TDRC"), Text(u"2000")), status::kOk);
  EXPECT_EQ(LiveFrames(), (std::map<std::u16string, FrameValues>{{u"TYER", {u"2000"}}}));
  ASSERT_EQ(PrepareOne(u"v2.3", Col(u"TDRC"), Text(u"2000-05")), status::kOk);
  EXPECT_EQ(LiveFrames(), (std::map<std::u16string, FrameValues>{{u"TYER", {u"2000"}}}));

  // A recording time that is not a date cannot give TDAT and TYER.
  EXPECT_EQ(PrepareOne(u"v2.3", Col(u"TDRC"), Text(u"summer 99")), status::kInvalidFrameData);
}

TEST_F(RowValuesTest, VersionThreeDatePartsMergeIntoOneRecordingTime) {
  const ColumnIndex tdat = Col(u"TDAT"), time = Col(u"TIME"), tyer = Col(u"TYER"), tdrc = Col(u"TDRC");
  FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColV2, tdat, time, tyer, tdrc});
  // As row output shows a v2.3 tag's TDAT 2512, TIME 1030 and TYER 1999.
  const HostValue date = HostValue::Date(*HostDateSerial(2004, 12, 25));
  const HostValue clock = HostValue::Date(10.5 / 24);
  const HostValue year = HostValue::Date(*HostDateSerial(1999, 1, 1));
  StatusCode status = ReadRow(sheet, {{kColFileNameFull, Text(u"/m/a.mp3")},
                                      {kColV2, Text(u"v2.4")},
                                      {tdat, date},
                                      {time, clock},
                                      {tyer, year},
                                      {tdrc, HostValue()}});
  ASSERT_EQ(status, status::kOk);
  PrepareFrames(State().tables.messages, record_, status);
  // kFrameReplaced comes from folding the v2.3 parts into one TDRC for the v2.4 target.
  EXPECT_EQ(status, status::kFrameReplaced);
  EXPECT_EQ(LiveFrames(), (std::map<std::u16string, FrameValues>{{u"TDRC", {u"1999-12-25T10:30"}}}));
  const std::u16string log = LogText();
  // Each log line has the frame ID as its detail, after a TAB and before CR LF.
  EXPECT_NE(log.find(u"\tTIME\r\n"), std::u16string::npos);
  EXPECT_NE(log.find(u"\tTYER\r\n"), std::u16string::npos);
  EXPECT_EQ(log.find(u"\tTDAT\r\n"), std::u16string::npos) << "creating the TDRC is not a replacement";

  // With a TDRC value of its own, TDAT (left of it) still merges; TYER cannot.
  status = ReadRow(
      sheet, {{tdat, date}, {time, HostValue()}, {tyer, HostValue()}, {tdrc, Number(kChristmas1999 - 30 + 0.25)}});
  PrepareFrames(State().tables.messages, record_, status);
  EXPECT_EQ(status, status::kFrameReplaced);
  EXPECT_EQ(LiveFrames(), (std::map<std::u16string, FrameValues>{{u"TDRC", {u"1999-12-25T06"}}}));
  // TDRC keeps its own year from the previous read, so the TYER cannot merge and the status
  // becomes kReplacementFailed.
  status = ReadRow(sheet, {{tdat, HostValue()}, {tyer, year}});
  PrepareFrames(State().tables.messages, record_, status);
  EXPECT_EQ(status, status::kReplacementFailed);
}

TEST_F(RowValuesTest, FramesWithoutARepresentationInTheTargetVersion) {
  // IPLS becomes TIPL and TMCL in ID3v2.4.
  ASSERT_EQ(PrepareOne(u"v2.4", Col(u"IPLS"), Text(u"mix")), status::kOk);
  // A lone value is padded into a pair: mix gives mix and empty.
  EXPECT_EQ(LiveFrames(), (std::map<std::u16string, FrameValues>{{u"TIPL", {u"mix", u""}}, {u"TMCL", {u"mix", u""}}}));
  // Every pair goes along, not only the first value with the separators in it.
  ASSERT_EQ(PrepareOne(u"v2.4", Col(u"IPLS"), Text(u"mix|Ann; drums|Bob")), status::kOk);
  const FrameValues pairs{u"mix", u"Ann", u"drums", u"Bob"};
  EXPECT_EQ(LiveFrames(), (std::map<std::u16string, FrameValues>{{u"TIPL", pairs}, {u"TMCL", pairs}}));
  // TMCL for a v2.3 target becomes IPLS.
  ASSERT_EQ(PrepareOne(u"v2.3", Col(u"TMCL"), Text(u"drums|Bob")), status::kOk);
  EXPECT_EQ(LiveFrames(), (std::map<std::u16string, FrameValues>{{u"IPLS", {u"drums", u"Bob"}}}));
  // Volume and equalisation frames are dropped without a word.
  ASSERT_EQ(PrepareOne(u"v2.4", Col(u"RVAD"), Text(u"x")), status::kOk);
  EXPECT_TRUE(LiveFrames().empty());
  ASSERT_EQ(PrepareOne(u"v2.3", Col(u"EQU2"), Text(u"x")), status::kOk);
  EXPECT_TRUE(LiveFrames().empty());
  // A frame of either version without a list form has nothing to turn into.
  EXPECT_EQ(PrepareOne(u"v2.4", Col(u"APIC"), Text(u"x")), status::kFrameNotWritable);
  EXPECT_EQ(PrepareOne(u"v2.4", Col(u"TSIZ"), Text(u"1")), status::kFrameNotWritable);
  EXPECT_NE(LogText().find(u"\tTSIZ\r\n"), std::u16string::npos);

  // Both TIPL and TMCL for an ID3v2.3 target: the second has no IPLS left.
  const ColumnIndex tipl = Col(u"TIPL"), tmcl = Col(u"TMCL");
  FakeWorksheet& sheet = WriteSheet({kColFileNameFull, kColV2, tipl, tmcl});
  StatusCode status = ReadRow(sheet, {{kColFileNameFull, Text(u"/m/a.mp3")},
                                      {kColV2, Text(u"v2.3")},
                                      {tipl, Text(u"mix|Ann")},
                                      {tmcl, Text(u"drums|Bob")}});
  PrepareFrames(State().tables.messages, record_, status);
  EXPECT_EQ(status, status::kReplacementFailed);
}

// Row output's cells for a scanned tag, read back, give the tag's values again.
class RowRoundTripTest : public RowValuesTest {
 protected:
  // Scans `tag` (the whole tag as bytes), writes its row with WriteListRow on a
  // sheet of `columns` and reads the row back.
  void RoundTrip(const std::string& tag, const std::vector<ColumnIndex>& columns) {
    FileScanRecord scanned;
    scanned.fullPath = u"/music/a.mp3";
    scanned.nameOnly = u"a";
    scanned.id3v1.version = kTagNone;
    std::u16string wanted;
    // One "_" plus frame ID per list frame column, so every frame the list knows is wanted from
    // the scan.
    for (ColumnIndex c = kColFirstFrame; c <= kColLastFrame; ++c) wanted += u"_" + Catalogue().ByColumn(c).id;
    TagBuffer buffer;
    const std::string file = tag + testing::MpegAudio(2);
    const std::span bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    // A result above 0 means a tag was read.
    ASSERT_GT(ReadId3v2TagFromBytes(bytes, wanted, buffer, scanned.id3v2, TagReadOptionsFromState()), 0);
    original_.clear();
    // The scanned values by frame ID, compared later with LiveFrames.
    for (const TagFrame& frame : scanned.id3v2.frames) original_[frame.frameId] = frame.values;

    BindSheet(columns);
    List().processedCount = 1;
    ASSERT_EQ(WriteListRow(List(), u"/music/", scanned), status::kOk);
    ASSERT_EQ(BindWriteColumns(State().tables.columnNames), status::kOk);
    StatusDetail result;
    ReadListRow(List(), *ListSheet().rows, ListSheet().writeColumns, 4, record_, result, nullptr);
    ASSERT_EQ(result.status, status::kOk);
    StatusCode status = result.status;
    EXPECT_EQ(record_.fullPath, u"/music/a.mp3");
    // newName reads back as the name-only cell, a.
    EXPECT_EQ(record_.newName, u"a");
    // The label written for the scanned version reads back as that same target version.
    EXPECT_EQ(record_.id3v2.version, scanned.id3v2.version);
    PrepareFrames(State().tables.messages, record_, status);
    // kOk here means nothing had to be replaced on the way back.
    ASSERT_EQ(status, status::kOk);
  }

  std::map<std::u16string, FrameValues> original_;
};

// A text frame body in the 8-bit encoding.
std::string Text8(std::string_view text) {
  // The leading zero is the text encoding byte, which ID3v2 defines as ISO-8859-1; the text
  // follows it without terminator.
  std::string body(1, '\0');
  body.append(text);
  return body;
}

TEST_F(RowRoundTripTest, VersionFourTag) {
  using testing::Frame;
  // Lengths are given where values hold NUL bytes: "one\0two\0three" is 3+1+3+1+5 = 13 bytes,
  // three TIT2 values; "\0deu" "d\0second" is encoding, language deu, description d, NUL and text,
  // 1+3+1+1+6 = 12.
  const std::string tag = testing::Tag(
      4, {Frame(4, "TIT2", Text8(std::string("one\0two\0three", 13))), Frame(4, "TPE1", Text8("Band")),
          Frame(4, "TDRC", Text8("1999-12-25T10:30:15")), Frame(4, "TDOR", Text8("1987-03-02")),
          Frame(4, "COMM", std::string("\0eng\0first", 10)),
          Frame(4, "COMM",
                std::string("\0deu"
                            "d\0second",
                            12)),
          Frame(4, "USLT", std::string("\0eng\0la la", 10)), Frame(4, "TXXX", std::string("\0k1\0v1", 6)),
          Frame(4, "TXXX", std::string("\0k2\0v2", 6)), Frame(4, "WXXX", std::string("\0site\0http://a.example", 22)),
          Frame(4, "WCOM", "http://shop.example"), Frame(4, "WCOM", "http://other.example"),
          Frame(4, "TIPL", Text8(std::string("mix\0Ann\0drums\0Bob", 17)))});
  RoundTrip(tag, {kColFileNameFull, kColFileNameOnly, kColV2, Col(u"TIT2"), Col(u"TPE1"), Col(u"TDRC"), Col(u"TDOR"),
                  Col(u"COMM"), Col(u"USLT"), Col(u"TXXX"), Col(u"WXXX"), Col(u"WCOM"), Col(u"TIPL")});
  // 13 frames with COMM, TXXX and WCOM twice each give 10 frame IDs.
  EXPECT_EQ(original_.size(), 10u);
  EXPECT_EQ(LiveFrames(), original_);
}

TEST_F(RowRoundTripTest, VersionThreeTagThroughItsOwnColumns) {
  using testing::Frame;
  // COMM "\0engx\0two" is language eng and description x in 1+3+1+1+3 = 9 bytes; with COMM twice,
  // 10 frames give 9 IDs.
  const std::string tag = testing::Tag(
      3, {Frame(3, "TIT2", Text8("Song")), Frame(3, "TYER", Text8("1999")), Frame(3, "TDAT", Text8("2512")),
          Frame(3, "TIME", Text8("1030")), Frame(3, "TORY", Text8("1987")),
          Frame(3, "COMM", std::string("\0eng\0one", 8)), Frame(3, "COMM", std::string("\0engx\0two", 9)),
          Frame(3, "IPLS", Text8(std::string("mix\0Ann\0drums\0Bob", 17))), Frame(3, "TXXX", std::string("\0k\0v", 4)),
          Frame(3, "WOAR", "http://a.example")});
  RoundTrip(tag, {kColFileNameFull, kColFileNameOnly, kColV2, Col(u"TIT2"), Col(u"TYER"), Col(u"TDAT"), Col(u"TIME"),
                  Col(u"TORY"), Col(u"COMM"), Col(u"IPLS"), Col(u"TXXX"), Col(u"WOAR")});
  EXPECT_EQ(original_.size(), 9u);
  EXPECT_EQ(LiveFrames(), original_);
}

TEST_F(RowRoundTripTest, VersionThreeDatePartsThroughARecordingTimeColumn) {
  using testing::Frame;
  // The built-in sheet shows a v2.3 tag's date parts in its v2_TDRC column.
  const std::string tag = testing::Tag(
      3, {Frame(3, "TIME", Text8("1030")), Frame(3, "TYER", Text8("1999")), Frame(3, "TDAT", Text8("2512"))});
  // The v2_TDRC cell written for TIME, TYER and TDAT is read back under the v2.3 label and splits
  // into the same three frames again.
  RoundTrip(tag, {kColFileNameFull, kColFileNameOnly, kColV2, Col(u"TDRC")});
  EXPECT_EQ(LiveFrames(), original_);
}

}  // namespace
}  // namespace tagwell
