// The workbook model of the .xlsx host beyond plain values: sheet naming
// rules, templates, palette and Normal font, borders and alignment, outline
// expand, comments' boxes, windows, and what survives a save and reopen.
#include <gtest/gtest.h>

#include <string>

#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"
#include "xlsx/xlsx_test_util.h"

namespace tagwell {
namespace {

using xlsxtest::HaveOpenpyxl;
using xlsxtest::RunPython;
using xlsxtest::TempDir;

// Opens the file through the given host and returns the workbook, or null after recording a
// non-fatal failure with the host's message, so each caller still needs its own ASSERT_NE before
// using the result.
Workbook* Reopen(HostApplication& app, const std::string& path) {
  HostResult failure;
  Workbook* book = app.OpenWorkbook(FromUtf8(path), &failure);
  EXPECT_NE(book, nullptr) << ToUtf8(failure.message);
  return book;
}

TEST(XlsxModel, SheetNamesFollowTheHostRules) {
  auto app = MakeXlsxApplication();
  Workbook* book = app->AddWorkbook();
  Worksheet* first = book->ActiveSheet();
  // The new sheet is placed after the given one and becomes active, so it takes index 2 and the
  // default name Sheet2.
  Worksheet* second = book->AddSheetAfter(*first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Index(), 2);
  EXPECT_EQ(book->ActiveSheet(), second);
  EXPECT_EQ(second->Name(), u"Sheet2");
  // Each of these names breaks a host rule: empty, a slash, brackets, a question mark, surrounding
  // quotes, or more than 31 characters; every refusal must report kObjectError.
  for (const char16_t* bad : {u"", u"a/b", u"x[1]", u"what?", u"'quoted'", u"this name is longer than 31 chars"}) {
    const HostResult r = second->SetName(bad);
    EXPECT_FALSE(r.ok()) << ToUtf8(bad);
    EXPECT_EQ(r.error, host::kObjectError);
  }
  // The comparison ignores letter case, so SHEET1 clashes with the first sheet's Sheet1 and the
  // failed rename leaves Sheet2 in place.
  EXPECT_FALSE(second->SetName(u"SHEET1").ok()) << "names are unique in any letter case";
  EXPECT_EQ(second->Name(), u"Sheet2");
  // Renaming carries the names that refer to the sheet.
  ASSERT_NE(book->AddName(u"Cells", *second->CellRange(1, 1, 2, 2)), nullptr);
  ASSERT_TRUE(second->SetName(u"Bob's").ok());
  // A sheet name with an apostrophe is quoted in references and the apostrophe is doubled, so
  // Bob's becomes 'Bob''s' in front of R1C1:R2C2.
  EXPECT_EQ(book->FindName(u"Cells")->RefersToR1C1(), u"='Bob''s'!R1C1:R2C2");
  // A1 reads as a cell address, so AddName must return null instead of creating a name that would
  // shadow the cell.
  EXPECT_FALSE(book->AddName(u"A1", *second->Cell(1, 1)) != nullptr) << "a cell reference is no name";
}

TEST(XlsxModel, TemplatesAndNewWorkbooksFromThem) {
  TempDir dir;
  const std::string path = dir.File("list.xltx");
  {
    auto app = MakeXlsxApplication();
    Workbook* book = app->AddWorkbook();
    // Writing the header on the second sheet, which stays active, lets the reopened template prove
    // both its content and its active sheet survived.
    Worksheet* second = book->AddSheetAfter(*book->ActiveSheet());
    ASSERT_TRUE(second->Cell(1, 1)->SetValue(HostValue::Text(u"header")).ok());
    ASSERT_TRUE(book->SaveAs(FromUtf8(path), host::kFileFormatTemplate).ok());
    EXPECT_EQ(book->Name(), u"list.xltx");
    // After SaveAs the workbook's name is the file name alone and its path is the containing
    // directory.
    EXPECT_EQ(book->Path(), FromUtf8(dir.Path()));
  }
  // Reads the package's [Content_Types].xml and prints whether the template main content type
  // appears in it, which tells a template apart from a plain workbook.
  const std::string types = RunPython(
      "import sys, zipfile\nprint(b'template.main+xml' in zipfile.ZipFile(sys.argv[1]).read('[Content_Types].xml'))\n",
      path);
  // The printed result is only checked when HaveOpenpyxl reports true.
  if (HaveOpenpyxl()) {
    EXPECT_EQ(types, "True\n");
  }
  auto app = MakeXlsxApplication();
  HostResult failure;
  Workbook* book = app->AddWorkbookFromTemplate(FromUtf8(path), &failure);
  ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
  // A workbook made from a template starts unsaved and has no path, so a plain Save has no file to
  // write.
  EXPECT_FALSE(book->Saved());
  EXPECT_EQ(book->Path(), u"");
  // The template's active sheet is the active sheet.
  ASSERT_NE(book->ActiveSheet(), nullptr);
  EXPECT_EQ(book->ActiveSheet()->Name(), u"Sheet2");
  EXPECT_EQ(book->ActiveSheet()->Cell(1, 1)->Value(), HostValue::Text(u"header"));
  EXPECT_FALSE(book->Save().ok()) << "a workbook from a template has no file yet";
  // A missing template yields null and fills the failure, and the workbook count confirms the
  // failed call added nothing.
  EXPECT_EQ(app->AddWorkbookFromTemplate(FromUtf8(dir.File("missing.xltx")), &failure), nullptr);
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(app->WorkbookCount(), 1);
  book->Close();
  EXPECT_EQ(app->WorkbookCount(), 0);
  EXPECT_EQ(app->ActiveWorkbook(), nullptr);
}

TEST(XlsxModel, FormatsPaletteAndWindowsSurviveASave) {
  TempDir dir;
  const std::string path = dir.File("f.xlsx");
  HostPalette palette{};
  {
    auto app = MakeXlsxApplication();
    Workbook* book = app->AddWorkbook();
    Worksheet* sheet = book->ActiveSheet();
    palette = book->Colors();
    // The palette is zero-based, so position 2 holds what the host calls colour index 3.
    EXPECT_EQ(palette[2], RgbColor(255, 0, 0)) << "colour index 3 is red by default";
    palette[2] = RgbColor(10, 20, 30);
    book->SetColors(palette);
    ASSERT_TRUE(book->SetNormalStyleFont({.name = u"Arial", .size = 10.0}).ok());
    auto block = sheet->CellRange(2, 2, 3, 3);
    // Hairline weight on all borders of B2:C3 gives every edge a continuous line; clearing B2's
    // top edge afterwards makes the block's top edges disagree.
    ASSERT_TRUE(block->SetAllBordersWeight(host::kBorderWeightHairline).ok());
    ASSERT_TRUE(sheet->Cell(2, 2)->SetBorderLineStyle(host::kBorderTop, host::kNone).ok());
    ASSERT_TRUE(sheet->Cell(2, 3)->SetHorizontalAlignment(host::kAlignRight).ok());
    ASSERT_TRUE(sheet->Cell(2, 3)->SetWrapText(true).ok());
    // Rows 5..6 form an inner group with summary row 7, and rows 5..8 an outer group with summary
    // row 9; collapsing through each summary row hides that group's rows.
    ASSERT_TRUE(sheet->Rows(5, 6)->Group().ok());
    ASSERT_TRUE(sheet->Rows(5, 8)->Group().ok());
    ASSERT_TRUE(sheet->Rows(7, 7)->SetShowDetail(false).ok());
    ASSERT_TRUE(sheet->Rows(9, 9)->SetShowDetail(false).ok());
    EXPECT_FALSE(sheet->Rows(3, 3)->SetShowDetail(false).ok()) << "row 3 sums no group";
    Comment* comment = sheet->Cell(4, 4)->AddComment(u"shown");
    ASSERT_NE(comment, nullptr);
    // A cell holds at most one comment, so a second AddComment on D4 returns null.
    EXPECT_EQ(sheet->Cell(4, 4)->AddComment(u"again"), nullptr);
    ASSERT_TRUE(comment->SetVisible(true).ok());
    ASSERT_TRUE(comment->SetSize(200, 80).ok());
    Window* window = app->ActiveWindow();
    ASSERT_TRUE(window->SetZoom(85).ok());
    ASSERT_TRUE(window->SetDisplayGridlines(false).ok());
    ASSERT_TRUE(window->SetScrollRow(3).ok());
    // A new window copies the current view, zoom 85 here, then keeps its own settings; it becomes
    // the active window and is captioned with the workbook name plus ":2".
    Window* second = book->NewWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(app->ActiveWindow(), second);
    EXPECT_EQ(book->WindowCount(), 2);
    EXPECT_EQ(second->Zoom(), 85);
    ASSERT_TRUE(second->SetZoom(120).ok());
    EXPECT_EQ(window->Zoom(), 85) << "each window keeps its own view";
    EXPECT_EQ(second->Caption(), book->Name() + u":2");
    ASSERT_TRUE(book->SaveAs(FromUtf8(path), host::kFileFormatWorkbook).ok());
  }
  auto app = MakeXlsxApplication();
  Workbook* book = Reopen(*app, path);
  ASSERT_NE(book, nullptr);
  Worksheet* sheet = book->ActiveSheet();
  EXPECT_EQ(book->Colors(), palette);
  EXPECT_EQ(book->NormalStyleFont().name, u"Arial");
  EXPECT_EQ(book->NormalStyleFont().size, 10.0);
  // C3 was never given a font, so it reports the Normal style's Arial.
  EXPECT_EQ(sheet->Cell(3, 3)->Font().name, u"Arial") << "cells follow the Normal font";
  EXPECT_EQ(sheet->CellRange(2, 2, 3, 3)->BorderLineStyle(host::kBorderLeft), host::kLineStyleContinuous);
  // A range's border style is nullopt when its cells disagree: B2 has no top edge while C2 keeps
  // the hairline.
  EXPECT_EQ(sheet->CellRange(2, 2, 3, 3)->BorderLineStyle(host::kBorderTop), std::nullopt) << "cells differ";
  EXPECT_EQ(sheet->Cell(2, 2)->BorderLineStyle(host::kBorderTop), host::kNone);
  EXPECT_EQ(sheet->Cell(5, 5)->BorderLineStyle(host::kBorderTop), host::kNone);
  EXPECT_EQ(sheet->Cell(2, 3)->HorizontalAlignment(), host::kAlignRight);
  EXPECT_TRUE(sheet->Cell(2, 3)->WrapText());
  EXPECT_FALSE(sheet->Cell(2, 2)->WrapText());
  // Rows 5..8 hidden under the collapsed outer group.
  auto visible = sheet->Rows(4, 9)->VisibleCells();
  ASSERT_NE(visible, nullptr);
  // With the outer group collapsed, rows 5..8 are hidden, so rows 4..9 split into two areas, row 4
  // and row 9.
  ASSERT_EQ(visible->AreaCount(), 2);
  EXPECT_EQ(visible->Area(2)->Row(), 9);
  // Expanding the outer group shows its own rows; the inner group stays collapsed.
  ASSERT_TRUE(sheet->Rows(9, 9)->SetShowDetail(true).ok());
  visible = sheet->Rows(4, 9)->VisibleCells();
  ASSERT_NE(visible, nullptr);
  // Expanding the outer group shows rows 7 and 8 again while the collapsed inner group keeps rows
  // 5 and 6 hidden, so rows 4, 7, 8 and 9 remain: four full rows of cells.
  EXPECT_EQ(visible->Count(), int64_t{4} * host::kMaxColumns);
  Comment* comment = sheet->Cell(4, 4)->GetComment();
  ASSERT_NE(comment, nullptr);
  EXPECT_TRUE(comment->Visible());
  EXPECT_EQ(comment->Width(), 200);
  EXPECT_EQ(comment->Height(), 80);
  ASSERT_EQ(book->WindowCount(), 2);
  // Windows are numbered from 1 in creation order, and each keeps its own zoom, gridlines and
  // scroll row through the save.
  EXPECT_EQ(book->WindowAt(1)->Zoom(), 85);
  EXPECT_EQ(book->WindowAt(2)->Zoom(), 120);
  EXPECT_FALSE(book->WindowAt(1)->DisplayGridlines());
  EXPECT_EQ(book->WindowAt(1)->ScrollRow(), 3);
}

// The rows of a range's areas as "first:last" blocks.
std::string Blocks(const Range* range) {
  std::string out;
  for (int32_t i = 1; range != nullptr && i <= range->AreaCount(); ++i) {
    const auto area = range->Area(i);
    out += (out.empty() ? "" : " ") + std::to_string(area->Row()) + ":" +
           std::to_string(area->Row() + area->RowCount() - 1);
  }
  return out;
}

TEST(XlsxModel, RowsFoldedByTheOutlineAreToldFromRowsHiddenByHand) {
  // As a spreadsheet program saves them: a collapsed group (2..4, summary 5);
  // an expanded group (6..9, summary 10) holding a collapsed inner one (7,
  // summary 8) and a row hidden by hand (9); a hidden row outside any group (11).
  TempDir dir;
  const std::string path = dir.File("outline.xlsx");
  xlsxtest::Parts parts = xlsxtest::MinimalParts();
  // Writes the sheet part by hand so the outline carries the hidden, outlineLevel and collapsed
  // attributes exactly as the comment above describes.
  parts["xl/worksheets/sheet1.xml"] =
      R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="2"/><sheetData>)"
      R"(<row r="1"><c r="A1"><v>1</v></c></row>)"
      R"(<row r="2" outlineLevel="1" hidden="1"/><row r="3" outlineLevel="1" hidden="1"/>)"
      R"(<row r="4" outlineLevel="1" hidden="1"/><row r="5" collapsed="1"/>)"
      R"(<row r="6" outlineLevel="1"/><row r="7" outlineLevel="2" hidden="1"/>)"
      R"(<row r="8" outlineLevel="1" collapsed="1"/><row r="9" outlineLevel="1" hidden="1"/>)"
      R"(<row r="10"/><row r="11" hidden="1"/><row r="12"><c r="A12"><v>12</v></c></row>)"
      R"(</sheetData></worksheet>)";
  xlsxtest::WritePackage(path, parts);
  auto app = MakeXlsxApplication();
  Workbook* book = Reopen(*app, path);
  ASSERT_NE(book, nullptr);
  Worksheet* sheet = book->ActiveSheet();
  // Every hidden row drops out here, whether folded by the outline (2..4, 7) or hidden by hand (9,
  // 11).
  EXPECT_EQ(Blocks(sheet->Rows(1, 12)->VisibleCells().get()), "1:1 5:6 8:8 10:10 12:12");
  // Rows folded by the outline count as present, but rows 9 and 11, hidden outside any collapsed
  // group, do not, so the blocks are 1:8, 10:10 and 12:12.
  EXPECT_EQ(Blocks(sheet->Rows(1, 12)->CellsShownOrFolded().get()), "1:8 10:10 12:12");
  // Only the part of the sheet asked for; a group's summary row may lie below it.
  EXPECT_EQ(Blocks(sheet->Rows(3, 4)->CellsShownOrFolded().get()), "3:4");
  // Row 9 was hidden by hand, so a range of only that row yields no areas and Blocks returns an
  // empty string.
  EXPECT_EQ(Blocks(sheet->Rows(9, 9)->CellsShownOrFolded().get()), "");
}

TEST(XlsxModel, WritesAreRefusedWhole) {
  auto app = MakeXlsxApplication();
  Workbook* book = app->AddWorkbook();
  Worksheet* sheet = book->ActiveSheet();
  HostArray values(1, 1, 1, 2);
  values.Set(1, 1, HostValue::Text(u"fits"));
  // The second value is one character over kMaxCellText, so the whole array write fails and even
  // the valid first cell stays empty.
  values.Set(1, 2, HostValue::Text(std::u16string(host::kMaxCellText + 1, u'x')));
  const HostResult r = sheet->CellRange(1, 1, 1, 2)->SetValue(HostValue::Array(values));
  EXPECT_EQ(r.error, host::kObjectError);
  EXPECT_TRUE(sheet->Cell(1, 1)->Value().IsEmpty()) << "nothing is written";
  // An array smaller than the range: the cells beyond it get #N/A.
  HostArray small(0, 0, 0, 0);
  small.Set(0, 0, HostValue::Number(1));
  ASSERT_TRUE(sheet->CellRange(1, 1, 1, 2)->SetValue(HostValue::Array(small)).ok());
  EXPECT_EQ(sheet->Cell(1, 1)->Value(), HostValue::Number(1));
  EXPECT_EQ(sheet->Cell(1, 2)->Value(), ErrorValue(kErrorNA));
  // An empty text empties the cell; typed input is read as the host reads it.
  ASSERT_TRUE(sheet->Cell(1, 1)->SetValue(HostValue::Text(u"")).ok());
  EXPECT_TRUE(sheet->Cell(1, 1)->Value().IsEmpty());
  // Typed input is parsed as a number: the parentheses make it negative and the comma groups
  // thousands, giving -1234.5.
  ASSERT_TRUE(sheet->Cell(1, 1)->SetFormulaR1C1(u"(1,234.5)").ok());
  EXPECT_EQ(sheet->Cell(1, 1)->Value(), HostValue::Number(-1234.5));
  // R[-1]C from row 1 would point at row 0, which does not exist, so the formula is refused.
  EXPECT_FALSE(sheet->Cell(1, 1)->SetFormulaR1C1(u"=R[-1]C").ok()) << "refers above row 1";
  EXPECT_EQ(sheet->Cell(0, 1), nullptr);
  EXPECT_EQ(sheet->Cell(1, host::kMaxColumns + 1), nullptr);
  EXPECT_EQ(sheet->Cell(1, 1)->Offset(-1, 0), nullptr);
  // Only A1 and B1 hold values (B1 keeps its #N/A), so the used range covers exactly two cells.
  EXPECT_EQ(sheet->UsedRange()->Count(), 2);
}

}  // namespace
}  // namespace tagwell
