// The Read command end to end against the in-memory spreadsheet: which files
// are read, with and without subfolders, the list range, and the summaries.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/fake_workbook.h"
#include "common/mpeg_builder.h"
#include "common/scratch_folder.h"
#include "core/addin.h"
#include "core/addin_state.h"
#include "core/progress.h"
#include "listsheet/list_sheet.h"
#include "listsheet/read_command.h"
#include "listsheet/subtotals.h"
#include "row_output_fixture.h"
#include "support/text.h"

namespace tagwell::test {
namespace {

namespace fs = std::filesystem;

class QuietProgress : public ProgressView {
 public:
  std::vector<std::u16string> summaries;
  std::u16string lines[3];
  bool cancelAtInput = false;
  void Open() override {}
  void Show(std::u16string_view) override {}
  void SetLine(int line, std::u16string_view text) override { lines[line - 1] = text; }
  void SetElapsed(std::u16string_view) override {}
  void SetBar(int32_t width, int32_t full) override {
    bar = width;
    fullBar = full;
  }
  int32_t bar = -1;
  int32_t fullBar = 0;
  void SetPauseEnabled(bool) override {}
  void OfferViewLog() override {}
  void Redraw() override { summaries.push_back(lines[0] + u"|" + lines[1] + u"|" + lines[2]); }
  void Close() override {}
  void ProcessInput() override {
    if (cancelAtInput) ProgressStep(ProgressCancelPressed);
  }
};

class ReadCommandTest : public RowOutputFixture {
 protected:
  void SetUp() override {
    RowOutputFixture::SetUp();
    root = test::MakeScratchFolder("tagwell-read");
    ASSERT_FALSE(root.empty());
    SetProgressView(&progress);
    State().tables.tagVersionLabels = MakeTagVersionLabels();
  }
  void TearDown() override {
    SetProgressView(nullptr);
    fs::remove_all(root);
    RowOutputFixture::TearDown();
  }
  void Mp3(const std::string& rel) {
    fs::create_directories((root / rel).parent_path());
    MpegHeader h;  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
    const MpegBytes audio = MpegStream(h, 20);
    std::ofstream(root / rel, std::ios::binary).write(reinterpret_cast<const char*>(audio.data()),
                                                      static_cast<std::streamsize>(audio.size()));
  }
  std::set<std::u16string> ListedPaths() {
    std::set<std::u16string> paths;
    FakeWorkbook* book = app_.ActiveWorkbook();
    if (book == nullptr) return paths;
    WorkbookName* list = book->FindName(u"kzr_List");
    EXPECT_NE(list, nullptr);
    if (list == nullptr) return paths;
    auto range = list->RefersToRange();
    WorkbookName* full = book->FindName(u"kzr_FileNameFull");
    EXPECT_NE(full, nullptr);
    const int32_t column = full->RefersToRange()->Column();
    auto& sheet = range->Sheet();
    for (int32_t r = range->Row() + 1; r < range->Row() + range->RowCount(); ++r) {
      paths.insert(sheet.Cell(r, column)->Value().AsText());
    }
    return paths;
  }
  std::u16string Root() const { return FromUtf8(root.string() + "/"); }
  fs::path root;
  QuietProgress progress;
};

TEST_F(ReadCommandTest, ReadsMp3FilesByTheirLastFourCharactersAndWalksSubfolders) {
  Mp3("a.MP3");
  Mp3("b.mp3 ");
  Mp3("c.mp3.bak");
  Mp3("d.mp3");
  fs::create_directories(root / "x.mp3");  // a folder, never a file
  Mp3("x.mp3/e.mp3");
  Mp3("sub/deeper/f.mp3");
  app_.folderAnswer = Root();
  EXPECT_EQ(RunRead().result, status::kOk);
  const std::u16string r = Root();
  EXPECT_EQ(ListedPaths(), (std::set<std::u16string>{r + u"a.MP3", r + u"d.mp3", r + u"x.mp3/e.mp3",
                                                     r + u"sub/deeper/f.mp3"}));
  EXPECT_FALSE(ListSheet().Bound());
  ASSERT_FALSE(progress.summaries.empty());
  EXPECT_NE(progress.summaries.back().find(u"|(with subfolders)|4 mp3 files successfully processed "),
            std::u16string::npos);
}

TEST_F(ReadCommandTest, ShiftReadsTheChosenFolderOnly) {
  Mp3("top.mp3");
  Mp3("sub/below.mp3");
  app_.folderAnswer = Root();
  State().shiftPressed = true;
  RunRead();
  EXPECT_EQ(ListedPaths(), (std::set<std::u16string>{Root() + u"top.mp3"}));
  EXPECT_NE(progress.summaries.back().find(u"(without subfolders)"), std::u16string::npos);
}

TEST_F(ReadCommandTest, EmptyFolderAndCancelledPickerWriteNothing) {
  app_.folderAnswer = Root();
  RunRead();
  ASSERT_FALSE(progress.summaries.empty());
  EXPECT_NE(progress.summaries.back().find(u"mp3 files not found "), std::u16string::npos);
  EXPECT_EQ(app_.ActiveWorkbook(), nullptr);

  progress.summaries.clear();
  app_.folderAnswer.reset();
  const ReadTally tally = RunRead();
  EXPECT_TRUE(progress.summaries.empty());
  EXPECT_EQ(tally.result, status::kReadCanceled);
}

TEST_F(ReadCommandTest, CancelDuringCountingMakesNoListSheet) {
  Mp3("one.mp3");
  app_.folderAnswer = Root();
  progress.cancelAtInput = true;
  EXPECT_EQ(RunRead().result, status::kReadCanceled);
  EXPECT_EQ(app_.ActiveWorkbook(), nullptr);
}

TEST_F(ReadCommandTest, ProgressIsUpdatedAtTheCountingAndWalkingPoints) {
  for (int i = 0; i < 45; ++i) Mp3("f" + std::to_string(100 + i) + ".mp3");
  uint32_t now = 0;
  SetProgressClock([&now] { return now += 1000; });  // every update may draw
  app_.folderAnswer = Root();
  RunRead();
  SetProgressClock(nullptr);
  std::vector<std::u16string> counting, walking;
  for (const auto& s : progress.summaries) {
    if (s.find(u"total size: ") != std::u16string::npos) walking.push_back(s);
    else if (s.find(u"subfolders found ") != std::u16string::npos) counting.push_back(s);
  }
  // Every 20 files from the first, then the total before the walk starts.
  ASSERT_EQ(counting.size(), 4u);
  EXPECT_NE(counting[0].find(u"found 1 mp3 files"), std::u16string::npos);
  EXPECT_NE(counting[1].find(u"found 21 mp3 files"), std::u16string::npos);
  EXPECT_NE(counting[2].find(u"found 41 mp3 files"), std::u16string::npos);
  EXPECT_NE(counting[3].find(u"found 45 mp3 files"), std::u16string::npos);
  ASSERT_EQ(walking.size(), 2u);
  EXPECT_NE(walking[0].find(u"found 20 mp3 files"), std::u16string::npos);
  EXPECT_NE(walking[1].find(u"found 40 mp3 files"), std::u16string::npos);
}

TEST_F(ReadCommandTest, AFastReadShowsTheRealCountAndEndsWithAFullBar) {
  // The clock stands still: only the first update of each phase and the
  // always-drawn ones appear, as in a read that takes less than 500 ms.
  for (int i = 0; i < 45; ++i) Mp3("f" + std::to_string(100 + i) + ".mp3");
  SetProgressClock([] { return 5000u; });
  app_.folderAnswer = Root();
  RunRead();
  SetProgressClock(nullptr);
  std::vector<std::u16string> counting;
  for (const auto& s : progress.summaries) {
    if (s.find(u"total size: ") == std::u16string::npos && s.find(u"subfolders found ") != std::u16string::npos) {
      counting.push_back(s);
    }
  }
  ASSERT_FALSE(counting.empty());
  EXPECT_NE(counting.back().find(u"with subfolders found 45 mp3 files"), std::u16string::npos) << ToUtf8(counting.back());
  EXPECT_NE(progress.summaries.back().find(u"45 mp3 files successfully processed"), std::u16string::npos);
  EXPECT_EQ(progress.bar, progress.fullBar) << "the bar ends full";
  EXPECT_GT(progress.fullBar, 0);
}

TEST_F(ReadCommandTest, SizesBeyondFourGibibytesAreExact) {
  for (const auto& [name, size] : {std::pair{"big.mp3", 4294967296ull}, std::pair{"large.mp3", 3000000000ull}}) {
    std::ofstream(root / name).put('\0');
    fs::resize_file(root / name, size);  // sparse: no disk space taken
  }
  app_.folderAnswer = Root();
  RunRead();
  FakeWorkbook* book = app_.ActiveWorkbook();
  ASSERT_NE(book, nullptr);
  auto list = book->FindName(u"kzr_List")->RefersToRange();
  const int32_t nameColumn = book->FindName(u"kzr_FileNameOnly")->RefersToRange()->Column();
  const int32_t sizeColumn = book->FindName(u"kzr_FileSize")->RefersToRange()->Column();
  std::map<std::u16string, double> sizes;
  for (int32_t r = list->Row() + 1; r < list->Row() + list->RowCount(); ++r) {
    sizes[list->Sheet().Cell(r, nameColumn)->Value().AsText()] = list->Sheet().Cell(r, sizeColumn)->Value().AsNumber();
  }
  EXPECT_EQ(sizes[u"big"], 4294967296.0);
  EXPECT_EQ(sizes[u"large"], 3000000000.0);
}

TEST(ReadFormats, Durations) {
  EXPECT_EQ(FormatHms(97265.0 / 86400), u"27:01:05");
  EXPECT_EQ(FormatHms(-61.0 / 86400), u"0:01:01");
  EXPECT_EQ(FormatHms(0), u"0:00:00");
}

}  // namespace
}  // namespace tagwell::test
