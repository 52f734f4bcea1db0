// Tests of list sheet creation against the in-memory workbook host: the built-in
// sheet, binding a template through its names (and the fallbacks to the
// built-in sheet), wanted frames with their equivalents, localised formats.

#include "listsheet/list_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/fake_workbook.h"
#include "common/scratch_folder.h"
#include "common/state_contexts.h"
#include "core/addin_state.h"
#include "core/host.h"
#include "support/text.h"
#include "tags/frame_catalogue.h"

namespace tagwell {
namespace {

// The office application object of a spreadsheet host, handing out the fake workbook model.
class SpreadsheetOffice final : public OfficeApplication {
 public:
  // Keeps only a reference, so the fake application must outlive this object; in the fixture app_
  // is declared, and so built, before office_.
  explicit SpreadsheetOffice(HostApplication& workbooks) : workbooks_(workbooks) {}
  // Version, SysCmd, MainWindow and FindControl return fixed values; only Workbooks matters to the
  // list sheet code.
  std::u16string Version() override { return u"16.0"; }
  std::u16string SysCmd(int32_t) override { return u""; }
  int32_t MainWindow() override { return 0; }
  CommandBarControl* FindControl(int32_t) override { return nullptr; }
  HostApplication* Workbooks() override { return &workbooks_; }

 private:
  HostApplication& workbooks_;
};

// The sheet-level name of a sheet whose part after the sheet prefix is `plain`.
WorkbookName* SheetName(Worksheet& sheet, std::u16string_view plain) {
  // Names are numbered from 1 up to NameCount inclusive, as in the host's collections.
  for (int32_t i = 1; i <= sheet.NameCount(); ++i) {
    WorkbookName* name = sheet.NameAt(i);
    const std::u16string full = name->Name();
    // When a name has no '!' prefix, rfind returns npos, and adding 1 wraps it to 0, so the whole
    // name is compared. "List!v2_TIT2" compares "v2_TIT2".
    if (std::u16string_view(full).substr(full.rfind(u'!') + 1) == plain) return name;
  }
  return nullptr;
}

std::u16string CellText(Worksheet& sheet, int32_t row, int32_t column) {
  return sheet.Cell(row, column)->Value().AsText();
}

class ListSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Catalogue().Loaded());
    // Global add-in state and the list sheet layout are reset so that no earlier test leaks a
    // sheet or settings into this one.
    ResetState();
    ResetListSheet();
    AddInState& s = State();
    s.hostKind = kHostSpreadsheet;
    s.hostVersion = 16;
    s.excelApp = &office_;
    s.settings.SetDefaults();
    // An empty template setting makes CreateListSheet build the built-in sheet unless a test sets
    // a template.
    s.settings[READ_CustomTemplate] = std::u16string();
    // The column-name table must be built before any sheet is made, since binding and headers look
    // names up in it.
    s.tables.columnNames.Build();
    ASSERT_TRUE(s.tables.columnNames.Built());

    // A private temporary folder for the template copy, and the user's template file.
    dir_ = test::MakeScratchFolder("tagwell-list-sheet");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::create_directories(dir_ / "tmp");
    // The old TMPDIR is saved so that TearDown can restore it, or unset it if it was absent.
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    templatePath_ = FromUtf8((dir_ / "list.xltx").string());
    // The template must exist on disk, but its content is never read as a workbook; the fake
    // supplies that through AddFile.
    std::ofstream(dir_ / "list.xltx") << "template";
    // This is the path the template copy is expected to get in the redirected temporary folder;
    // the fake opens a workbook only for a registered path.
    copyPath_ = FromUtf8((dir_ / "tmp" / "tagwell list .xltx").string());
  }

  void TearDown() override {
    // The contexts are reset first, then the list sheet and the state they may refer to.
    contexts_.Reset();
    ResetListSheet();
    ResetState();
    if (oldTmp_) {
      ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(dir_);
  }

  // Uses a template whose workbook the function fills.
  void UseTemplate(FakeApplication::FileContents contents) {
    State().settings[READ_CustomTemplate] = templatePath_;
    // The contents are registered for the copy's path, not the template's, so binding works only
    // if the template is copied into TMPDIR and opened from there.
    app_.AddFile(copyPath_, std::move(contents));
  }

  // Checks that the built-in sheet was made in place of the template.
  void ExpectBuiltinFallback() {
    ASSERT_NE(ListSheet().sheet, nullptr);
    EXPECT_EQ(ListSheet().sheet->Name(), u"tagwell list1");
    // 33 is the built-in column count, as BuiltinSheetLayout shows.
    EXPECT_EQ(ListSheet().columnCount, 33);
    // A single open workbook means the template's workbook was closed and only the new built-in
    // one remains.
    EXPECT_EQ(app_.WorkbookCount(), 1) << "the template's workbook is closed";
  }

  ListContext& List() { return contexts_.List(); }

  // app_ comes before office_ so that office_ binds to an already constructed application.
  FakeApplication app_;
  SpreadsheetOffice office_{app_};
  test::StateContexts contexts_;
  std::filesystem::path dir_;
  std::optional<std::string> oldTmp_;
  std::u16string templatePath_;
  std::u16string copyPath_;
};

