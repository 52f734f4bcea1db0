// A new workbook written by the .xlsx host and read back by an independent
// reader (openpyxl) and by the host itself: values and their types, number
// formats, names with their scope, column widths, fonts, panes, selection,
// outline, SUBTOTAL results, comments, tables and document properties.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"
#include "xlsx/xlsx_test_util.h"

namespace tagwell {
namespace {

using xlsxtest::HaveOpenpyxl;
using xlsxtest::RunPython;
using xlsxtest::TempDir;

// Builds the list-like workbook most tests below read.
void BuildSample(HostApplication& app, const std::string& path) {
  // Uses ASSERT macros inside a void helper, so a failure only returns from here; every caller
  // checks HasFatalFailure straight afterwards.
  Workbook* book = app.AddWorkbook();
  ASSERT_NE(book, nullptr);
  Worksheet* sheet = book->ActiveSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->SetName(u"Bob's list").ok());
  HostArray header(1, 1, 1, 4);
  header.Set(1, 1, HostValue::Text(u"Path"));
  header.Set(1, 2, HostValue::Text(u"Size"));
  header.Set(1, 3, HostValue::Text(u"Date"));
  header.Set(1, 4, HostValue::Text(u"Flag"));
  ASSERT_TRUE(sheet->CellRange(1, 1, 1, 4)->SetValue(HostValue::Array(header)).ok());
  ASSERT_TRUE(sheet->Cell(2, 1)->SetValue(HostValue::Text(u"/music/a <&> \"b\".mp3")).ok());
  ASSERT_TRUE(sheet->Cell(2, 2)->SetValue(HostValue::Number(1234.5)).ok());
  ASSERT_TRUE(sheet->Cell(2, 3)->SetValue(HostValue::Date(45000.25)).ok());
  ASSERT_TRUE(sheet->Cell(2, 4)->SetValue(HostValue::Boolean(true)).ok());
  // Leading and trailing spaces, a tab, a control character and literal text shaped like an
  // _xHHHH_ escape must all survive the save exactly as written.
  ASSERT_TRUE(sheet->Cell(3, 1)->SetValue(HostValue::Text(u" spaced\ttext\x01 _x0041_ ")).ok());
  ASSERT_TRUE(sheet->Cell(3, 2)->SetValue(HostValue::Number(-0.125)).ok());
  ASSERT_TRUE(sheet->Cell(3, 4)->SetValue(ErrorValue(kErrorNA)).ok());
  ASSERT_TRUE(sheet->Cell(4, 1)->SetValue(HostValue::Text(u"Ünïcödé ♫ 𝄞")).ok());
  // The lowercase formula is stored in upper case, and SUBTOTAL 9 sums B2:B3: 1234.5 + (-0.125) =
  // 1234.375.
  ASSERT_TRUE(sheet->Cell(4, 2)->SetFormulaR1C1(u"=subtotal(9,r[-2]c:r[-1]c)").ok());
  // The format is set on all of column B, so the header in B1 carries #,##0.00 as well.
  ASSERT_TRUE(sheet->Columns(2, 2)->SetNumberFormat(u"#,##0.00").ok());
  ASSERT_TRUE(sheet->Columns(1, 1)->SetColumnWidth(40).ok());
  ASSERT_TRUE(sheet->Rows(1, 1)->SetFont({.bold = true, .colorIndex = 3}).ok());
  ASSERT_TRUE(sheet->Cell(2, 1)->SetFont({.name = u"Arial", .size = 9.0, .italic = true}).ok());
  ASSERT_TRUE(sheet->Cell(2, 2)->SetInteriorColorIndex(6).ok());
  ASSERT_TRUE(sheet->Rows(2, 3)->Group().ok());
  // Collapsing through summary row 4 hides the grouped rows 2..3 and marks row 4 collapsed.
  ASSERT_TRUE(sheet->Rows(4, 4)->SetShowDetail(false).ok());
  // A sheet-level name: it is stored with that sheet's position as its scope, while Everything,
  // added on the workbook, has no sheet scope.
  ASSERT_NE(sheet->AddName(u"Size", *sheet->Columns(2, 2)), nullptr);
  ASSERT_NE(book->AddName(u"Everything", *sheet->CellRange(1, 1, 4, 4)), nullptr);
  Comment* comment = sheet->Cell(1, 1)->AddComment(u"Title: note");
  ASSERT_NE(comment, nullptr);
  ASSERT_TRUE(comment->SetCharactersFont(1, 6, {.bold = true}).ok());
  ASSERT_TRUE(comment->SetGradientFill(1, 1, RgbColor(255, 255, 225), RgbColor(200, 200, 255)).ok());
  ASSERT_TRUE(book->SetDocumentProperty(u"Title", u"My list").ok());
  ASSERT_TRUE(book->SetDocumentProperty(u"Category", u"tagwell").ok());
  Window* window = app.ActiveWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(sheet->Cell(2, 1)->Select().ok());
  // Freezing with A2 selected freezes the panes above row 2, so the split is one row and no
  // columns.
  ASSERT_TRUE(window->SetFreezePanes(true).ok());
  // The later selection B2:C3 is what the file saves, with B2 as the active cell.
  ASSERT_TRUE(sheet->CellRange(2, 2, 3, 3)->Select().ok());
  Worksheet* second = book->AddSheetAfter(*sheet);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->Cell(1, 1)->SetValue(HostValue::Text(u"Path")).ok());  // shared with the first sheet
  // The second column's header cell B1 is empty, so the table names that column Column2.
  ASSERT_EQ(second->AddTable(*second->CellRange(1, 1, 3, 2)), u"Table1");
  // Activating the first sheet again before saving makes it the sheet that opens active.
  ASSERT_TRUE(sheet->Activate().ok());
  const HostResult saved = book->SaveAs(FromUtf8(path), host::kFileFormatWorkbook);
  ASSERT_TRUE(saved.ok()) << ToUtf8(saved.message);
  EXPECT_TRUE(book->Saved());
}

