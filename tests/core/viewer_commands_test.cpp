// Play, Open Folder, Grid and New Window against the in-memory spreadsheet:
// what reaches the opener (and what never does), border and grid-line toggling,
// and the second window's copy of the first one's view.

#include "core/viewer_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/fake_workbook.h"
#include "fake_host.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell::testing {
namespace {

// The host's application object handing out the in-memory workbook model.
class SpreadsheetHost : public FakeApplication {
 public:
  tagwell::FakeApplication books;
  HostApplication* Workbooks() override { return &books; }
};

constexpr int32_t kPathColumn = 3;

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State().hostKind = kHostSpreadsheet;
    State().excelApp = &host;
    book = host.books.AddWorkbook();
    sheet = book->Sheet(1);
    music = env.folder / "music";
    std::filesystem::create_directories(music / "sub");
    Touch(music / "sub" / "song.mp3");
    Touch(music / "SONG.MP3");
    Touch(music / "song.mp");
    Touch(music / "notes.txt");
    Touch(music / "caf\xE9.mp3");  // a Latin-1 name
    std::filesystem::create_directories(music / "folder.mp3");
  }
  static void Touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }
  static std::u16string U(const std::filesystem::path& path) { return FromUtf8(path.string()); }

  // A list sheet whose file-name column is named, with `text` in row 2 as the active row.
  void ListRow(const HostValue& value, bool named = true) {
    if (named) sheet->AddName(u"kzr_FileNameFull", *sheet->CellRange(1, kPathColumn, 10, kPathColumn));
    sheet->Cell(2, kPathColumn)->SetValue(value);
    ASSERT_TRUE(sheet->Cell(2, 1)->Select().ok());
  }
  std::vector<std::string>& Opened() { return env.shell.opened; }

  CoreEnvironment env;
  SpreadsheetHost host;
  tagwell::FakeWorkbook* book = nullptr;
  tagwell::FakeWorksheet* sheet = nullptr;
  std::filesystem::path music;
};

