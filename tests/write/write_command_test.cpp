// The Write command against the in-memory spreadsheet and real files in a
// temporary folder: which rows a selection writes (once each, hidden rows left
// out), what goes back into the rows, the log lines and summary, SHIFT's
// files-only run, and rewrites whose exchange finishes after their row was read.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/addin.h"
#include "core/addin_state.h"
#include "core/tag_options_from_state.h"
#include "core/progress.h"
#include "listsheet/list_sheet.h"
#include "common/silent_progress.h"
#include "listsheet/row_output_fixture.h"
#include "support/problems.h"
#include "support/text.h"
#include "tags/write_io.h"
#include "tags/id3v2_reader.h"
#include "write/operation_log.h"
#include "write/write_command.h"
#include "write/write_fixtures.h"

namespace tagwell::test {
namespace {

using namespace std::string_literals;
using tagwell::testing::Frame;
using tagwell::testing::ReadBytes;
using tagwell::testing::Tag;
using tagwell::testing::WriteBytes;

// The sheet's columns: file facts, the ID3v2 version and title, the ID3v1 version and title.
const std::vector<ColumnIndex> kColumns = {kColFileNameFull, kColFileNameOnly, kColFileResCode, kColFileSize,
                                           kColFileTimeModified, kColV2, 22 + 0, kColV1, kColV1Title};

// Each test builds a fresh list sheet through Sheet(), lists songs written into folder_, selects
// cells and then runs SelectRows or RunWrite, checking the files, the row cells, the operation log
// and what progress_ recorded.
class WriteCommandTest : public RowOutputFixture {
 protected:
  void SetUp() override {
    RowOutputFixture::SetUp();
    State().tables.messages.Load();
    // With file times not preserved, a written row gets a new modified time in its cell, which
    // RowsWrittenOnceWithResultsSizesAndLog checks.
    State().settings[WRITE_PreserveFileTimes] = false;
    // The code page and its name are fixed because the log's summary line quotes the name, and
    // SheetAndHostRefusals matches that text exactly.
    State().codePage = 1252;
    State().codePageName = u"1252 (ANSI - Latin I)";
    ::setenv("TAGWELL_STATE_DIR", (folder_.path() / "state").c_str(), 1);
    // Each test starts with an empty log, so Log() shows only the lines of that test's runs.
    ResetOperationLog();
    // progress_ records what the command shows: the shown lines, whether viewing the log was
    // offered and whether pause was enabled.
    SetProgressView(&progress_);
    // The seventh sheet column holds this frame's cells, and a test may change title_ before
    // calling Sheet(), as the TRCK test does.
    title_ = ColumnOf(u"TIT2");
  }
  void TearDown() override {
    // The view is unhooked before progress_ is destroyed with the fixture, so no later code can
    // reach a dead object.
    SetProgressView(nullptr);
    ::unsetenv("TAGWELL_STATE_DIR");
    ResetOperationLog();
    RowOutputFixture::TearDown();
  }

  // Looks up "v2_" plus the frame id in the column names, so "TIT2" finds the column named
  // "v2_TIT2".
  static ColumnIndex ColumnOf(std::u16string_view name) { return State().tables.columnNames.IndexOf(u"v2_" + std::u16string(name)); }