// Prints one line per fact, in the same order as the expected text, so a single string comparison
// checks them all.
constexpr char kDumpScript[] = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
print("sheets", [s.title for s in wb.worksheets], "active", wb.active.title)
for row in ws.iter_rows(min_row=1, max_row=4, max_col=4):
    for c in row:
        if c.value is not None:
            print(c.coordinate, type(c.value).__name__, repr(c.value), c.number_format)
print("B4 data_type", ws["B4"].data_type)
print("font A1", ws["A1"].font.b, ws["A1"].font.color.indexed if ws["A1"].font.color else None)
print("font A2", ws["A2"].font.name, ws["A2"].font.sz, ws["A2"].font.i)
print("fill B2", ws["B2"].fill.fill_type, ws["B2"].fill.fgColor.indexed)
print("width A", round(ws.column_dimensions["A"].width, 2))
print("outline", [(r, ws.row_dimensions[r].outlineLevel, bool(ws.row_dimensions[r].hidden)) for r in (2, 3, 4)])
print("collapsed 4", ws.row_dimensions[4].collapsed)
print("freeze", ws.freeze_panes)
sel = ws.sheet_view.selection[0]
print("selection", sel.activeCell, sel.sqref)
# Names with their scope (the sheet's position, None for the workbook), in
# either of openpyxl's layouts.
dnl = wb.defined_names
if hasattr(dnl, "definedName"):
    names = [(d.name, d.localSheetId, d.attr_text) for d in dnl.definedName]
else:
    names = [(n, None, d.attr_text) for n, d in dnl.items()]
    names += [(n, i, d.attr_text) for i, s in enumerate(wb.worksheets) for n, d in s.defined_names.items()]
for n in sorted(names, key=str):
    print("name", *n)
c = ws["A1"].comment
print("comment", repr(c.text) if c else None)
ws2 = wb.worksheets[1]
for t in ws2.tables.values():
    print("table", t.displayName, t.ref, [col.name for col in t.tableColumns])
print("props", wb.properties.title, wb.properties.category)
)PY";

