// Rows that change nothing: a list made by Read and written back untouched opens
// none of its files, every kind of edit still reaches its file, a file changed
// behind the list's back is read again, and a Write that trusts the rows'
// baselines leaves the same list and files as one that reads every file.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/addin.h"
#include "core/addin_state.h"
#include "core/progress.h"
#include "common/silent_progress.h"
#include "listsheet/list_sheet.h"
#include "listsheet/row_baseline.h"
#include "listsheet/row_output_fixture.h"
#include "support/files.h"
#include "support/host_date.h"
#include "support/text.h"
#include "write/operation_log.h"
#include "write/write_command.h"
#include "write/write_fixtures.h"

namespace tagwell::test {
namespace {

using namespace std::string_literals;
using tagwell::testing::Frame;
using tagwell::testing::MpegAudio;
using tagwell::testing::ReadBytes;
using tagwell::testing::Tag;
using tagwell::testing::V1Tag;
using tagwell::testing::WriteBytes;
namespace fs = std::filesystem;

constexpr int64_t kDefaultSettleMargin = 2'000'000'000;

class UnchangedRowsTest : public RowOutputFixture {
 protected:
  void SetUp() override {
    RowOutputFixture::SetUp();
    State().tables.messages.Load();
    State().settings[WRITE_PreserveFileTimes] = false;
    State().settings[READ_Outline] = false;
    State().codePage = 1252;
    State().codePageName = u"1252 (ANSI - Latin I)";
    ::setenv("TAGWELL_STATE_DIR", (folder_.path() / "state").c_str(), 1);
    ResetOperationLog();
    SetProgressView(&progress_);
    // The files are made just before they are read: their times vouch for them at once.
    SetStampSettleMargin(0);
    SetFileEventHook([this](FileEvent event, std::string_view path) {
      if (event != FileEvent::Open || path.size() < 4 || path.substr(path.size() - 4) != ".mp3") return;
      std::lock_guard<std::mutex> lock(mutex_);
      opened_.insert(fs::path(path).filename().string());
    });
  }
  void TearDown() override {
    SetFileEventHook({});
    SetStampSettleMargin(kDefaultSettleMargin);
    SetProgressView(nullptr);
    ::unsetenv("TAGWELL_STATE_DIR");
    ResetOperationLog();
    RowOutputFixture::TearDown();
  }

  // Files whose tags fill every kind of cell of the built-in list, each with an
  // ID3v1 trailer: an ID3v2.3 tag with date parts, or with `kinds` 3 in turn
  // that, an ID3v2.4 tag with a recording time, and no ID3v2 tag at all.
  void Songs(const fs::path& root, int count, int kinds = 1) {
    fs::create_directories(root);
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      std::string tag;
      if (i % kinds == 0) {
        tag = Tag(3, {Frame(3, "TIT2", "\0Title "s + n), Frame(3, "TRCK", "\0"s + std::to_string(i + 1)),
                      Frame(3, "TPE1", "\0Artist"s), Frame(3, "COMM", "\0eng\0first\r\nsecond "s + n),
                      Frame(3, "TYER", "\0"s "2004"), Frame(3, "TDAT", "\0"s "1705"), Frame(3, "TIME", "\0"s "1030")},
                  200);
      } else if (i % kinds == 1) {
        tag = Tag(4, {Frame(4, "TIT2", "\3Title "s + n), Frame(4, "TRCK", "\0"s + std::to_string(i + 1) + "/20"),
                      Frame(4, "TPE1", "\3A\0B \xC3\xA9"s), Frame(4, "COMM", "\3eng\0one\ntwo "s + n),
                      Frame(4, "TDRC", "\0"s "2004-05-17T10:30:15")},
                  200);
      }
      WriteBytes(root / ("song" + n + ".mp3"),
                 tag + MpegAudio(6, static_cast<uint32_t>(i)) +
                     V1Tag("v1 title " + n, "v1 artist", "", "1999", "", static_cast<uint8_t>(i + 1), 17));
    }
  }

  // Reads `root` into a new list, whose sheet the test then works on.
  void ReadList(const fs::path& root) {
    app_.folderAnswer = FromUtf8(root.string() + "/");
    ASSERT_EQ(RunRead().result, status::kOk);
    book_ = app_.ActiveWorkbook();
    ASSERT_NE(book_, nullptr);
    sheet_ = book_->Sheet(1);
  }