// ---- Helpers shared with row output and the Write command ----

TEST(EquivalentFramesTest, PairsInTableOrder) {
  const struct {
    ColumnIndex column;
    std::vector<ColumnIndex> expected;
  } cases[] = {
      {59, {55, 65, 90, 101}},  // TDRC: TDAT, TIME, TRDA, TYER
      {55, {59}},
      {68, {}},
      {33, {66, 73}},  // IPLS: TIPL, TMCL
      {66, {33}},
      {58, {80}},
      {28, {29}},
      {0, {}},
  };
  // Each column's equivalents come back in table order; a column with none, or column 0, gives an
  // empty list.
  for (const auto& c : cases) EXPECT_EQ(EquivalentFrames(c.column), c.expected) << c.column;
}

TEST(WantedFramesTest, FrameColumnsBringTheirEquivalents) {
  ASSERT_TRUE(Catalogue().Loaded());
  // kColFileNameFull, kColNone and kColV2 add no frame. 33 adds IPLS with TIPL and TMCL, 68 adds
  // TIT2, and 101 adds TYER then TDRC; 114 adds nothing new.
  const ColumnIndex columns[] = {kColFileNameFull, 33, kColNone, 68, kColV2, 101, 114};
  EXPECT_EQ(BuildWantedFrames(columns), u"_IPLS_TIPL_TMCL_TIT2_TYER_TDRC");
  // No columns give an empty string, with no leading underscore.
  EXPECT_EQ(BuildWantedFrames({}), u"");
}

struct IntlCase {
  const char* label;
  int32_t dateOrder;
  std::u16string dateSeparator, timeSeparator;
  bool clock24, monthZero, dayZero, fourDigitYears;
  std::u16string format, expected;
};

TEST(LocaliseNumberFormatTest, FollowsTheInternationalSettings) {
  // Worked case "US": date order 0 swaps d and m, no leading zeros turns mm into m, four-digit
  // years turn yy into yyyy, and the 12-hour clock appends " AM/PM". So "d/mm/yy h:mm" becomes
  // "d/m/yyyy h:m AM/PM".
  const IntlCase cases[] = {
      // 12-hour clock with "." between time parts; dates as they are.
      {"12h dot", 1, u"/", u".", false, true, true, false, u"d/mm/yy h:mm", u"d/mm/yy h.mm AM/PM"},
      {"12h dot", 1, u"/", u".", false, true, true, false, u"[h]:mm:ss", u"[h].mm.ss AM/PM"},
      // Month first, no leading zeros (which also shortens the minutes), four-digit years.
      {"US", 0, u"/", u":", false, false, false, true, u"d/mm/yy h:mm", u"d/m/yyyy h:m AM/PM"},
      {"US", 0, u"/", u":", false, false, false, true, u"dd/mm/yy", u"m/d/yyyy"},
      // Day first with "." between date parts, 24-hour clock.
      {"German", 1, u".", u":", true, true, true, true, u"d/mm/yy h:mm", u"d.mm.yyyy h:mm"},
      {"German", 1, u".", u":", true, true, true, true, u"[h]:mm:ss", u"[h]:mm:ss"},
      // Only a lower-case "yy" marks a date format.
      {"German", 1, u".", u":", true, true, true, true, u"YYYY-MM-DD hh:mm:ss", u"YYYY-MM-DD hh:mm:ss"},
      // Year first: the order change ignores letter case, the rest does not.
      {"ISO", 2, u"-", u":", true, true, true, true, u"dd/MM/yy", u"yyyy-mm-dd"},
      {"Finnish", 1, u".", u".", true, false, false, true, u"[h]:mm:ss", u"[h].mm.ss"},
      {"none", 1, u"/", u":", true, true, true, false, u"#,##0", u"#,##0"},
  };
  for (const IntlCase& c : cases) {
    // Each case gets a new fake, so one case's international settings cannot carry into the next.
    FakeApplication app;
    app.SetInternational(host::kIntlDateOrder, HostValue::Number(c.dateOrder));
    app.SetInternational(host::kIntlDateSeparator, HostValue::Text(c.dateSeparator));
    app.SetInternational(host::kIntlTimeSeparator, HostValue::Text(c.timeSeparator));
    app.SetInternational(host::kIntl24HourClock, HostValue::Boolean(c.clock24));
    app.SetInternational(host::kIntlMonthLeadingZero, HostValue::Boolean(c.monthZero));
    app.SetInternational(host::kIntlDayLeadingZero, HostValue::Boolean(c.dayZero));
    app.SetInternational(host::kIntl4DigitYears, HostValue::Boolean(c.fourDigitYears));
    // Both sides are compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(ToUtf8(LocaliseNumberFormat(c.format, app)), ToUtf8(c.expected)) << c.label << " " << ToUtf8(c.format);
  }
}