TEST(XlsxNewWorkbook, IndependentReaderSeesWhatWasWritten) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  TempDir dir;
  const std::string path = dir.File("list.xlsx");
  auto app = MakeXlsxApplication({.userName = u"Tester"});
  BuildSample(*app, path);
  // A fatal failure inside BuildSample only left the helper, so the test must stop here instead of
  // reading a file that may not exist.
  if (HasFatalFailure()) return;
  int status = 0;
  // The script's exit status is checked separately, and its output is shown on failure to explain
  // a crash in the reader.
  const std::string dump = RunPython(kDumpScript, path, &status);
  ASSERT_EQ(status, 0) << dump;
  // The control character in A3 stays escaped as _x0001_ in this reader, while the literal _x0041_
  // text comes back unchanged.
  const std::string expected =
      "sheets [\"Bob's list\", 'Sheet2'] active Bob's list\n"
      "A1 str 'Path' General\n"
      "B1 str 'Size' #,##0.00\n"
      "C1 str 'Date' General\n"
      "D1 str 'Flag' General\n"
      "A2 str '/music/a <&> \"b\".mp3' General\n"
      "B2 float 1234.5 #,##0.00\n"
      "C2 datetime datetime.datetime(2023, 3, 15, 6, 0) m/d/yy h:mm\n"
      "D2 bool True General\n"
      // openpyxl leaves the _xHHHH_ escape of a control character as it is.
      "A3 str ' spaced\\ttext_x0001_ _x0041_ ' General\n"
      "B3 float -0.125 #,##0.00\n"
      "D3 str '#N/A' General\n"
      "A4 str 'Ünïcödé ♫ 𝄞' General\n"
      "B4 str '=SUBTOTAL(9,B2:B3)' #,##0.00\n"
      "B4 data_type f\n"
      "font A1 True 10\n"
      "font A2 Arial 9.0 True\n"
      "fill B2 solid 13\n"
      "width A 40.71\n"
      "outline [(2, 1, True), (3, 1, True), (4, 0, False)]\n"
      "collapsed 4 True\n"
      "freeze A2\n"
      "selection B2 B2:C3\n"
      "name Everything None 'Bob''s list'!$A$1:$D$4\n"
      "name Size 0 'Bob''s list'!$B:$B\n"
      "comment 'Title: note'\n"
      "table Table1 A1:B3 ['Path', 'Column2']\n"
      "props My list tagwell\n";
  EXPECT_EQ(dump, expected);
}

TEST(XlsxNewWorkbook, HostReadsBackItsOwnFile) {
  TempDir dir;
  const std::string path = dir.File("list.xlsx");
  {
    auto app = MakeXlsxApplication({.userName = u"Tester"});
    BuildSample(*app, path);
    // The first application is released at the end of this block, so the file is reopened by a
    // fresh host.
    if (HasFatalFailure()) return;
  }
  auto app = MakeXlsxApplication();
  HostResult failure;
  Workbook* book = app->OpenWorkbook(FromUtf8(path), &failure);
  ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
  EXPECT_EQ(book->Name(), u"list.xlsx");
  EXPECT_TRUE(book->Saved());
  ASSERT_EQ(book->SheetCount(), 2);
  Worksheet* sheet = book->ActiveSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Name(), u"Bob's list");
  EXPECT_EQ(sheet->Cell(2, 1)->Value(), HostValue::Text(u"/music/a <&> \"b\".mp3"));
  // The host itself undoes the control-character escape and keeps the literal _x0041_ text, so the
  // value matches what was written.
  EXPECT_EQ(sheet->Cell(3, 1)->Value(), HostValue::Text(u" spaced\ttext\x01 _x0041_ "));
  EXPECT_EQ(sheet->Cell(4, 1)->Value(), HostValue::Text(u"Ünïcödé ♫ 𝄞"));
  EXPECT_EQ(sheet->Cell(2, 3)->Value(), HostValue::Date(45000.25));
  // Value reports the date type, while Value2 gives the same serial as a plain number.
  EXPECT_EQ(sheet->Cell(2, 3)->Value2(), HostValue::Number(45000.25));
  EXPECT_EQ(sheet->Cell(2, 4)->Value(), HostValue::Boolean(true));
  EXPECT_EQ(sheet->Cell(3, 4)->Value(), ErrorValue(kErrorNA));
  // The subtotal's cached value was stored: readers that do not recalculate see the sum.
  EXPECT_EQ(sheet->Cell(4, 2)->Value(), HostValue::Number(1234.375));
  EXPECT_EQ(sheet->Cell(4, 2)->FormulaR1C1(), u"=SUBTOTAL(9,R[-2]C:R[-1]C)");
  EXPECT_EQ(sheet->Cell(2, 2)->NumberFormat(), u"#,##0.00");
  EXPECT_DOUBLE_EQ(sheet->Cell(1, 1)->ColumnWidth(), 40);
  EXPECT_EQ(sheet->Cell(1, 2)->Font().bold, true);
  EXPECT_EQ(sheet->Cell(1, 2)->Font().colorIndex, 3);
  EXPECT_EQ(sheet->Cell(2, 2)->InteriorColorIndex(), 6);
  EXPECT_EQ(sheet->Cell(3, 2)->InteriorColorIndex(), host::kNone);
  const HostValue block = sheet->CellRange(1, 1, 2, 2)->Value();
  ASSERT_TRUE(block.IsArray());
  EXPECT_EQ(block.AsArray().At(2, 2), HostValue::Number(1234.5));
  // Rows hidden by the collapsed outline drop out of the visible cells.
  auto visible = sheet->CellRange(1, 1, 5, 1)->VisibleCells();
  ASSERT_NE(visible, nullptr);
  ASSERT_EQ(visible->AreaCount(), 2);
  // Rows 2..3 are folded under summary row 4, so A1:A5 splits into row 1 alone and a second area
  // starting at row 4.
  EXPECT_EQ(visible->Area(1)->RowCount(), 1);
  EXPECT_EQ(visible->Area(2)->Row(), 4);
  // Names: sorted, the sheet-level one with its prefix and scope.
  ASSERT_EQ(book->NameCount(), 2);
  // Names come sorted, and the sheet-level one carries its quoted sheet prefix, so it sorts before
  // Everything.
  EXPECT_EQ(book->NameAt(1)->Name(), u"'Bob''s list'!Size");
  EXPECT_EQ(book->NameAt(1)->Scope(), sheet);
  // The name covers column B, so its R1C1 reference is the whole column C2.
  EXPECT_EQ(book->NameAt(1)->RefersToR1C1(), u"='Bob''s list'!C2");
  EXPECT_EQ(book->NameAt(2)->Name(), u"Everything");
  EXPECT_EQ(book->NameAt(2)->RefersToR1C1(), u"='Bob''s list'!R1C1:R4C4");
  // FindName also finds the sheet-level name by its bare name.
  ASSERT_NE(book->FindName(u"Size"), nullptr);
  EXPECT_EQ(book->FindName(u"Size")->RefersToRange()->Column(), 2);
  EXPECT_EQ(sheet->NameCount(), 1);
  // Window: frozen panes and the saved selection are the selection a command sees.
  Window* window = app->ActiveWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->FreezePanes());
  EXPECT_EQ(window->SplitRow(), 1);
  EXPECT_EQ(window->SplitColumn(), 0);
  // The selection a command sees is B2:C3 as saved, four cells starting at row 2, column 2.
  auto selection = app->Selection();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->Row(), 2);
  EXPECT_EQ(selection->Column(), 2);
  EXPECT_EQ(selection->Count(), 4);
  auto active = app->ActiveCell();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->Row(), 2);
  Comment* comment = sheet->Cell(1, 1)->GetComment();
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Text(), u"Title: note");
  EXPECT_EQ(book->DocumentProperty(u"Title"), u"My list");
  EXPECT_EQ(book->DocumentProperty(u"Category"), u"tagwell");
  EXPECT_EQ(book->Sheet(2)->Cell(1, 1)->Value(), HostValue::Text(u"Path"));
}