  // A list sheet with the header in row 3 and the given columns from column A.
  FakeWorksheet& Sheet() {
    // Copies kColumns and puts title_ at index 6, so the layout follows whatever frame title_
    // names when Sheet() is called.
    std::vector<ColumnIndex> columns = kColumns;
    columns[6] = title_;
    FakeWorksheet& sheet = BindSheet(columns);
    // SelectRows and RunWrite therefore start unbound, and tests read ListSheet().Bound()
    // afterwards to see whether binding succeeded.
    ResetListSheet();  // the Write command binds the sheet itself
    sheet_ = &sheet;
    return sheet;
  }
  // Rebuilds the same layout as Sheet() and returns c's 1-based column, for example kColV2 at
  // index 5 gives column 6, or 0 when c is absent.
  int32_t Col(ColumnIndex c) const {
    std::vector<ColumnIndex> columns = kColumns;
    columns[6] = title_;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] == c) return static_cast<int32_t>(i) + 1;
    }
    return 0;
  }
  // Both helpers go through sheet_, so Sheet() must have run first, because sheet_ starts out
  // null.
  void Put(int32_t row, ColumnIndex c, HostValue value) { sheet_->Cell(row, Col(c))->SetValue2(value); }
  HostValue Get(int32_t row, ColumnIndex c) { return sheet_->Cell(row, Col(c))->Value2(); }

  // An mp3 file with an ID3v2.3 title of its own, listed in `row`.
  std::string Song(int32_t row, const std::string& name, size_t padding = 500) {
    // The tag holds one TIT2 frame whose leading zero byte is the ISO-8859-1 encoding byte, so the
    // title reads "old a.mp3" for "a.mp3". Padding 500 leaves room for an in-place write, while 0
    // forces a rewrite, and the audio is seeded by the row number.
    const std::string path = (folder_ / name).string();
    WriteBytes(path, Tag(3, {Frame(3, "TIT2", "\0old "s + name)}, padding) + testing::MpegAudio(10, row));
    Put(row, kColFileNameFull, HostValue::Text(FromUtf8(path)));
    // The name-only cell drops the last four characters, so "a.mp3" becomes "a".
    Put(row, kColFileNameOnly, HostValue::Text(FromUtf8(name.substr(0, name.size() - 4))));
    Put(row, kColV2, HostValue::Text(u"ID3v2.3"));
    return path;
  }
  void Select(std::vector<CellArea> areas) {
    app_.ActiveWindow()->SetSelection(sheet_, std::move(areas), 1, 1);
  }

  std::u16string TitleOf(const std::string& path) {
    Id3v2TagInfo info;
    const std::string bytes = ReadBytes(path);
    TagBuffer buffer;
    const std::span<const uint8_t> start(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Returns an empty string when the reader reports zero or less; otherwise it returns the first
    // value of the first parsed frame that has one.
    if (ReadId3v2TagFromBytes(start, u"_TIT2", buffer, info, TagReadOptionsFromState()) <= 0) return u"";
    for (const TagFrame& f : info.frames) {
      if (!f.values.empty()) return f.values.front();
    }
    return u"";
  }

  // The log as text (UTF-16LE with a byte-order mark on disk).
  std::u16string Log() {
    std::ifstream in(OperationLogPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    // Starts at byte 2 to skip the byte-order mark and joins little-endian pairs, so bytes 0x41
    // 0x00 give u'A'. An odd trailing byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return text;
  }

  // Its destructor removes the folder and everything in it, including the songs and the state
  // directory set in SetUp.
  testing::TempFolder folder_;
  SilentProgress progress_;
  // Set by Sheet(), and used by Put, Get, Select and the tests' direct cell access.
  FakeWorksheet* sheet_ = nullptr;
  ColumnIndex title_ = 0;
};

TEST_F(WriteCommandTest, SelectionsGiveEachVisibleRowOnce) {
  struct Case {
    const char* name;
    std::vector<CellArea> selection;
    std::vector<int32_t> hidden;
    std::vector<std::pair<int32_t, int32_t>> ranges;  // expected, entry 0 first
    StatusCode status;
  };
  // Entry 0 of ranges spans the first to the last row taken, and the runs follow it in order.
  // Whole columns are cut to the used rows 4..9, and hidden rows 6 and 7 split 4..9 into 4..5 and
  // 8..9.
  const Case cases[] = {
      {"whole columns: the used rows", {{1, 1, host::kMaxRows, 2}}, {}, {{4, 9}, {4, 9}}, status::kOk},
      {"two column blocks of the same rows count once", {{4, 1, 6, 1}, {4, 3, 6, 3}}, {}, {{4, 6}, {4, 6}}, status::kOk},
      {"overlapping areas", {{4, 1, 7, 1}, {6, 1, 9, 1}}, {}, {{4, 9}, {4, 7}, {6, 9}}, status::kOk},
      {"hidden rows of a block are left out", {{4, 1, 9, 1}}, {6, 7}, {{4, 9}, {4, 5}, {8, 9}}, status::kOk},
      {"a single cell in a hidden row is written", {{6, 1, 6, 1}}, {6}, {{6, 6}, {6, 6}}, status::kOk},
      {"below the used range", {{20, 1, 30, 1}}, {}, {}, status::kRowsNotFound},
  };
  for (const Case& c : cases) {
    FakeWorksheet& sheet = Sheet();
    // Filling rows 4..9 makes the used range end at row 9, so "whole columns" gives {4, 9} and
    // rows 20..30 lie below it.
    for (int32_t r = 4; r <= 9; ++r) Put(r, kColFileNameFull, HostValue::Text(u"/x.mp3"));
    for (int32_t r : c.hidden) sheet.SetRowHidden(r, true);
    Select(c.selection);
    std::vector<std::pair<int32_t, int32_t>> ranges;
    EXPECT_EQ(SelectRows(contexts_.Command(), ranges), c.status) << c.name;
    EXPECT_EQ(ranges, c.ranges) << c.name;
    // The sheet stays bound only when SelectRows succeeded, so the kRowsNotFound case leaves it
    // unbound.
    EXPECT_EQ(ListSheet().Bound(), c.status == status::kOk) << c.name;
    // Unbinds the list sheet so the next case binds its fresh sheet from scratch.
    ResetListSheet();
  }
}

TEST_F(WriteCommandTest, NamedRowsTakeRowsFoldedByTheOutlineNotRowsHiddenByHand) {
  // Rows 4..6 are a group collapsed under summary row 7; row 8 is hidden by hand.
  struct Case {
    bool named;
    std::vector<std::pair<int32_t, int32_t>> ranges;
  } cases[] = {
      {false, {{7, 9}, {7, 7}, {9, 9}}},       // a saved selection: only the rows shown
      {true, {{4, 9}, {4, 7}, {9, 9}}},        // --all or --rows: the folded rows too
  };
  for (const Case& c : cases) {
    FakeWorksheet& sheet = Sheet();
    for (int32_t r = 4; r <= 9; ++r) Put(r, kColFileNameFull, HostValue::Text(u"/x.mp3"));
    // Groups rows 4..6, and collapsing the detail under row 7 folds them away. Row 8, hidden by
    // hand, is left out in both cases.
    ASSERT_TRUE(sheet.Rows(4, 6)->Group().ok());
    ASSERT_TRUE(sheet.Rows(7, 7)->SetShowDetail(false).ok());
    sheet.SetRowHidden(8, true);
    Select({{1, 1, host::kMaxRows, 2}});
    State().rowsNamed = c.named;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    EXPECT_EQ(SelectRows(contexts_.Command(), ranges), status::kOk);
    EXPECT_EQ(ranges, c.ranges) << c.named;
    ResetListSheet();
  }
  // Puts the flag back so it does not leak into later tests that share State().
  State().rowsNamed = false;
}

TEST_F(WriteCommandTest, SheetAndHostRefusals) {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  // With a non-spreadsheet host, SelectRows refuses before it looks for any sheet.
  State().hostKind = kHostAccess;
  EXPECT_EQ(SelectRows(contexts_.Command(), ranges), status::kUnsupportedHost);
  State().hostKind = kHostSpreadsheet;
  // Before Sheet() runs there is no workbook and no active sheet, so the check fails on the sheet
  // kind.
  EXPECT_EQ(SelectRows(contexts_.Command(), ranges), status::kSheetNotWorksheet) << "no workbook, no active sheet";
  Sheet();
  Put(4, kColFileNameFull, HostValue::Text(u"/x.mp3"));
  Select({{4, 1, 4, 1}});
  // Without a kzr_FileNameFull column the columns cannot be bound.
  sheet_->NameAt(1)->Delete();
  EXPECT_EQ(RunWrite().result, status::kColumnNamesNotFound);
  EXPECT_FALSE(ListSheet().Bound());
  // Even a run refused for missing columns ends with the log's summary line naming the code page.
  EXPECT_NE(Log().find(u"Write operations complete with code page \"1252 (ANSI - Latin I)\". "), std::u16string::npos)
      << ToUtf8(Log());
}

TEST_F(WriteCommandTest, RowsWrittenOnceWithResultsSizesAndLog) {
  Sheet();
  // Row 4's short title fits in the 500 bytes of padding, while row 5's 3000-character title must
  // go to a file with none.
  const std::string a = Song(4, "a.mp3");         // padding: in place
  const std::string b = Song(5, "b.mp3", 0);      // no padding: rewritten
  Put(6, kColFileNameFull, HostValue::Text(FromUtf8((folder_ / "missing.mp3").string())));
  Put(6, kColV2, HostValue::Text(u"ID3v2.3"));
  Put(7, kColFileNameFull, HostValue::Text(u"/not/an/mp3.txt"));  // skipped: no result
  const std::string d = Song(8, "d.mp3", 0);
  Put(4, title_, HostValue::Text(u"title A"));
  Put(5, title_, HostValue::Text(std::u16string(3000, u'b')));
  Put(8, title_, HostValue::Text(u"title D"));
  Put(8, kColV1, HostValue::Text(u"ID3v1.0"));
  Put(8, kColV1Title, HostValue::Text(u"v1 of D"));
  // Rows 4 and 5 are selected twice; they are written once.
  Select({{4, 1, 8, 1}, {4, 3, 5, 3}, {5, 2, 5, 2}});

  const WriteTally tally = RunWrite();
  // Tally: 5 rows; row 7 has no mp3 file; rows 4, 5 and 8 are written; row 6's missing file is the
  // one failure, which makes the result a warning.
  EXPECT_EQ(tally.result, status::kWarning) << "one file is missing";
  EXPECT_EQ(tally.failed, 1);
  EXPECT_EQ(tally.rows, 5);
  EXPECT_EQ(tally.withoutFile, 1) << "row 7 names no mp3 file";
  EXPECT_EQ(tally.written, 3);
  EXPECT_EQ(tally.unchanged, 0);
  EXPECT_EQ(tally.failed, 1);
  EXPECT_FALSE(tally.cancelled);
  EXPECT_EQ(TitleOf(a), u"title A");
  EXPECT_EQ(TitleOf(b), std::u16string(3000, u'b'));
  EXPECT_EQ(TitleOf(d), u"title D");
  const std::string dBytes = ReadBytes(d);
  // The last 128 bytes are the ID3v1 trailer: "TAG" followed by the 7-character title, 10 bytes in
  // all.
  EXPECT_EQ(dBytes.substr(dBytes.size() - 128, 10), "TAGv1 of D");

  ASSERT_NE(sheet_, nullptr);
  EXPECT_EQ(Get(4, kColFileResCode), HostValue::Number(0));
  EXPECT_EQ(Get(5, kColFileResCode), HostValue::Number(0));
  // A missing file leaves result code 14 in its row, and row 7, skipped, gets no code at all.
  EXPECT_EQ(Get(6, kColFileResCode), HostValue::Number(14));
  EXPECT_TRUE(Get(7, kColFileResCode).IsEmpty());
  // The rewritten files' new sizes, known only once their exchange finished.
  EXPECT_EQ(Get(5, kColFileSize), HostValue::Number(static_cast<double>(ReadBytes(b).size())));
  EXPECT_EQ(Get(8, kColFileSize), HostValue::Number(static_cast<double>(dBytes.size())));
  EXPECT_TRUE(Get(4, kColFileSize).IsEmpty()) << "an in-place write keeps the size";
  // The row's time cell is filled after the write because SetUp turned off preserving file times.
  EXPECT_GT(Get(4, kColFileTimeModified).AsNumber(), 40000) << "a changed file's new time";

  const std::u16string log = Log();
  EXPECT_NE(log.find(u"processing ERROR at XL row # 6, full file name <" + FromUtf8((folder_ / "missing.mp3").string()) +
                     u">"),
            std::u16string::npos)
      << ToUtf8(log);
  // Row 7 names no mp3 file, so it is skipped without any log line.
  EXPECT_EQ(log.find(u"row # 7"), std::u16string::npos);
  EXPECT_NE(log.find(u"Write operations complete with code page "), std::u16string::npos);
  EXPECT_EQ(log.find(u"without errors or warnings"), std::u16string::npos);
  EXPECT_TRUE(progress_.viewLogOffered);
  ASSERT_FALSE(progress_.shown.empty());
  // Files are counted from 1 while they are processed.
  EXPECT_EQ(progress_.shown.front().substr(0, progress_.shown.front().find(u'|')), u"Processing file 1 from 5");
  // Every row that named a file counts, the missing one too.
  EXPECT_EQ(progress_.shown.back().substr(0, 17), u"Processed 4 files") << ToUtf8(progress_.shown.back());
  // Row 6's missing file is the one error in the final progress line.
  EXPECT_NE(progress_.shown.back().find(u"with 0 warnings and 1 errors"), std::u16string::npos);
}

TEST_F(WriteCommandTest, CleanRunAndPaddingLevelOneForThisLoadOnly) {
  Sheet();
  Song(4, "a.mp3");
  Put(4, title_, HostValue::Text(u"new"));
  Select({{4, 1, 4, 1}});
  // Sets padding level 1 before the run. Afterwards the setting reads 4, so the level applied only
  // to this run, and the summary reports no v2.x padding.
  State().settings[WRITE_PaddSize] = 1;
  EXPECT_EQ(RunWrite().result, status::kOk);
  // A clean run offers no log view and never enables pause.
  EXPECT_FALSE(progress_.viewLogOffered);
  EXPECT_FALSE(progress_.pauseEnabled);
  EXPECT_NE(Log().find(u"Write operations complete without errors or warnings, with code page "), std::u16string::npos);
  ASSERT_FALSE(progress_.shown.empty());
  EXPECT_EQ(progress_.shown.back().substr(0, progress_.shown.back().find(u'|')), u"Processed 1 files with no v2.x padding");
  EXPECT_EQ(State().settings.Int(WRITE_PaddSize), 4);
}

TEST_F(WriteCommandTest, ShiftRenamesAndLeavesTagsAlone) {
  Sheet();
  const std::string a = Song(4, "a.mp3");
  Put(4, title_, HostValue::Text(u"not written"));
  // With SHIFT pressed, only the file name changes. The title cell's edit is ignored, so the tag
  // keeps "old a.mp3".
  Put(4, kColFileNameOnly, HostValue::Text(u"renamed"));
  Select({{4, 1, 4, 1}});
  State().shiftPressed = true;
  RunWrite();
  State().shiftPressed = false;
  const std::string renamed = (folder_ / "renamed.mp3").string();
  ASSERT_TRUE(testing::fs::exists(renamed));
  EXPECT_FALSE(testing::fs::exists(a));
  EXPECT_EQ(TitleOf(renamed), u"old a.mp3");
  // The full-name cell follows the rename to the new path.
  EXPECT_EQ(Get(4, kColFileNameFull), HostValue::Text(FromUtf8(renamed)));
  EXPECT_EQ(Get(4, kColFileNameOnly), HostValue::Text(u"renamed"));
  EXPECT_NE(Log().find(u"SHIFT key pressed. FAST file operations (rename, move, copy) without tags altering complete "
                       u"without errors or warnings,"),
            std::u16string::npos);
  ASSERT_FALSE(progress_.shown.empty());
  EXPECT_EQ(progress_.shown.back().substr(0, progress_.shown.back().find(u'|')),
            u"Move/copy operations without tags altering complete for 1 files");
}

// Records the problems a command reports, as the terminal would print them.
class RecordedProblems : public ProblemReports {
 public:
  // Registers itself on construction and unregisters on destruction, so an instance must stay
  // alive for the whole RunWrite whose problems it collects.
  RecordedProblems() { SetProblemReports(this); }
  ~RecordedProblems() override { SetProblemReports(nullptr); }
  void Report(std::u16string_view subject, StatusCode code, std::u16string_view text,
              std::u16string_view detail) override {
    // Each report is formatted with ProblemLine, as the terminal prints it, and kept as UTF-8 in
    // report order.
    lines.push_back(ToUtf8(ProblemLine(subject, code, text, detail)));
  }
  std::vector<std::string> lines;
};

TEST_F(WriteCommandTest, FailedFilesAreReportedWithTheSystemsReason) {
  RecordedProblems problems;
  Sheet();
  const std::string a = Song(4, "a.mp3");
  const std::string missing = (folder_ / "missing.mp3").string();
  Put(5, kColFileNameFull, HostValue::Text(FromUtf8(missing)));
  Put(5, kColV2, HostValue::Text(u"ID3v2.3"));
  Put(4, title_, HostValue::Text(u"no room"));
  Select({{4, 1, 5, 1}});
  const std::string before = ReadBytes(a);
  // The disk is full when the tag is written.
  SetWriteFaultHook([](WriteOp op) { return op == WriteOp::Write; });
  const WriteTally tally = RunWrite();
  SetWriteFaultHook({});

  EXPECT_EQ(tally.failed, 2);
  ASSERT_EQ(problems.lines.size(), 2u) << ::testing::PrintToString(problems.lines);
  // Problems come in row order: row 4's failed write with code 16 and the system's reason, then
  // row 5's missing file with code 14.
  EXPECT_EQ(problems.lines[0], a + ": code 16: Writing ID3v2.x tag failed: No space left on device");
  EXPECT_EQ(problems.lines[1], missing + ": code 14: File not found");
  EXPECT_EQ(Get(4, kColFileResCode), HostValue::Number(16));
  EXPECT_NE(Log().find(u"full file name <" + FromUtf8(a) + u">, No space left on device"), std::u16string::npos)
      << ToUtf8(Log());
  // The two failed files are the problems; the summary line is not one.
  EXPECT_EQ(OperationLogProblems(), 2);
  EXPECT_TRUE(testing::SameBytes(ReadBytes(a), before)) << "a write that failed at its first byte changed nothing";
}

TEST_F(WriteCommandTest, ARewriteFailingOnItsWorkerLeavesTheFileAndTheRowsFacts) {
  // The copy of the audio and the flush run on a worker thread after the row was
  // read: their failure reaches the row as a synchronous one would.
  const std::thread::id writer = std::this_thread::get_id();
  // Each pass faults one worker step in turn, once the copy's read and once the flush, with a
  // fresh sheet, file and problem recorder.
  for (const WriteOp failing : {WriteOp::Read, WriteOp::Sync}) {
    const std::string where = "operation " + std::to_string(static_cast<int>(failing));
    RecordedProblems problems;
    Sheet();
    const std::string a = Song(4, "a.mp3", 0);  // no padding: rewritten
    Put(4, title_, HostValue::Text(u"a longer title than there is room for"));
    Select({{4, 1, 4, 1}});
    const std::string before = ReadBytes(a);
    // A title longer than the zero padding forces a rewrite, so the faulted step is part of the
    // exchange that runs on the worker.
    SetWriteFaultHook([failing, writer](WriteOp op) { return op == failing && std::this_thread::get_id() != writer; });
    const WriteTally tally = RunWrite();
    SetWriteFaultHook({});
    EXPECT_EQ(tally.failed, 1) << where;
    EXPECT_EQ(Get(4, kColFileResCode), HostValue::Number(16)) << where;
    // A failed exchange writes neither a new time nor a new size into the row.
    EXPECT_TRUE(Get(4, kColFileTimeModified).IsEmpty()) << where << ": the file did not change";
    EXPECT_TRUE(Get(4, kColFileSize).IsEmpty()) << where;
    ASSERT_EQ(problems.lines.size(), 1u) << where;
    EXPECT_EQ(problems.lines[0], a + ": code 16: Writing ID3v2.x tag failed: Input/output error") << where;
    EXPECT_TRUE(testing::SameBytes(ReadBytes(a), before)) << where;
    // The failed rewrite leaves no temporary .KZR file beside the song.
    EXPECT_FALSE(testing::fs::exists(folder_ / "a.KZR")) << where;
  }
}

TEST_F(WriteCommandTest, AnId3v1TrailerThatCannotBeWrittenFailsTheRow) {
  RecordedProblems problems;
  Sheet();
  const std::string a = Song(4, "a.mp3");
  // The ID3v2 cells as Read shows them: no ID3v2 edit.
  Put(4, kColV2, HostValue::Text(State().tables.tagVersionLabels[kTagV2_3]));
  Put(4, title_, HostValue::Text(u"old a.mp3"));
  Put(4, kColV1, HostValue::Text(u"v1.0"));
  Put(4, kColV1Title, HostValue::Text(u"typed"));
  Select({{4, 1, 4, 1}});
  const std::string before = ReadBytes(a);
  SetWriteFaultHook([](WriteOp op) { return op == WriteOp::Write; });
  RunWrite();
  SetWriteFaultHook({});
  EXPECT_EQ(Get(4, kColFileResCode), HostValue::Number(16));
  ASSERT_EQ(problems.lines.size(), 1u) << ::testing::PrintToString(problems.lines);
  // Even though only the trailer failed, the row reports code 16 under the ID3v2.x message, with
  // the trailer named in the detail.
  EXPECT_EQ(problems.lines[0],
            a + ": code 16: Writing ID3v2.x tag failed: the ID3v1 trailer was not written: No space left on device");
  EXPECT_TRUE(testing::SameBytes(ReadBytes(a), before));
}

TEST_F(WriteCommandTest, AListThatIsNoListIsReportedWithTheWorkbook) {
  RecordedProblems problems;
  Sheet();
  Put(4, kColFileNameFull, HostValue::Text(u"/x.mp3"));
  Select({{4, 1, 4, 1}});
  // Deleting the first name removes the column the list is bound by, so the command reports code
  // 35 with the workbook and sheet.
  sheet_->NameAt(1)->Delete();  // no kzr_FileNameFull column
  RunWrite();
  ASSERT_EQ(problems.lines.size(), 1u);
  EXPECT_NE(problems.lines[0].find(": code 35: (xl) Column names not found: sheet "), std::string::npos)
      << problems.lines[0];
}

TEST_F(WriteCommandTest, CellsTypedForFilesWithoutTagsWriteNewTags) {
  RecordedProblems problems;
  Sheet();
  // Audio alone: no ID3v2 tag, no ID3v1 trailer; Read leaves both version cells empty.
  const std::string bare = (folder_ / "bare.mp3").string();
  // The file is audio only, with no tag of either kind, and its version cells stay empty while its
  // title cells are typed.
  WriteBytes(bare, testing::MpegAudio(10, 4));
  Put(4, kColFileNameFull, HostValue::Text(FromUtf8(bare)));
  Put(4, kColFileNameOnly, HostValue::Text(u"bare"));
  Put(4, title_, HostValue::Text(u"Typed title"));
  Put(4, kColV1Title, HostValue::Text(u"v1 typed"));
  // The same for a file with a tag whose version cell the user filled with
  // something that names no version: the edits cannot go anywhere.
  const std::string tagged = Song(5, "tagged.mp3");
  // A version cell holding "yes" names no version, so row 5's title edit has nowhere to go and its
  // file must stay byte for byte.
  Put(5, kColV2, HostValue::Text(u"yes"));
  Put(5, title_, HostValue::Text(u"lost"));
  const std::string taggedBefore = ReadBytes(tagged);
  Select({{4, 1, 5, 1}});
  RunWrite();

  EXPECT_EQ(Get(4, kColFileResCode), HostValue::Number(0));
  EXPECT_EQ(TitleOf(bare), u"Typed title");
  const std::string bytes = ReadBytes(bare);
  // Bytes 0..3 show a new ID3v2 tag with major version 3.
  EXPECT_EQ(bytes.substr(0, 4), "ID3\x03") << "a new tag is an ID3v2.3 tag";
  EXPECT_EQ(bytes.substr(bytes.size() - 128, 11), "TAGv1 typed");

  // Row 5 ends with code 1, a warning rather than a failure, and with one problem line explaining
  // why.
  EXPECT_EQ(Get(5, kColFileResCode), HostValue::Number(1));
  EXPECT_TRUE(testing::SameBytes(ReadBytes(tagged), taggedBefore));
  ASSERT_EQ(problems.lines.size(), 1u) << ::testing::PrintToString(problems.lines);
  EXPECT_EQ(problems.lines[0], tagged + ": code 1: Warning: edited v2_ cells not written: the v2_ cell holds \"yes\", "
                                        "which names no tag version to write (v2.3 or v2.4)");
}

TEST_F(WriteCommandTest, TwoRowsNamingOneFileWriteItInTurn) {
  // Both rows name the same file and both rewrite it: the second waits for the
  // first's exchange, so the file ends with the second row's title.
  Sheet();
  const std::string a = Song(4, "a.mp3", 0);
  Put(5, kColFileNameFull, HostValue::Text(FromUtf8(a)));
  Put(5, kColV2, HostValue::Text(u"ID3v2.3"));
  // The titles of 5000 and 9000 characters cannot fit in a file with no padding, so each row
  // rewrites the file.
  Put(4, title_, HostValue::Text(std::u16string(5000, u'x')));
  Put(5, title_, HostValue::Text(std::u16string(9000, u'y')));
  Select({{4, 1, 5, 1}});
  EXPECT_EQ(RunWrite().result, status::kOk) << ToUtf8(Log());
  EXPECT_EQ(TitleOf(a), std::u16string(9000, u'y'));
  // After both exchanges neither the .OLD backup nor the .KZR temporary file remains.
  EXPECT_FALSE(testing::fs::exists(folder_ / "a.OLD"));
  EXPECT_FALSE(testing::fs::exists(folder_ / "a.KZR"));
}

TEST_F(WriteCommandTest, OnlyEditedCellsReachTheFile) {
  Sheet();
  // An upper-case extension, a frame the list does not show and an ID3v1
  // trailer: none of them may change while the row is as Read left it.
  const std::string path = (folder_ / "LOUD.MP3").string();
  // The PRIV body holds a zero byte and high bytes, so any re-encoding of the frame would change
  // its bytes and be caught at the second run.
  const std::string priv = Frame(3, "PRIV", "owner\0\x01\x02\xFF"s);
  WriteBytes(path, Tag(3, {Frame(3, "TIT2", "\0Loud"s), priv}, 300) + testing::MpegAudio(10, 4) +
                       testing::V1Tag("v1 title"));
  const std::string before = ReadBytes(path);
  Put(4, kColFileNameFull, HostValue::Text(FromUtf8(path)));
  Put(4, kColFileNameOnly, HostValue::Text(u"LOUD"));
  // Every cell is filled exactly as read shows the file, with the version labels taken from the
  // same table.
  Put(4, kColV2, HostValue::Text(State().tables.tagVersionLabels[kTagV2_3]));
  Put(4, title_, HostValue::Text(u"Loud"));
  Put(4, kColV1, HostValue::Text(State().tables.tagVersionLabels[kTagV1_0]));
  Put(4, kColV1Title, HostValue::Text(u"v1 title"));
  Select({{4, 1, 4, 1}});

  EXPECT_EQ(RunWrite().result, status::kOk) << ToUtf8(Log());
  EXPECT_TRUE(testing::SameBytes(ReadBytes(path), before)) << "an unedited row leaves its file as it was";
  // The upper-case extension is kept: no file named with a lower-case ".mp3" appears.
  EXPECT_FALSE(testing::fs::exists(folder_ / "LOUD.mp3"));

  // One edited cell: that frame changes, the rest keeps its bytes.
  Put(4, title_, HostValue::Text(u"Quiet"));
  EXPECT_EQ(RunWrite().result, status::kOk) << ToUtf8(Log());
  const std::string after = ReadBytes(path);
  EXPECT_EQ(TitleOf(path), u"Quiet");
  EXPECT_NE(after.find(priv), std::string::npos) << "the PRIV frame keeps its bytes";
  EXPECT_EQ(after.substr(after.size() - 128), before.substr(before.size() - 128)) << "the ID3v1 trailer stays";
  // AudioSlice strips the tag and the trailer, so this compares the audio bytes alone.
  EXPECT_EQ(testing::AudioSlice(after), testing::AudioSlice(before));
}

TEST_F(WriteCommandTest, WhatAnInterruptedWriteLeftIsRecoveredBeforeTheRowsAreRead) {
  Sheet();
  // a.mp3: an older exchange was stopped between its renames; only its backup and
  // its complete rewritten file are left. b.mp3: a temporary file beside it.
  const std::string a = Song(4, "a.mp3");
  const std::string b = Song(5, "b.mp3");
  // The complete rewritten file has its own title, "middle", and 2000 bytes of padding, and its
  // audio uses the same seed as row 4's song.
  const std::string rewritten = Tag(3, {Frame(3, "TIT2", "\0middle"s)}, 2000) + testing::MpegAudio(10, 4);
  testing::fs::rename(a, folder_ / "a.OLD");
  WriteBytes(folder_ / "a.KZR", rewritten);
  // b.KZR holds only the first 700 bytes of a tag, an incomplete temporary file.
  WriteBytes(folder_ / "b.KZR", rewritten.substr(0, 700));
  Put(4, title_, HostValue::Text(u"edited"));
  Put(5, title_, HostValue::Text(u"edited too"));
  Select({{4, 1, 5, 1}});
  EXPECT_EQ(RunWrite().result, status::kOk) << ToUtf8(Log());
  EXPECT_EQ(Get(4, kColFileResCode), HostValue::Number(0));
  EXPECT_EQ(TitleOf(a), u"edited");
  EXPECT_EQ(TitleOf(b), u"edited too");
  // Row 4 used seed 4 for both the original and the rewritten file, so the audio must equal
  // MpegAudio(10, 4) whichever copy was kept.
  EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(ReadBytes(a)), testing::MpegAudio(10, 4)));
  for (const char* leftover : {"a.OLD", "a.KZR", "b.KZR"}) EXPECT_FALSE(testing::fs::exists(folder_ / leftover)) << leftover;
  const std::u16string log = Log();
  EXPECT_NE(log.find(u"interrupted write recovered: " + FromUtf8(a) + u" restored from its complete rewritten file"),
            std::u16string::npos)
      << ToUtf8(log);
  EXPECT_NE(log.find(u"leftover temporary file " + FromUtf8((folder_ / "b.KZR").string())), std::u16string::npos)
      << ToUtf8(log);
}

TEST_F(WriteCommandTest, ATrackNumberTurnedIntoADateIsRefused) {
  // Switching title_ before Sheet() puts the v2_TRCK column in sheet column 7.
  title_ = ColumnOf(u"TRCK");
  Sheet();
  const std::string path = Song(4, "a.mp3");
  const std::string before = ReadBytes(path);
  // "3/12" typed into a spreadsheet becomes the date 12 March of this year.
  sheet_->Cell(4, Col(title_))->SetValue(HostValue::Date(46093));
  Select({{4, 1, 4, 1}});
  RunWrite();
  // The row gets the invalid-frame-data code, the file keeps its bytes and the log names the date.
  EXPECT_EQ(Get(4, kColFileResCode), HostValue::Number(StatusNumber(status::kInvalidFrameData)));
  EXPECT_TRUE(testing::SameBytes(ReadBytes(path), before));
  EXPECT_NE(Log().find(u"v2_TRCK cell holds a date"), std::u16string::npos) << ToUtf8(Log());
}

}  // namespace
}  // namespace tagwell::test