TEST_F(ListSheetTest, DeleteBrokenNamesRemovesLostReferencesOnly) {
  FakeWorkbook* book = app_.AddWorkbook();
  FakeWorksheet* sheet = book->Sheet(1);
  // "#REF!" is matched in any letter case inside a reference. A "#REF!" inside a quoted string, as
  // in keptText, does not count.
  book->AddRawName(u"lost", u"=#REF!");
  sheet->AddRawName(u"lostCell", u"=Sheet1!#ref!");
  book->AddRawName(u"lostToo", u"=Sheet1!R1C1:#Ref!");
  sheet->AddName(u"kept", *sheet->CellRange(1, 1, 2, 2));
  book->AddRawName(u"keptText", u"=\"#REF! is text\"");
  DeleteBrokenNames(*book);
  // Of the five names, only kept and keptText remain.
  EXPECT_EQ(book->NameCount(), 2);
  EXPECT_NE(book->FindName(u"Sheet1!kept"), nullptr);
  EXPECT_NE(book->FindName(u"keptText"), nullptr);
}

// ---- The built-in sheet ----

TEST_F(ListSheetTest, BuiltinSheetLayout) {
  ASSERT_EQ(CreateListSheet(List()), status::kOk);
  const ListSheetLayout& layout = ListSheet();
  ASSERT_NE(layout.sheet, nullptr);
  Worksheet& sheet = *layout.sheet;
  // The cast holds because the fake host creates only FakeWorkbook objects.
  FakeWorkbook& book = static_cast<FakeWorkbook&>(sheet.Parent());

  EXPECT_EQ(layout.firstColumn, 1);
  EXPECT_EQ(layout.headerRow, 3);
  EXPECT_EQ(layout.columnCount, 33);
  // rowCounter starts at 1 for a new sheet.
  EXPECT_EQ(layout.rowCounter, 1);
  EXPECT_FALSE(layout.bandFlag);
  EXPECT_EQ(layout.palette, (RowPalette{15, 48, 40, 37, 34, 35, 36, 39, 38, 54, 33, 8, 4, 6, 44, 7}));
  // The 33 column indexes, in sheet order from column 1, match columnCount.
  EXPECT_EQ(layout.columns, (std::vector<ColumnIndex>{4,  5,  7,  6,  10, 2,  1,  8,   3,  21, 89,
                                                      68, 50, 83, 82, 79, 59, 52, 53,  25, 54, 113,
                                                      62, 86, 12, 19, 18, 14, 13, 20, 15, 16, 17}));
  // Frame columns bring their equivalents in, for example TDRC followed by TDAT, TIME, TRDA and
  // TYER.
  EXPECT_EQ(layout.wantedFrames,
            u"_TRCK_TIT2_TALB_TPE2_TPE1_TOPE_TDRC_TDAT_TIME_TRDA_TYER_TCOM_TCON_COMM_TCOP_WXXX_TENC_TPOS");

  EXPECT_EQ(sheet.Name(), u"tagwell list1");
  EXPECT_EQ(book.DocumentProperty(u"Category"), u"mp3 list from tagwell COM Add-In");
  FakeWindow* window = book.WindowAt(1);
  EXPECT_EQ(window->Zoom(), 125);
  EXPECT_EQ(window->Height(), 200);  // half of the fake's 400
  EXPECT_FALSE(window->DisplayGridlines());
  EXPECT_TRUE(window->FreezePanes());
  // The active cell is the first row under header row 3, where the "Please wait ..." text stands.
  EXPECT_EQ(window->ActiveCell()->Row(), 4);
  EXPECT_EQ(window->ActiveCell()->Column(), 1);
  EXPECT_EQ(book.NormalStyleFont().name, u"Calibri");
  EXPECT_EQ(book.NormalStyleFont().size, 8);

  EXPECT_EQ(CellText(sheet, 1, 1), u"mp3 list from tagwell COM Add-In");
  EXPECT_EQ(CellText(sheet, 4, 1), u"Please wait ...");
  // Screen updating stays off and the wait cursor stays on after creation, for the row output that
  // follows.
  EXPECT_FALSE(app_.ScreenUpdating());
  EXPECT_EQ(app_.Cursor(), host::kCursorWait);

  // Header: bold, hairline borders, the default colours (colours are off by default).
  auto header = sheet.CellRange(3, 1, 3, 33);
  EXPECT_EQ(header->Font().bold, true);
  EXPECT_EQ(header->BorderLineStyle(host::kBorderLeft), host::kLineStyleContinuous);
  EXPECT_EQ(header->BorderLineStyle(host::kBorderBottom), host::kLineStyleContinuous);
  EXPECT_NE(header->Font().colorIndex, 2);
  EXPECT_EQ(header->InteriorColorIndex(), host::kNone);
  // Border weight is read from the fake's cell record, whose index 0 holds it for this check.
  const FakeCell* headerCell = static_cast<FakeWorksheet&>(sheet).FindCell(3, 33);
  ASSERT_NE(headerCell, nullptr);
  EXPECT_EQ(headerCell->borderWeight[0], host::kBorderWeightHairline);
  // Column 34 is past the last column, so the header stops at 33.
  EXPECT_EQ(CellText(sheet, 3, 34), u"");

  WorkbookName* headerName = SheetName(sheet, u"kzr_Header");
  ASSERT_NE(headerName, nullptr);
  EXPECT_EQ(headerName->RefersToR1C1(), u"='tagwell list1'!R3C1:R3C33");
  // 34 sheet names: one for each of the 33 columns plus kzr_Header.
  EXPECT_EQ(sheet.NameCount(), 34);

  // A sample of the columns: name, header text, width and number format.
  const struct {
    int32_t column;
    std::u16string_view name, header;
    float width;
    std::u16string_view format;
  } columns[] = {
      {1, u"kzr_FileNameFull", u"Full file name", 13, u"General"},
      {3, u"kzr_FileSize", u"File size", 13, u"#,##0"},
      {4, u"kzr_FileResCode", u"Res", 3, u"[Blue]#,##0;[Red]-#,##0;0"},
      {5, u"kzr_FileTimeModified", u"Modified", 12, u"d/mm/yyyy h:mm"},  // the fake has four-digit years
      {6, u"kzr_FileDuration", u"Duration", 7, u"[h]:mm:ss"},
      {9, u"kzr_FileMode", u"Mode", 5.5f, u"General"},
      {10, u"v2_", u"v2", 3, u"General"},
      {14, u"v2_TPE2", u"Album Artist", 11.83f, u"General"},
      {17, u"v2_TDRC", u"Recording time", 15, u"YYYY-MM-DD hh:mm:ss"},
      {23, u"v2_TENC", u"Encoded", 8.67f, u"General"},
      {24, u"v2_TPOS", u"Disc#", 5, u"General"},
      {25, u"v1_", u"v1", 3, u"General"},
      {33, u"v1_GenreText", u"Genre", 7, u"General"},
  };
  for (const auto& c : columns) {
    SCOPED_TRACE(ToUtf8(c.name));
    EXPECT_EQ(CellText(sheet, 3, c.column), c.header);
    WorkbookName* name = SheetName(sheet, c.name);
    ASSERT_NE(name, nullptr);
    // Each column name refers to the whole column, C<n>, not to a cell.
    EXPECT_EQ(name->RefersToR1C1(), u"='tagwell list1'!C" + FromUtf8(std::to_string(c.column)));
    auto column = sheet.Columns(c.column, c.column);
    // Widths such as 5.5f and 11.83f compare exactly because the same float is widened to double
    // on both sides.
    EXPECT_EQ(column->ColumnWidth(), static_cast<double>(c.width));
    EXPECT_EQ(column->NumberFormat(), c.format);
  }
}