// LibreOffice Calc converts our file to CSV with the values we wrote (skipped
// where LibreOffice is not installed: it is not part of the Debian set-up).
TEST(XlsxNewWorkbook, LibreOfficeReadsTheValues) {
  const char* office = nullptr;
  // Every candidate is tried without breaking out, so the last executable path in the list is
  // used.
  for (const char* candidate : {"/usr/bin/libreoffice", "/usr/bin/soffice", "/usr/local/bin/soffice"}) {
    if (access(candidate, X_OK) == 0) office = candidate;
  }
  if (office == nullptr) GTEST_SKIP() << "LibreOffice is not installed";
  TempDir dir;
  const std::string path = dir.File("list.xlsx");
  auto app = MakeXlsxApplication({.userName = u"Tester"});
  BuildSample(*app, path);
  if (HasFatalFailure()) return;
  // Runs the converter headless with its own profile under the temporary directory and writes
  // list.csv next to the input, with all output discarded.
  const std::string command = std::string(office) + " --headless -env:UserInstallation=file://" + dir.Path() +
                              "/profile --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 --outdir " +
                              dir.Path() + " " + path + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string csv = xlsxtest::ReadFile(dir.File("list.csv"));
  // The first line of the CSV is the header row.
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "Path,Size,Date,Flag");
  // A CSV field holding quotes is itself quoted and its inner quotes doubled.
  EXPECT_NE(csv.find("\"/music/a <&> \"\"b\"\".mp3\""), std::string::npos) << csv;
  // Column B's #,##0.00 format shows 1234.5 as 1,234.50 in the converted text.
  EXPECT_NE(csv.find("1,234.50"), std::string::npos) << csv;
  EXPECT_NE(csv.find("TRUE"), std::string::npos) << csv;
  EXPECT_NE(csv.find("Ünïcödé ♫ 𝄞"), std::string::npos) << csv;
}

}  // namespace
}  // namespace tagwell