  int32_t Column(ColumnIndex column) {
    WorkbookName* name = book_->FindName(State().tables.columnNames.NameOf(column));
    return name != nullptr ? name->RefersToRange()->Column() : 0;
  }
  int32_t FrameColumn(std::u16string_view id) {
    return Column(State().tables.columnNames.IndexOf(u"v2_" + std::u16string(id)));
  }
  // The row that names a file.
  int32_t RowOf(const std::string& name) {
    const int32_t column = Column(kColFileNameOnly);
    const std::u16string wanted = FromUtf8(name.substr(0, name.size() - 4));
    for (int32_t row = 1; row <= 200; ++row) {
      if (sheet_->Cell(row, column)->Value2() == HostValue::Text(wanted)) return row;
    }
    ADD_FAILURE() << "no row for " << name;
    return 1;
  }
  void Put(const std::string& name, int32_t column, const HostValue& value) {
    sheet_->Cell(RowOf(name), column)->SetValue2(value);
  }

  // Writes every row of the list; the mp3 files it opened are then in opened_.
  WriteTally WriteAll() {
    sheet_->Activate();
    app_.ActiveWindow()->SetSelection(sheet_, {{1, 1, 200, 1}}, 1, 1);
    opened_.clear();
    return RunWrite();
  }

  // The list sheet's cells, but the modification times (a write puts the moment into them).
  std::map<std::pair<int32_t, int32_t>, HostValue> ListCells() {
    std::map<std::pair<int32_t, int32_t>, HostValue> cells;
    const int32_t modified = Column(kColFileTimeModified);
    for (int32_t row = 1; row <= 40; ++row) {
      for (int32_t column = 1; column <= 40; ++column) {
        if (column == modified) continue;
        const HostValue value = sheet_->Cell(row, column)->Value2();
        if (!value.IsEmpty()) cells[{row, column}] = value;
      }
    }
    return cells;
  }