TEST_F(ViewerTest, PlayHandsOnlyExistingMp3FilesToTheOpener) {
  const std::string song = (music / "sub" / "song.mp3").string();
  struct Case {
    const char* what;
    HostValue cell;
    std::string opened;  // "" when nothing may be launched
  } cases[] = {
      {"an mp3 file", HostValue::Text(FromUtf8(song)), song},
      {"capital extension", HostValue::Text(U(music / "SONG.MP3")), (music / "SONG.MP3").string()},
      {"a name that is not UTF-8, as Read lists it", HostValue::Text(U(music) + u"/caf\\xE9.mp3"),
       (music / "caf\xE9.mp3").string()},
      {"extension .mp", HostValue::Text(U(music / "song.mp")), ""},
      {"another file type", HostValue::Text(U(music / "notes.txt")), ""},
      {"missing file", HostValue::Text(U(music / "gone.mp3")), ""},
      {"a folder named like an mp3", HostValue::Text(U(music / "folder.mp3")), ""},
      {"a relative name", HostValue::Text(u"a.mp3"), ""},
      {"a path cut by a NUL", HostValue::Text(U(music / "notes.txt") + u'\0' + u"x.mp3"), ""},
      {"a number", HostValue::Number(3), ""},
      {"an empty cell", HostValue(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Opened().clear();
    ListRow(c.cell);
    EXPECT_EQ(PlayOrOpenFolder(kViewerPlay), !c.opened.empty());
    if (c.opened.empty()) {
      EXPECT_TRUE(Opened().empty());
    } else {
      EXPECT_EQ(Opened(), std::vector<std::string>{c.opened});
    }
  }
}

TEST_F(ViewerTest, PlayNeedsTheNamedColumnOnTheActiveRow) {
  const std::u16string song = U(music / "sub" / "song.mp3");
  ListRow(HostValue::Text(song), /*named=*/false);
  EXPECT_FALSE(PlayOrOpenFolder(kViewerPlay));
  // Another row than the active one holds the file.
  sheet->AddName(u"kzr_FileNameFull", *sheet->CellRange(1, kPathColumn, 10, kPathColumn));
  ASSERT_TRUE(sheet->Cell(5, 1)->Select().ok());
  EXPECT_FALSE(PlayOrOpenFolder(kViewerPlay));
  EXPECT_TRUE(Opened().empty());
  // Without a spreadsheet host nothing runs at all.
  ASSERT_TRUE(sheet->Cell(2, 1)->Select().ok());
  State().excelApp = nullptr;
  EXPECT_FALSE(PlayOrOpenFolder(kViewerPlay));
  EXPECT_TRUE(Opened().empty());
}

TEST_F(ViewerTest, OpenFolderChoosesTheRowsOrTheWorkbooksFolder) {
  const std::string current = ToUtf8(CurrentFolderGet());
  const std::string workbookFolder = (music / "sub").string();
  struct Case {
    const char* what;
    std::optional<std::u16string> cell;  // nothing: no kzr_FileNameFull name
    bool shift;
    bool saved;  // the workbook was saved in music/sub
    std::string opened;
  } cases[] = {
      {"the row's folder", U(music / "sub" / "song.mp3"), false, true, (music / "sub").string() + "/"},
      {"a file in the root", u"/a.mp3", false, true, "/"},
      {"SHIFT: the workbook's folder", U(music / "SONG.MP3"), true, true, workbookFolder},
      {"SHIFT, never saved: the current folder", U(music / "SONG.MP3"), true, false, current},
      {"no name: the workbook's folder", std::nullopt, false, true, workbookFolder},
      {"empty cell: the workbook's folder", u"", false, true, workbookFolder},
      {"the row's folder is gone", U(music / "gone" / "a.mp3"), false, true, ""},
      {"a relative name", u"sub/a.mp3", false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Opened().clear();
    book = host.books.AddWorkbook();
    sheet = book->Sheet(1);
    if (c.saved) book->SetFile(U(music / "sub" / "list.xlsx"));
    ListRow(HostValue::Text(c.cell.value_or(u"")), c.cell.has_value());
    State().shiftPressed = c.shift;
    EXPECT_EQ(PlayOrOpenFolder(kViewerOpenFolder), !c.opened.empty());
    if (c.opened.empty()) {
      EXPECT_TRUE(Opened().empty());
    } else {
      EXPECT_EQ(Opened(), std::vector<std::string>{c.opened});
    }
  }
}

TEST_F(ViewerTest, DoubleClickPlaysTheRowWhileTheAddInIsStarted) {
  AddIn addIn;
  FakeInstance instance(addIn, host, kCreatorSpreadsheet);
  ResetState();
  const int32_t started[] = {1};
  addIn.OnConnection(&host, 1, &instance, started);
  addIn.OnStartupComplete(started);
  ASSERT_EQ(State().excelApp, &host);

  const std::u16string song = U(music / "sub" / "song.mp3");
  ListRow(HostValue::Text(song));
  std::unique_ptr<Range> target = sheet->Cell(2, kPathColumn);
  EXPECT_TRUE(host.books.FireDoubleClick(*target));
  EXPECT_EQ(Opened(), std::vector<std::string>{ToUtf8(song)});
  // The double-click does not look at SHIFT.
  EXPECT_EQ(env.system.shiftCalls, 0);

  addIn.OnDisconnection(0, started);
  EXPECT_FALSE(host.books.FireDoubleClick(*target));
  EXPECT_EQ(Opened().size(), 1u);
}

TEST_F(ViewerTest, GridTogglesGridLinesForOneCell) {
  tagwell::FakeWindow* window = host.books.ActiveWindow();
  ASSERT_TRUE(sheet->Cell(4, 4)->Select().ok());
  ASSERT_TRUE(window->DisplayGridlines());
  EXPECT_TRUE(SwitchGridLines());
  EXPECT_FALSE(window->DisplayGridlines());
  EXPECT_TRUE(SwitchGridLines());
  EXPECT_TRUE(window->DisplayGridlines());
  // No border was touched.
  EXPECT_EQ(sheet->FindCell(4, 4), nullptr);
}

TEST_F(ViewerTest, GridDrawsOrClearsTheBordersOfTheSelection) {
  const int32_t sides[] = {host::kBorderLeft, host::kBorderTop, host::kBorderRight, host::kBorderBottom};
  auto allSides = [&](Range& range, int32_t style) {
    for (int32_t side : sides) ASSERT_TRUE(range.SetBorderLineStyle(side, style).ok());
  };
  auto expectSides = [&](int32_t row, int32_t column, std::optional<int32_t> style) {
    std::unique_ptr<Range> cell = sheet->Cell(row, column);
    for (int32_t side : sides) EXPECT_EQ(cell->BorderLineStyle(side), style) << row << "," << column;
  };
  const std::vector<CellArea> areas{{2, 2, 4, 3}, {7, 1, 7, 1}};
  std::unique_ptr<Range> selection = sheet->MultiRange(areas);
  ASSERT_TRUE(selection->Select().ok());

  // Every cell has four borders: they are removed, in both areas.
  allSides(*selection, host::kLineStyleContinuous);
  EXPECT_TRUE(SwitchGridLines());
  expectSides(2, 2, host::kNone);
  expectSides(4, 3, host::kNone);
  expectSides(7, 1, host::kNone);

  // One cell of the first area lacks its left border: hairlines everywhere.
  allSides(*selection, host::kLineStyleContinuous);
  ASSERT_TRUE(sheet->Cell(3, 2)->SetBorderLineStyle(host::kBorderLeft, host::kNone).ok());
  EXPECT_TRUE(SwitchGridLines());
  expectSides(3, 2, host::kLineStyleContinuous);
  expectSides(7, 1, host::kLineStyleContinuous);
  EXPECT_EQ(sheet->FindCell(3, 2)->borderWeight[0], host::kBorderWeightHairline);
  EXPECT_TRUE(host.books.ActiveWindow()->DisplayGridlines());

  // Two single cells are a range, not one cell: borders, not grid lines.
  std::unique_ptr<Range> twoCells = sheet->MultiRange({{10, 1, 10, 1}, {12, 2, 12, 2}});
  ASSERT_TRUE(twoCells->Select().ok());
  EXPECT_TRUE(SwitchGridLines());
  expectSides(10, 1, host::kLineStyleContinuous);
  EXPECT_TRUE(host.books.ActiveWindow()->DisplayGridlines());
}

TEST_F(ViewerTest, GridDoesNothingOnAChartSheet) {
  ASSERT_TRUE(sheet->Cell(1, 1)->Select().ok());
  sheet->SetType(3);  // a chart sheet
  EXPECT_FALSE(SwitchGridLines());
  EXPECT_TRUE(host.books.ActiveWindow()->DisplayGridlines());
}

TEST_F(ViewerTest, NewWindowShowsTheWorkbookAsTheFirstWindowDoes) {
  tagwell::FakeWorksheet* second = book->AddSheet(u"Sheet2");
  tagwell::FakeWorksheet* third = book->AddSheet(u"Sheet3");
  tagwell::FakeWindow* old = host.books.ActiveWindow();
  ASSERT_TRUE(old->SetWidth(500).ok());
  ASSERT_TRUE(old->SetHeight(300).ok());
  ASSERT_TRUE(old->SetLeft(10).ok());
  ASSERT_TRUE(old->SetTop(15).ok());
  // A maximised window has no size of its own: the command makes it normal first.
  ASSERT_TRUE(old->SetWindowState(host::kWindowStateMaximized).ok());
  // Sheet 1: zoom 80 and no grid lines; sheet 2: frozen below row 3; sheet 3: scrolled.
  ASSERT_TRUE(old->SetZoom(80).ok());
  ASSERT_TRUE(old->SetDisplayGridlines(false).ok());
  ASSERT_TRUE(second->Activate().ok());
  ASSERT_TRUE(old->SetZoom(120).ok());
  ASSERT_TRUE(old->SetSplitRow(3).ok());
  ASSERT_TRUE(old->SetFreezePanes(true).ok());
  ASSERT_TRUE(third->Activate().ok());
  ASSERT_TRUE(old->SetScrollRow(40).ok());
  ASSERT_TRUE(old->SetScrollColumn(5).ok());
  ASSERT_TRUE(second->Activate().ok());
  ASSERT_TRUE(second->Cell(5, 3)->Select().ok());
  host.books.SetEnableEvents(true);

  ASSERT_TRUE(OpenNewWindow());
  ASSERT_EQ(book->WindowCount(), 2);
  tagwell::FakeWindow* fresh = host.books.ActiveWindow();
  ASSERT_NE(fresh, old);
  EXPECT_EQ(old->WindowState(), host::kWindowStateNormal);
  EXPECT_EQ(fresh->Width(), 500);
  EXPECT_EQ(fresh->Height(), 300);
  EXPECT_EQ(fresh->Left(), 10 + 24);
  EXPECT_EQ(fresh->Top(), 15 + 20);
  EXPECT_TRUE(host.books.ScreenUpdating());
  EXPECT_TRUE(host.books.EnableEvents());

  // Both windows show sheet 2 with the same active cell.
  EXPECT_EQ(fresh->ActiveSheet(), second);
  EXPECT_EQ(old->ActiveSheet(), second);
  EXPECT_EQ(fresh->ActiveCell()->Row(), 5);
  EXPECT_EQ(fresh->ActiveCell()->Column(), 3);

  struct View {
    double zoom;
    bool gridlines, frozen;
    int32_t splitRow, scrollRow, scrollColumn;
  } const want[] = {{80, false, false, 0, 1, 1}, {120, true, true, 3, 1, 1}, {100, true, false, 0, 40, 5}};
  for (int32_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    fresh->Show(book->Sheet(i));
    const View& v = want[i - 1];
    EXPECT_EQ(fresh->Zoom(), v.zoom);
    EXPECT_EQ(fresh->DisplayGridlines(), v.gridlines);
    EXPECT_EQ(fresh->FreezePanes(), v.frozen);
    EXPECT_EQ(fresh->SplitRow(), v.splitRow);
    EXPECT_EQ(fresh->ScrollRow(), v.scrollRow);
    EXPECT_EQ(fresh->ScrollColumn(), v.scrollColumn);
  }
}

TEST_F(ViewerTest, NewWindowRestoresScreenAndEventsWhenItFails) {
  for (bool eventsBefore : {true, false}) {
    SCOPED_TRACE(eventsBefore);
    // A workbook without sheets: its window shows nothing to copy.
    tagwell::FakeWorkbook* empty = host.books.AddWorkbook();
    host.books.Activate(empty->WindowAt(1));
    empty->WindowAt(1)->Show(nullptr);
    host.books.SetEnableEvents(eventsBefore);
    EXPECT_FALSE(OpenNewWindow());
    EXPECT_TRUE(host.books.ScreenUpdating());
    EXPECT_EQ(host.books.EnableEvents(), eventsBefore);
    EXPECT_EQ(empty->WindowCount(), 1);
  }
}

TEST(WindowOffsetsTest, OneMenuButtonStepOrTheFallback) {
  struct Case {
    int32_t width, height, horizontal, vertical;
  } cases[] = {{0, 0, 24, 20}, {10, 18, 12, 18}, {19, 0, 22, 0}, {-5, 2, 24, 20}};
  for (const auto& c : cases) {
    const WindowOffsets o = ComputeWindowOffsets(c.width, c.height);
    EXPECT_EQ(o.horizontal, c.horizontal) << c.width << "x" << c.height;
    EXPECT_EQ(o.vertical, c.vertical) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace tagwell::testing