TEST_F(ListSheetTest, BuiltinHeaderColoursFollowTheSetting) {
  // With the colour setting on, the header gets font colour 2 and interior 11.
  State().settings[READ_UseColorsToFormat] = true;
  ASSERT_EQ(CreateListSheet(List()), status::kOk);
  auto header = ListSheet().sheet->CellRange(3, 1, 3, 33);
  EXPECT_EQ(header->Font().bold, true);
  EXPECT_EQ(header->Font().colorIndex, 2);
  EXPECT_EQ(header->InteriorColorIndex(), 11);
  // Only the header is coloured; the first data row keeps no interior colour.
  EXPECT_EQ(ListSheet().sheet->Cell(4, 1)->InteriorColorIndex(), host::kNone);
}

TEST_F(ListSheetTest, BuiltinFormatsAreLocalised) {
  app_.SetInternational(host::kIntl24HourClock, HostValue::Boolean(false));
  app_.SetInternational(host::kIntlTimeSeparator, HostValue::Text(u"."));
  app_.SetInternational(host::kIntl4DigitYears, HostValue::Boolean(false));
  ASSERT_EQ(CreateListSheet(List()), status::kOk);
  Worksheet& sheet = *ListSheet().sheet;
  // 24-hour clock off and "." as the time separator change both the time part and the AM/PM
  // suffix; with two-digit years, yyyy becomes yy.
  EXPECT_EQ(sheet.Columns(5, 5)->NumberFormat(), u"d/mm/yy h.mm AM/PM");
  EXPECT_EQ(sheet.Columns(6, 6)->NumberFormat(), u"[h].mm.ss AM/PM");
  // The upper-case YYYY format is not treated as a date format, yet its time part still gets "."
  // and AM/PM.
  EXPECT_EQ(sheet.Columns(17, 17)->NumberFormat(), u"YYYY-MM-DD hh.mm.ss AM/PM");
}