  testing::TempFolder folder_;
  SilentProgress progress_;
  FakeWorkbook* book_ = nullptr;
  FakeWorksheet* sheet_ = nullptr;
  std::mutex mutex_;
  std::set<std::string> opened_;
};

TEST_F(UnchangedRowsTest, AnUntouchedListOpensNoFileAndKeepsItsBaselineHidden) {
  Songs(folder_ / "m", 4);
  ReadList(folder_ / "m");
  ASSERT_EQ(book_->SheetCount(), 2);
  Worksheet* baseline = book_->Sheet(2);
  EXPECT_EQ(baseline->Name(), kBaselineSheetName);
  EXPECT_TRUE(baseline->Hidden());
  EXPECT_EQ(book_->ActiveSheet(), sheet_) << "the list stays the sheet shown";

  const WriteTally tally = WriteAll();
  EXPECT_EQ(tally.result, status::kOk);
  EXPECT_EQ(tally.unchanged, 4);
  EXPECT_EQ(tally.written, 0);
  EXPECT_TRUE(opened_.empty()) << *opened_.begin();
  // The rows get their result as ever.
  EXPECT_EQ(sheet_->Cell(RowOf("song2.mp3"), Column(kColFileResCode))->Value2(), HostValue::Number(0));
}

TEST_F(UnchangedRowsTest, EveryKindOfEditReachesItsFile) {
  struct Edit {
    const char* what;
    std::u16string column;  // v2_ frame ID, or a list column's name
    HostValue value;
    bool written;  // false: the same value in another form, or a column Write does not compare
  };
  const std::vector<Edit> edits = {
      {"a frame text", u"v2_TIT2", HostValue::Text(u"New title"), true},
      {"a frame with a line break", u"v2_COMM", HostValue::Text(u"one\ntwo"), true},
      {"a track retyped as another number", u"v2_TRCK", HostValue::Number(9), true},
      {"a date", u"v2_TDRC", HostValue::Date(38500.25), true},
      {"an ID3v1 text", u"v1_Title", HostValue::Text(u"other v1"), true},
      {"an ID3v1 year retyped", u"v1_Year", HostValue::Number(2001), true},
      {"an ID3v1 genre code", u"v1_Genre", HostValue::Number(20), true},
      {"the ID3v1 version (removal)", u"v1_", HostValue::Text(u"-"), true},
      {"the ID3v2 version (removal)", u"v2_", HostValue::Text(u"-"), true},
      {"the file name (rename)", u"kzr_FileNameOnly", HostValue::Text(u"renamed"), true},
      {"the track number typed as text", u"v2_TRCK", HostValue::Text(u"11"), false},
      {"the size, which Write does not compare", u"kzr_FileSize", HostValue::Number(1), false},
  };
  Songs(folder_ / "m", static_cast<int>(edits.size()));
  ReadList(folder_ / "m");
  ASSERT_EQ(WriteAll().unchanged, static_cast<int64_t>(edits.size()));
  ASSERT_TRUE(opened_.empty()) << "every row has its baseline";

  std::map<std::string, std::string> before;
  std::set<std::string> touched;  // rows whose cells differ from the baseline's digest
  for (size_t i = 0; i < edits.size(); ++i) {
    const std::string name = "song" + std::to_string(i) + ".mp3";
    before[name] = ReadBytes(folder_ / "m" / name);
    const ColumnIndex index = State().tables.columnNames.IndexOf(edits[i].column);
    ASSERT_NE(Column(index), 0) << edits[i].what;
    Put(name, Column(index), edits[i].value);
    if (IsComparedColumn(index)) touched.insert(name);
  }
  const WriteTally tally = WriteAll();
  EXPECT_EQ(tally.failed, 0);
  EXPECT_EQ(opened_, touched) << "only rows whose compared cells changed are read again";

  int64_t written = 0;
  for (size_t i = 0; i < edits.size(); ++i) {
    const std::string name = "song" + std::to_string(i) + ".mp3";
    const bool renamed = edits[i].column == u"kzr_FileNameOnly";
    const fs::path path = folder_ / "m" / (renamed ? "renamed.mp3" : name);
    ASSERT_TRUE(fs::exists(path)) << edits[i].what;
    const bool changed = renamed ? !fs::exists(folder_ / "m" / name) : ReadBytes(path) != before[name];
    EXPECT_EQ(changed, edits[i].written) << edits[i].what;
    written += edits[i].written ? 1 : 0;
  }
  EXPECT_EQ(tally.written, written);
  EXPECT_EQ(tally.unchanged, static_cast<int64_t>(edits.size()) - written);

  // A written row lost its entry: the next Write reads its file once more and
  // renews the entry, and the one after that trusts it again.
  WriteAll();
  EXPECT_EQ(opened_.count("song0.mp3"), 1u);
  WriteAll();
  EXPECT_EQ(opened_.count("song0.mp3"), 0u);
  EXPECT_EQ(opened_.count("renamed.mp3"), 0u);
}

TEST_F(UnchangedRowsTest, AFileChangedBehindTheListIsReadAgain) {
  Songs(folder_ / "m", 3);
  ReadList(folder_ / "m");
  const fs::path touched = folder_ / "m" / "song0.mp3";
  const fs::path retagged = folder_ / "m" / "song1.mp3";
  // A new modification time alone: the file is read, and its row is still unchanged.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, touched.c_str(), times, 0), 0);
  // A tag changed in place to the same size with its old times put back, as
  // taggers that keep file times do: only the status-change time tells.
  struct stat old {};
  ASSERT_EQ(::stat(retagged.c_str(), &old), 0);
  std::string bytes = ReadBytes(retagged);
  const size_t at = bytes.find("Title 1");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  WriteBytes(retagged, bytes);
  struct timespec kept[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, retagged.c_str(), kept, 0), 0);

  const WriteTally tally = WriteAll();
  EXPECT_EQ(opened_, (std::set<std::string>{"song0.mp3", "song1.mp3"}));
  EXPECT_EQ(tally.unchanged, 2);
  // The list's title differs from the file's now: the row writes it back, as
  // it always did for a file changed since the list was read.
  EXPECT_EQ(tally.written, 1);
  EXPECT_NE(ReadBytes(retagged).find("Title 1"), std::string::npos);
}