TEST_F(ListSheetTest, OtherHostsGetNoSheet) {
  State().hostKind = kHostAccess;
  // A non-spreadsheet host is refused by all three entry points before any workbook opens.
  EXPECT_EQ(CreateListSheet(List()), status::kUnsupportedHost);
  EXPECT_EQ(BuildBuiltinListSheet(List()), status::kUnsupportedHost);
  EXPECT_EQ(ApplyTemplateSheet(List()), status::kUnsupportedHost);
  EXPECT_EQ(app_.WorkbookCount(), 0);
  EXPECT_EQ(ListSheet().sheet, nullptr);
}

// ---- Templates ----

// A template sheet with kzr_Header over B3:F3, kzr_FileNameFull on B and
// v2_TIT2 on D, plus names that must not bind.
void FillBasicTemplate(FakeWorkbook& book, std::u16string_view sheetName, std::u16string_view header,
                       std::u16string_view fullName, std::u16string_view title) {
  FakeWorksheet* sheet = book.AddSheet(std::u16string(sheetName));
  // Header over B3:F3 gives firstColumn 2 and columnCount 5.
  sheet->AddName(header, *sheet->CellRange(3, 2, 3, 6));
  sheet->AddName(fullName, *sheet->Columns(2, 2));
  sheet->AddName(title, *sheet->Columns(4, 4));
  sheet->AddName(u"kzr_NoSuchColumn", *sheet->Columns(5, 5));  // unknown name: column stays 0
  sheet->AddName(u"v2_TALB", *sheet->Columns(8, 8));           // outside the header
  sheet->AddName(u"v2_TPE1", *sheet->CellRange(3, 6, 3, 6));   // a cell, not a whole column
  // A workbook-level broken name that creation is expected to delete.
  book.AddRawName(u"broken", u"=#REF!");
}