TEST_F(UnchangedRowsTest, ARowRenderedWithAnotherDaysDateIsReadAgain) {
  // A TDAT without a year takes this year's, a TIME without a date today's:
  // such a row's entry holds only on the day it was made.
  Songs(folder_ / "m", 2);
  ReadList(folder_ / "m");
  Worksheet* baseline = book_->Sheet(2);
  ASSERT_NE(baseline, nullptr);
  const int64_t today = static_cast<int64_t>(std::floor(HostDateNow()));
  const std::u16string suffix = u" " + FromUtf8(std::to_string(today));
  std::u16string entry = baseline->Cell(3, 2)->Value2().AsText();
  ASSERT_TRUE(entry.ends_with(suffix)) << ToUtf8(entry);
  const std::u16string path = baseline->Cell(3, 1)->Value2().AsText();
  entry.replace(entry.size() - suffix.size(), suffix.size(), u" " + FromUtf8(std::to_string(today - 1)));
  ASSERT_TRUE(baseline->Cell(3, 2)->SetValue2(HostValue::Text(entry)).ok());

  EXPECT_EQ(WriteAll().unchanged, 2);
  EXPECT_EQ(opened_, (std::set<std::string>{fs::path(ToUtf8(path)).filename().string()}));

  FileScanRecord record;
  EXPECT_EQ(RenderingDay(record, 45000.75), 0) << "no date part, no day";
  record.id3v2.frames.emplace_back().column = kColTIME;
  EXPECT_EQ(RenderingDay(record, 45000.75), 45000);
}

TEST_F(UnchangedRowsTest, DamagedEntriesAndSomeoneElsesSheetAreNotTrusted) {
  Songs(folder_ / "m", 5);
  ReadList(folder_ / "m");
  Worksheet* baseline = book_->Sheet(2);
  ASSERT_NE(baseline, nullptr);
  const std::u16string good = baseline->Cell(3, 2)->Value2().AsText();
  // Rows 3..7 hold the entries of song0..song4 (sorted by path).
  const std::vector<HostValue> damaged = {
      HostValue::Text(good.substr(0, 31) + u"g" + good.substr(32)),  // not a hex digit
      HostValue::Text(good + u" 7"),                                   // a field too many
      HostValue::Text(good.substr(0, good.rfind(u' '))),              // a field too few
      HostValue::Number(12345),
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    ASSERT_TRUE(baseline->Cell(static_cast<int32_t>(3 + i), 2)->SetValue2(damaged[i]).ok());
  }
  WriteTally tally = WriteAll();
  EXPECT_EQ(tally.unchanged, 5);
  EXPECT_EQ(opened_, (std::set<std::string>{"song0.mp3", "song1.mp3", "song2.mp3", "song3.mp3"}));
  // Reading the files renewed the entries.
  WriteAll();
  EXPECT_TRUE(opened_.empty()) << *opened_.begin();

  // A sheet of that name that this program did not make is neither read nor overwritten.
  ASSERT_TRUE(baseline->Cell(1, 1)->SetValue2(HostValue::Text(u"my notes")).ok());
  ASSERT_TRUE(baseline->Cell(3, 2)->SetValue2(HostValue::Text(u"more notes")).ok());
  tally = WriteAll();
  EXPECT_EQ(tally.unchanged, 5);
  EXPECT_EQ(opened_.size(), 5u);
  EXPECT_EQ(baseline->Cell(1, 1)->Value2(), HostValue::Text(u"my notes"));
  EXPECT_EQ(baseline->Cell(3, 2)->Value2(), HostValue::Text(u"more notes"));
}