TEST_F(ListSheetTest, TemplateBindsThroughItsNames) {
  const struct {
    const char* label;
    std::u16string_view sheet, header, fullName, title;
  } cases[] = {
      {"plain", u"List", u"kzr_Header", u"kzr_FileNameFull", u"v2_TIT2"},
      {"other case", u"List", u"KZR_header", u"Kzr_FileNAMEfull", u"V2_tit2"},
      {"apostrophe", u"Bob's list", u"kzr_Header", u"kzr_FileNameFull", u"v2_TIT2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetListSheet();
    UseTemplate([&c](FakeWorkbook& book) { FillBasicTemplate(book, c.sheet, c.header, c.fullName, c.title); });
    ASSERT_EQ(CreateListSheet(List()), status::kOk);
    const ListSheetLayout& layout = ListSheet();
    ASSERT_NE(layout.sheet, nullptr);
    Worksheet& sheet = *layout.sheet;
    EXPECT_EQ(sheet.Name(), c.sheet);
    EXPECT_EQ(layout.firstColumn, 2);
    EXPECT_EQ(layout.headerRow, 3);
    EXPECT_EQ(layout.columnCount, 5);
    EXPECT_EQ(layout.rowCounter, 1);
    // Worked binding over B..F: B is the full name (4), C has no name (0), D is v2_TIT2 (68), E is
    // an unknown name (0), and F is a cell name (0); v2_TALB on H lies outside.
    EXPECT_EQ(layout.columns, (std::vector<ColumnIndex>{4, 0, 68, 0, 0}));
    // Only bound frame columns feed wantedFrames, so TALB and TPE1 are absent.
    EXPECT_EQ(layout.wantedFrames, u"_TIT2");
    EXPECT_EQ(layout.palette, kDefaultRowPalette);
    EXPECT_EQ(CellText(sheet, 4, 2), u"Please wait ...");
    EXPECT_EQ(sheet.Parent().DocumentProperty(u"Category"), u"mp3 list from tagwell COM Add-In");
    EXPECT_EQ(sheet.Parent().FindName(u"broken"), nullptr);
    // The copy in TMPDIR is deleted once it has been opened and bound.
    EXPECT_FALSE(std::filesystem::exists(ToUtf8(copyPath_))) << "the template copy is deleted";

    Comment* comment = sheet.Cell(3, 4)->GetComment();
    ASSERT_NE(comment, nullptr);
    EXPECT_FALSE(comment->Visible());
    // The header comment begins with the frame ID and is hidden.
    EXPECT_EQ(comment->Text().substr(0, 4), u"TIT2");
    EXPECT_EQ(sheet.Cell(3, 2)->GetComment(), nullptr);  // file columns get none
    EXPECT_EQ(sheet.Cell(3, 8)->GetComment(), nullptr);

    // Closing the workbook leaves no workbook open for the next case.
    app_.ActiveWorkbook()->Close();
  }
}

TEST_F(ListSheetTest, FrameHeaderComment) {
  // The comment's box size and fonts depend on the host's version.
  const struct {
    int16_t version;
    double width, height;
    bool fonts;
  } cases[] = {{11, 96, 55.5, true}, {12, 108, 60, false}, {16, 108, 60, true}};
  const FrameCatalogue::Caption caption = Catalogue().ColumnCaption(68);
  const std::u16string text = caption.caption + u"\n\n" + caption.description;
  // Run positions count from 1, so the whole text runs from 1 for length characters.
  const auto length = static_cast<int32_t>(text.size());
  const auto descriptionLength = static_cast<int32_t>(caption.description.size());
  ASSERT_GT(descriptionLength, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ResetListSheet();
    State().hostVersion = c.version;
    UseTemplate([](FakeWorkbook& book) {
      FillBasicTemplate(book, u"List", u"kzr_Header", u"kzr_FileNameFull", u"v2_TIT2");
    });
    ASSERT_EQ(CreateListSheet(List()), status::kOk);
    auto* comment = dynamic_cast<FakeComment*>(ListSheet().sheet->Cell(3, 4)->GetComment());
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Text(), text);
    EXPECT_EQ(comment->Width(), c.width);
    EXPECT_EQ(comment->Height(), c.height);

    ASSERT_TRUE(comment->gradient.has_value());
    EXPECT_EQ(comment->gradient->style, 1);
    EXPECT_EQ(comment->gradient->variant, 1);
    EXPECT_EQ(comment->gradient->color2, RgbColor(255, 255, 255));
    for (int shift : {0, 8, 16}) {
      // Each of color1's three bytes lies from 223 to 255, so the gradient starts from a light
      // colour and ends in white.
      const int component = (comment->gradient->color1 >> shift) & 0xFF;
      EXPECT_GE(component, 223);
      EXPECT_LE(component, 255);
    }

    if (c.fonts) {
      ASSERT_EQ(comment->runs.size(), 3u);
      EXPECT_EQ(comment->runs[0].start, 1);
      EXPECT_EQ(comment->runs[0].length, length);
      EXPECT_EQ(comment->runs[0].font, (HostFont{.name = u"Arial", .size = 9, .color = 128}));
      EXPECT_EQ(comment->runs[1].start, 1);
      // The second run makes the first 4 characters, the frame ID, bold.
      EXPECT_EQ(comment->runs[1].length, 4);
      EXPECT_EQ(comment->runs[1].font, (HostFont{.bold = true}));
      // The description ends the text: with a length of 50 and a description of 30, the italic run
      // starts at 50 - 30 + 1 = 21.
      EXPECT_EQ(comment->runs[2].start, length - descriptionLength + 1);
      EXPECT_EQ(comment->runs[2].length, descriptionLength);
      EXPECT_EQ(comment->runs[2].font, (HostFont{.name = u"Times New Roman", .italic = true}));
    } else {
      EXPECT_TRUE(comment->runs.empty());
    }
    app_.ActiveWorkbook()->Close();
  }
}