TEST_F(UnchangedRowsTest, TrustedBaselinesGiveTheSameListAndFilesAsReadingEveryFile) {
  // The same files in two folders; the first list is read with times that can
  // vouch for nothing, so that its Write reads every file.
  Songs(folder_ / "slow", 6, 3);
  Songs(folder_ / "fast", 6, 3);
  auto edit = [this] {
    Put("song1.mp3", FrameColumn(u"TIT2"), HostValue::Text(u"edited"));
    Put("song2.mp3", Column(kColFileNameOnly), HostValue::Text(u"moved"));
    Put("song3.mp3", Column(State().tables.columnNames.IndexOf(u"v1_Year")), HostValue::Number(1980));
    Put("song4.mp3", FrameColumn(u"TDRC"), HostValue::Date(38500.5));
    Put("song5.mp3", FrameColumn(u"TIT2"), HostValue::Text(u"a first tag"));
  };
  SetStampSettleMargin(INT64_MAX / 2);
  ReadList(folder_ / "slow");
  edit();
  const WriteTally slow = WriteAll();
  const std::set<std::string> slowOpened = opened_;
  auto slowCells = ListCells();

  SetStampSettleMargin(0);
  ReadList(folder_ / "fast");
  edit();
  const WriteTally fast = WriteAll();
  EXPECT_LT(opened_.size(), slowOpened.size()) << "the second list trusts its baselines";
  auto fastCells = ListCells();

  EXPECT_EQ(fast.result, slow.result);
  EXPECT_EQ(fast.written, slow.written);
  EXPECT_EQ(fast.unchanged, slow.unchanged);
  EXPECT_EQ(fast.failed, slow.failed);
  // The cells are the same but for the folder in the paths.
  ASSERT_EQ(fastCells.size(), slowCells.size());
  for (auto& [at, value] : slowCells) {
    if (value.IsText()) {
      std::u16string text = value.AsText();
      ReplaceAll(text, u"/slow/", u"/fast/");
      value = HostValue::Text(text);
    }
    EXPECT_EQ(fastCells[at], value) << "row " << at.first << " column " << at.second;
  }
  for (const auto& entry : fs::directory_iterator(folder_ / "slow")) {
    const fs::path twin = folder_ / "fast" / entry.path().filename();
    ASSERT_TRUE(fs::exists(twin)) << twin;
    EXPECT_TRUE(testing::SameBytes(ReadBytes(twin), ReadBytes(entry.path()))) << twin;
  }
}

TEST(RowDigesterTest, CellsAWriteTakesAsTheSameGiveOneDigest) {
  auto digest = [](std::vector<std::pair<ColumnIndex, HostValue>> cells) {
    RowDigester d;
    for (const auto& [column, value] : cells) d.Add(column, value);
    return d.Finish();
  };
  const ColumnIndex title = kColV1Title;
  struct Case {
    const char* what;
    HostValue a;
    HostValue b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"empty and the empty text", HostValue(), HostValue::Text(u""), true},
      {"CR LF and LF", HostValue::Text(u"a\r\nb"), HostValue::Text(u"a\nb"), true},
      {"a date and its day number", HostValue::Date(38000.5), HostValue::Number(38000.5), true},
      {"a day number and its last digits rounded", HostValue::Number(38000.123456789),
       HostValue::Number(38000.12345679), true},
      {"two texts", HostValue::Text(u"a"), HostValue::Text(u"b"), false},
      {"a text and the number it reads as", HostValue::Text(u"3"), HostValue::Number(3), false},
      {"times a second apart", HostValue::Number(38000.5), HostValue::Number(38000.5 + 1.0 / 86400), false},
      {"a Boolean and its opposite", HostValue::Boolean(true), HostValue::Boolean(false), false},
      {"empty and a blank", HostValue(), HostValue::Text(u" "), false},
  };
  for (const Case& c : cases) {
    const auto a = digest({{title, c.a}});
    const auto b = digest({{title, c.b}});
    ASSERT_TRUE(a && b) << c.what;
    EXPECT_EQ(*a == *b, c.same) << c.what;
  }
  // Columns count by what they are and where they stand; others are left out.
  const HostValue x = HostValue::Text(u"x");
  const HostValue y = HostValue::Text(u"y");
  EXPECT_NE(digest({{kColV1Title, x}}), digest({{kColV1Artist, x}}));
  EXPECT_NE(digest({{kColV1Title, x}, {kColV1Artist, y}}), digest({{kColV1Artist, y}, {kColV1Title, x}}));
  EXPECT_EQ(digest({{kColV1Title, x}, {kColFileSize, y}}), digest({{kColV1Title, x}}));
  // A value the digest cannot vouch for gives none, so the row is read.
  EXPECT_FALSE(digest({{title, HostValue::Error(kErrorValue)}}));
  EXPECT_FALSE(digest({{title, HostValue::Number(std::numeric_limits<double>::quiet_NaN())}}));
}

}  // namespace
}  // namespace tagwell::test