TEST_F(ListSheetTest, ExistingHeaderCommentIsReused) {
  UseTemplate([](FakeWorkbook& book) {
    FillBasicTemplate(book, u"List", u"kzr_Header", u"kzr_FileNameFull", u"v2_TIT2");
    // A comment already on the header cell, visible and with other text, is rewritten and hidden.
    book.Sheet(1)->Cell(3, 4)->AddComment(u"old note")->SetVisible(true);
  });
  ASSERT_EQ(CreateListSheet(List()), status::kOk);
  Comment* comment = ListSheet().sheet->Cell(3, 4)->GetComment();
  ASSERT_NE(comment, nullptr);
  EXPECT_FALSE(comment->Visible());
  EXPECT_EQ(comment->Text().substr(0, 4), u"TIT2");
}

TEST_F(ListSheetTest, HeaderCornersInAnyOrder) {
  // A header given bottom-right first: the smaller column and row win.
  UseTemplate([](FakeWorkbook& book) {
    FakeWorksheet* sheet = book.AddSheet(u"List");
    // The corners are given in reverse: columns 6 and 3 give firstColumn 3 and 4 columns (C..F),
    // and rows 5 and 4 give header row 4.
    sheet->AddRawName(u"kzr_Header", u"=List!R5C6:R4C3");
    sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(3, 3));
    sheet->AddName(u"v2_TDRC", *sheet->Columns(6, 6));
    sheet->AddName(u"v2_TIT2", *sheet->Columns(6, 6));  // a later name for the same column wins
  });
  ASSERT_EQ(CreateListSheet(List()), status::kOk);
  const ListSheetLayout& layout = ListSheet();
  EXPECT_EQ(layout.firstColumn, 3);
  EXPECT_EQ(layout.headerRow, 4);
  EXPECT_EQ(layout.columnCount, 4);
  // Names are enumerated sorted: v2_TDRC before v2_TIT2.
  EXPECT_EQ(layout.columns, (std::vector<ColumnIndex>{4, 0, 0, 68}));
  // Once TIT2 replaces TDRC on column F, TDRC is no longer wanted.
  EXPECT_EQ(layout.wantedFrames, u"_TIT2");
  // "Please wait ..." goes in the row under header row 4, in the first column.
  EXPECT_EQ(CellText(*layout.sheet, 5, 3), u"Please wait ...");
}

// Each case lacks something binding needs, so creation must build the built-in sheet in its place.
TEST_F(ListSheetTest, UnusableTemplatesFallBackToTheBuiltinSheet) {
  const struct {
    const char* label;
    FakeApplication::FileContents contents;
  } cases[] = {
      {"only the full-name column",
       [](FakeWorkbook& book) {
         FakeWorksheet* sheet = book.AddSheet(u"List");
         sheet->AddName(u"kzr_Header", *sheet->CellRange(3, 2, 3, 6));
         sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(2, 2));
       }},
      {"no full-name column",
       [](FakeWorkbook& book) {
         FakeWorksheet* sheet = book.AddSheet(u"List");
         sheet->AddName(u"kzr_Header", *sheet->CellRange(3, 2, 3, 6));
         sheet->AddName(u"kzr_FileNameOnly", *sheet->Columns(2, 2));
         sheet->AddName(u"v2_TIT2", *sheet->Columns(3, 3));
       }},
      {"one-cell header",
       [](FakeWorkbook& book) {
         FakeWorksheet* sheet = book.AddSheet(u"List");
         sheet->AddName(u"kzr_Header", *sheet->CellRange(3, 2, 3, 2));
         sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(2, 2));
         sheet->AddName(u"v2_TIT2", *sheet->Columns(2, 2));
       }},
      {"one-column header over rows",
       [](FakeWorkbook& book) {
         FakeWorksheet* sheet = book.AddSheet(u"List");
         sheet->AddName(u"kzr_Header", *sheet->CellRange(3, 2, 9, 2));
         sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(2, 2));
       }},
      {"workbook-level names",
       [](FakeWorkbook& book) {
         FakeWorksheet* sheet = book.AddSheet(u"List");
         book.AddName(u"kzr_Header", *sheet->CellRange(3, 2, 3, 6));
         book.AddName(u"kzr_FileNameFull", *sheet->Columns(2, 2));
         book.AddName(u"v2_TIT2", *sheet->Columns(4, 4));
       }},
      {"header on another sheet",
       [](FakeWorkbook& book) {
         FakeWorksheet* sheet = book.AddSheet(u"List");
         FakeWorksheet* other = book.AddSheet(u"Other");
         sheet->AddName(u"kzr_Header", *other->CellRange(3, 2, 3, 6));
         sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(2, 2));
         sheet->AddName(u"v2_TIT2", *sheet->Columns(4, 4));
       }},
      {"header lost its cells",
       [](FakeWorkbook& book) {
         FakeWorksheet* sheet = book.AddSheet(u"List");
         sheet->AddRawName(u"kzr_Header", u"=List!#REF!");
         sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(2, 2));
         sheet->AddName(u"v2_TIT2", *sheet->Columns(4, 4));
       }},
      {"active sheet is a chart",
       [](FakeWorkbook& book) {
         FakeWorksheet* chart = book.AddSheet(u"Chart1");
         // Type 3 marks the first-added sheet as a chart, so the active sheet is not a worksheet.
         chart->SetType(3);
         FakeWorksheet* sheet = book.AddSheet(u"List");
         sheet->AddName(u"kzr_Header", *sheet->CellRange(3, 2, 3, 6));
         sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(2, 2));
         sheet->AddName(u"v2_TIT2", *sheet->Columns(4, 4));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetListSheet();
    UseTemplate(c.contents);
    // The fallback is not an error: CreateListSheet still returns kOk.
    ASSERT_EQ(CreateListSheet(List()), status::kOk);
    ExpectBuiltinFallback();
    // The built-in sheet's wanted frames start with TRCK and TIT2.
    EXPECT_EQ(ListSheet().wantedFrames.substr(0, 10), u"_TRCK_TIT2");
    app_.ActiveWorkbook()->Close();
  }
}

TEST_F(ListSheetTest, MissingTemplateFileOrTemporaryFolderFallsBack) {
  // A template path with no file behind it falls back before any copy is made.
  State().settings[READ_CustomTemplate] = FromUtf8((dir_ / "missing.xltx").string());
  ASSERT_EQ(CreateListSheet(List()), status::kOk);
  ExpectBuiltinFallback();
  app_.ActiveWorkbook()->Close();

  ResetListSheet();
  UseTemplate([](FakeWorkbook& book) {
    FillBasicTemplate(book, u"List", u"kzr_Header", u"kzr_FileNameFull", u"v2_TIT2");
  });
  ::setenv("TMPDIR", (dir_ / "no such folder").c_str(), 1);
  ASSERT_EQ(CreateListSheet(List()), status::kOk);
  ExpectBuiltinFallback();
}

TEST_F(ListSheetTest, ApplyTemplateSheetResults) {
  // Applied to the active sheet directly: 26 for a chart (workbook left open),
  // 5 for an unusable sheet (its workbook closed).
  FakeWorkbook* book = app_.AddWorkbook();
  book->Sheet(1)->SetType(3);
  // The chart case returns kSheetNotWorksheet and sets no sheet.
  EXPECT_EQ(ApplyTemplateSheet(List()), status::kSheetNotWorksheet);
  EXPECT_EQ(ListSheet().sheet, nullptr);
  EXPECT_EQ(app_.WorkbookCount(), 1);
  book->Close();

  book = app_.AddWorkbook();
  FakeWorksheet* sheet = book->Sheet(1);
  sheet->AddName(u"kzr_Header", *sheet->CellRange(2, 1, 2, 4));
  sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(1, 1));
  // A header whose only bound column is the full name is unusable: kSystemError, and the layout
  // stays empty.
  EXPECT_EQ(ApplyTemplateSheet(List()), status::kSystemError);
  EXPECT_EQ(ListSheet().sheet, nullptr);
  EXPECT_EQ(ListSheet().headerRow, 0);
  EXPECT_EQ(ListSheet().columnCount, 0);
  EXPECT_EQ(app_.WorkbookCount(), 0);

  book = app_.AddWorkbook();
  sheet = book->Sheet(1);
  sheet->AddName(u"kzr_Header", *sheet->CellRange(2, 1, 2, 4));
  sheet->AddName(u"kzr_FileNameFull", *sheet->Columns(1, 1));
  // One more bound column, kzr_FileSize on D, makes the sheet usable: {4, 0, 0, 7} over A..D.
  sheet->AddName(u"kzr_FileSize", *sheet->Columns(4, 4));
  EXPECT_EQ(ApplyTemplateSheet(List()), status::kOk);
  // The layout points at the active sheet itself, not at a copy.
  EXPECT_EQ(ListSheet().sheet, sheet);
  EXPECT_EQ(ListSheet().columns, (std::vector<ColumnIndex>{4, 0, 0, 7}));
  EXPECT_EQ(ListSheet().wantedFrames, u"");  // CreateListSheet fills it
}

}  // namespace
}  // namespace tagwell
