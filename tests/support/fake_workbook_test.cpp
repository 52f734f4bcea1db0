// Tests of the in-memory workbook host that command tests stand on: values in
// ranges, names and their references, sheet renaming, visible cells and outline,
// borders, windows and the workbook collection.

#include "common/fake_workbook.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text.h"

namespace tagwell {
namespace {

// app is declared before book and sheet, so it is built first. The references can then bind to its
// first workbook and that workbook's first sheet.
class FakeWorkbookTest : public ::testing::Test {
 protected:
  FakeWorkbookTest() : book(*app.AddWorkbook()), sheet(*book.Sheet(1)) {}

  // Reads one cell's Value, which keeps dates as dates, unlike Value2.
  HostValue CellValue(int32_t row, int32_t column) { return sheet.Cell(row, column)->Value(); }

  FakeApplication app;
  FakeWorkbook& book;
  FakeWorksheet& sheet;
};

TEST_F(FakeWorkbookTest, NewWorkbookHasOneActiveWorksheet) {
  EXPECT_EQ(app.WorkbookCount(), 1);
  EXPECT_EQ(app.ActiveWorkbook(), &book);
  EXPECT_EQ(app.ActiveSheet(), &sheet);
  EXPECT_EQ(book.SheetCount(), 1);
  EXPECT_EQ(sheet.Name(), u"Sheet1");
  EXPECT_EQ(sheet.Type(), host::kWorksheetType);
  // A new workbook starts saved and has an empty path until SaveAs.
  EXPECT_TRUE(book.Saved());
  EXPECT_EQ(book.Path(), u"");
  ASSERT_NE(app.ActiveCell(), nullptr);
  EXPECT_EQ(app.ActiveCell()->Row(), 1);
}

TEST_F(FakeWorkbookTest, TwoDimensionalValuesGoInByPosition) {
  // A 2 x 3 array with bounds 0..1 and 5..7 fills B2:D3 from its lower bounds.
  HostArray row(0, 1, 5, 7);
  // The array has row bounds 0 to 1 and column bounds 5 to 7. Element (0, 5) lands in B2 and (1,
  // 7) in D3, while (1, 6) is left unset.
  row.Set(0, 5, HostValue::Text(u"a"));
  row.Set(0, 6, HostValue::Number(2));
  row.Set(0, 7, HostValue::Boolean(true));
  row.Set(1, 5, HostValue::Date(36526));
  row.Set(1, 7, ErrorValue(kErrorNum));
  ASSERT_TRUE(sheet.CellRange(2, 2, 3, 4)->SetValue(HostValue::Array(row)).ok());
  // Any write clears the saved flag.
  EXPECT_FALSE(book.Saved());

  EXPECT_EQ(CellValue(2, 2), HostValue::Text(u"a"));
  EXPECT_EQ(CellValue(2, 3), HostValue::Number(2));
  EXPECT_EQ(CellValue(2, 4), HostValue::Boolean(true));
  EXPECT_EQ(CellValue(3, 2), HostValue::Date(36526));
  // The unset array element (1, 6) leaves C3 empty.
  EXPECT_TRUE(CellValue(3, 3).IsEmpty());
  EXPECT_EQ(CellValue(3, 4), ErrorValue(kErrorNum));

  // Reading a block gives an array with bounds from 1; Value2 gives dates as numbers.
  const HostValue block = sheet.CellRange(2, 2, 3, 4)->Value();
  ASSERT_TRUE(block.IsArray());
  EXPECT_EQ(block.AsArray().RowLower(), 1);
  EXPECT_EQ(block.AsArray().RowUpper(), 2);
  EXPECT_EQ(block.AsArray().ColumnUpper(), 3);
  // The block's bounds start at 1, so At(2, 1) is the second row and first column: B3.
  EXPECT_EQ(block.AsArray().At(2, 1), HostValue::Date(36526));
  // Value2 reports the same date as its plain day number.
  EXPECT_EQ(sheet.CellRange(2, 2, 3, 4)->Value2().AsArray().At(2, 1), HostValue::Number(36526));

  // A range larger than the array gets #N/A beyond it; a scalar fills every cell.
  HostArray small(1, 1, 1, 1);
  small.Set(1, 1, HostValue::Number(7));
  ASSERT_TRUE(sheet.CellRange(5, 1, 5, 2)->SetValue2(HostValue::Array(small)).ok());
  EXPECT_EQ(CellValue(5, 1), HostValue::Number(7));
  // The 1-by-1 array covers only A5, so B5, beyond it, receives #N/A.
  EXPECT_EQ(CellValue(5, 2), ErrorValue(kErrorNA));
  ASSERT_TRUE(sheet.CellRange(6, 1, 7, 2)->SetValue(HostValue::Text(u"x")).ok());
  EXPECT_EQ(CellValue(7, 2), HostValue::Text(u"x"));

  // SetValue2 stores a date as its day number; an empty text empties a cell.
  ASSERT_TRUE(sheet.Cell(8, 1)->SetValue2(HostValue::Date(40000.25)).ok());
  EXPECT_EQ(CellValue(8, 1), HostValue::Number(40000.25));
  ASSERT_TRUE(sheet.Cell(2, 2)->SetValue(HostValue::Text(u"")).ok());
  // Writing empty text removes the value, so the cell reads as empty.
  EXPECT_TRUE(CellValue(2, 2).IsEmpty());

  // B2 is now empty, but C2 and D2 still hold values. Rows 2 to 8 and columns A to D give Row 2,
  // Column 1, 7 rows and 4 columns.
  const auto used = sheet.UsedRange();
  EXPECT_EQ(used->Row(), 2);
  EXPECT_EQ(used->Column(), 1);
  EXPECT_EQ(used->RowCount(), 7);
  EXPECT_EQ(used->ColumnCount(), 4);
}

TEST_F(FakeWorkbookTest, OverlongTextRefusesTheWholeWrite) {
  HostArray row(1, 1, 1, 2);
  row.Set(1, 1, HostValue::Text(u"short"));
  row.Set(1, 2, HostValue::Text(std::u16string(host::kMaxCellText + 1, u'x')));
  const HostResult result = sheet.CellRange(1, 1, 1, 2)->SetValue2(HostValue::Array(row));
  EXPECT_EQ(result.error, host::kObjectError);
  // The too-long second cell fails the call, and the first cell of the same write stays empty.
  EXPECT_TRUE(CellValue(1, 1).IsEmpty());  // nothing of the row was written

  const std::u16string limit(host::kMaxCellText, u'y');
  // Exactly kMaxCellText characters are accepted.
  EXPECT_TRUE(sheet.Cell(1, 2)->SetValue2(HostValue::Text(limit)).ok());
  EXPECT_EQ(CellValue(1, 2).AsText().size(), limit.size());
}

TEST_F(FakeWorkbookTest, FormulasAreKeptAndConstantsParsed) {
  const auto cell = sheet.Cell(4, 3);
  ASSERT_TRUE(cell->SetFormulaR1C1(u"=subtotal(9,r[-2]c:r[-1]c)").ok());
  // A formula is kept as typed, lower case included.
  EXPECT_EQ(cell->FormulaR1C1(), u"=subtotal(9,r[-2]c:r[-1]c)");
  ASSERT_TRUE(cell->SetFormulaR1C1(u"1e3").ok());
  // A constant is not a formula, so the FormulaR1C1 text is empty and the value is the parsed
  // number.
  EXPECT_EQ(cell->FormulaR1C1(), u"");
  EXPECT_EQ(cell->Value(), HostValue::Number(1000));
}

TEST_F(FakeWorkbookTest, SheetLevelNamesCarryTheSheetPrefix) {
  ASSERT_TRUE(sheet.SetName(u"Sheet 1").ok());
  // The corners are given in reverse order (3,2 then 1,1), yet the reference reads R1C1:R3C2,
  // top-left first.
  WorkbookName* header = sheet.AddName(u"kzr_Header", *sheet.CellRange(3, 2, 1, 1));
  WorkbookName* column = sheet.AddName(u"kzr_FileNameFull", *sheet.Columns(5, 5));
  WorkbookName* global = book.AddName(u"kzr_FileSize", *sheet.Cell(2, 2));
  ASSERT_NE(header, nullptr);
  ASSERT_NE(column, nullptr);
  ASSERT_NE(global, nullptr);

  // The sheet name holds a blank, so it is quoted in the prefix.
  EXPECT_EQ(header->Name(), u"'Sheet 1'!kzr_Header");
  EXPECT_EQ(header->RefersToR1C1(), u"='Sheet 1'!R1C1:R3C2");
  EXPECT_EQ(column->RefersToR1C1(), u"='Sheet 1'!C5");
  EXPECT_EQ(global->Name(), u"kzr_FileSize");
  // A workbook-level name has no scope and no prefix.
  EXPECT_EQ(global->Scope(), nullptr);
  EXPECT_EQ(header->Scope(), &sheet);
  EXPECT_EQ(column->RefersToRange()->Column(), 5);

  // Renaming the sheet changes prefixes and references; an apostrophe is doubled.
  ASSERT_TRUE(sheet.SetName(u"Bob's list").ok());
  EXPECT_EQ(header->Name(), u"'Bob''s list'!kzr_Header");
  EXPECT_EQ(header->RefersToR1C1(), u"='Bob''s list'!R1C1:R3C2");

  // The sheet lists only its own names, sorted; the workbook lists all of them.
  ASSERT_EQ(sheet.NameCount(), 2);
  // Sorted by name, kzr_FileNameFull comes before kzr_Header. Indexes start at 1, and an index
  // past the end gives nullptr.
  EXPECT_EQ(sheet.NameAt(1), column);
  EXPECT_EQ(sheet.NameAt(2), header);
  EXPECT_EQ(sheet.NameAt(3), nullptr);
  EXPECT_EQ(book.NameCount(), 3);

  // Redefining a name replaces its reference.
  EXPECT_EQ(sheet.AddName(u"KZR_HEADER", *sheet.Cell(9, 9)), header);
  // The lookup ignores case, so KZR_HEADER redefines the existing name object instead of adding
  // another.
  EXPECT_EQ(header->RefersToR1C1(), u"='Bob''s list'!R9C9");
  EXPECT_EQ(book.NameCount(), 3);

  // Names the host refuses.
  EXPECT_EQ(sheet.AddName(u"A1", *sheet.Cell(1, 1)), nullptr);
  // "A1" is refused alongside a name with a blank.
  EXPECT_EQ(sheet.AddName(u"two words", *sheet.Cell(1, 1)), nullptr);
}

TEST_F(FakeWorkbookTest, FindNameResolvesAsAFormulaOnTheActiveSheet) {
  FakeWorksheet& other = *book.AddSheet(u"Other");
  WorkbookName* global = book.AddName(u"kzr_FileNameFull", *sheet.Columns(1, 1));
  WorkbookName* local = sheet.AddName(u"kzr_FileNameFull", *sheet.Columns(4, 4));
  WorkbookName* elsewhere = other.AddName(u"kzr_FileDuration", *other.Columns(6, 6));

  ASSERT_EQ(app.ActiveSheet(), &sheet);
  // An unqualified lookup ignores case and finds the active sheet's own name before the
  // workbook-level one.
  EXPECT_EQ(book.FindName(u"kzr_filenamefull"), local);
  // A sheet prefix reaches that sheet's name even when the sheet is inactive.
  EXPECT_EQ(book.FindName(u"Other!kzr_FileDuration"), elsewhere);
  EXPECT_EQ(book.FindName(u"kzr_FileDuration"), nullptr);  // another sheet's own name
  ASSERT_TRUE(other.Activate().ok());
  // Other has no kzr_FileNameFull of its own, so the workbook-level name is found once Other is
  // active.
  EXPECT_EQ(book.FindName(u"kzr_FileNameFull"), global);
  EXPECT_EQ(book.FindName(u"kzr_FileDuration"), elsewhere);
}

TEST_F(FakeWorkbookTest, BrokenNamesCanBeEnumeratedAndDeleted) {
  book.AddName(u"kept", *sheet.Cell(1, 1));
  sheet.AddRawName(u"broken", u"=Sheet1!#REF!");
  book.AddRawName(u"lost", u"=#ref!");
  // Raw names take their reference text as given, so broken references can be made.
  ASSERT_EQ(book.NameCount(), 3);
  // Delete from the last to the first every name whose reference ends in #REF!.
  for (int32_t i = book.NameCount(); i >= 1; --i) {
    // Going from the last index down keeps the lower indexes valid while names are deleted.
    WorkbookName* name = book.NameAt(i);
    const std::u16string ref = name->RefersToR1C1();
    // EqualsNoCase also catches the lower-case "=#ref!".
    if (ref.size() >= 5 && EqualsNoCase(std::u16string_view(ref).substr(ref.size() - 5), u"#REF!")) {
      // A broken reference has no range to return.
      EXPECT_EQ(name->RefersToRange(), nullptr);
      EXPECT_TRUE(name->Delete().ok());
    }
  }
  ASSERT_EQ(book.NameCount(), 1);
  EXPECT_EQ(book.NameAt(1)->Name(), u"kept");
  // Deleting the sheet-level broken name also removes it from the sheet's own list.
  EXPECT_EQ(sheet.NameCount(), 0);
}

TEST_F(FakeWorkbookTest, RenameFollowsTheHostRules) {
  book.AddSheet(u"Taken");
  const std::u16string refused[] = {
      u"",           std::u16string(32, u'n'), u"a[b", u"a]b", u"a:b", u"a*b", u"a?b", u"a/b", u"a\\b",
      u"'leading",   u"TAKEN",
  };
  // Each refused name must leave a message and the old sheet name in place.
  for (const auto& name : refused) {
    const HostResult result = sheet.SetName(name);
    EXPECT_EQ(result.error, host::kObjectError) << ToUtf8(name);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(sheet.Name(), u"Sheet1");
  }
  // 31 characters are accepted where 32 were refused.
  EXPECT_TRUE(sheet.SetName(std::u16string(31, u'n')).ok());
  EXPECT_TRUE(sheet.SetName(u"rock_1502d003").ok());
  // The sheet may take its own name in a different case; only another sheet's name counts as
  // taken.
  EXPECT_TRUE(sheet.SetName(u"ROCK_1502D003").ok());  // its own name in another case
  EXPECT_EQ(sheet.Name(), u"ROCK_1502D003");
}

TEST_F(FakeWorkbookTest, VisibleCellsIntersectionAndAreas) {
  sheet.CellRange(1, 1, 10, 3)->SetValue(HostValue::Number(1));
  sheet.SetRowHidden(4, true);
  sheet.SetRowHidden(5, true);

  // Rows 2..6 of column B and the single cell A12, selected together.
  const auto selection = sheet.MultiRange({{2, 2, 6, 2}, {12, 1, 12, 1}});
  ASSERT_EQ(selection->AreaCount(), 2);
  // B2 to B6 is 5 cells, plus A12, for 6 in all.
  EXPECT_EQ(selection->Count(), 6);
  const auto visible = selection->VisibleCells();
  ASSERT_NE(visible, nullptr);
  // Hidden rows 4 and 5 split column B into B2:B3 and B6. With A12 that makes three areas.
  ASSERT_EQ(visible->AreaCount(), 3);
  EXPECT_EQ(visible->Area(1)->Row(), 2);
  EXPECT_EQ(visible->Area(1)->RowCount(), 2);
  EXPECT_EQ(visible->Area(2)->Row(), 6);
  EXPECT_EQ(visible->Area(3)->Row(), 12);

  const auto used = visible->Intersect(*sheet.UsedRange());
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(used->AreaCount(), 2);  // row 12 lies outside the used range
  EXPECT_EQ(sheet.Cell(20, 20)->Intersect(*sheet.UsedRange()), nullptr);

  const auto hiddenOnly = sheet.CellRange(4, 1, 5, 3)->VisibleCells();
  // A range with only hidden rows has no visible cells and gives nullptr.
  EXPECT_EQ(hiddenOnly, nullptr);

  EXPECT_EQ(sheet.Cell(1, 1)->Offset(-1, 0), nullptr);
  // From row 3, column 2, an offset of (2, -1) gives row 5, column 1.
  EXPECT_EQ(sheet.Cell(3, 2)->Offset(2, -1)->Row(), 5);
  // Rows start at 1, so row 0 gives no cell.
  EXPECT_EQ(sheet.Cell(0, 1), nullptr);
  EXPECT_EQ(sheet.Cell(1, host::kMaxColumns + 1), nullptr);
}

TEST_F(FakeWorkbookTest, GroupedRowsCollapseUnderTheirSummaryRow) {
  ASSERT_TRUE(sheet.Rows(4, 6)->Group().ok());
  ASSERT_TRUE(sheet.Rows(4, 9)->Group().ok());
  // Row 5 lies in both groups, so it is level 3. Row 8 lies only in the outer group (level 2), and
  // row 10 in neither (level 1).
  EXPECT_EQ(sheet.OutlineLevel(5), 3);
  EXPECT_EQ(sheet.OutlineLevel(8), 2);
  EXPECT_EQ(sheet.OutlineLevel(10), 1);

  // The summary row sits directly below its detail rows, so row 7 collapses rows 4 to 6.
  ASSERT_TRUE(sheet.Rows(7, 7)->SetShowDetail(false).ok());  // summary of rows 4..6
  EXPECT_TRUE(sheet.RowHidden(4));
  EXPECT_TRUE(sheet.RowHidden(6));
  EXPECT_FALSE(sheet.RowHidden(7));
  EXPECT_TRUE(sheet.Collapsed(7));
  EXPECT_FALSE(sheet.Rows(1, 1)->SetShowDetail(false).ok()) << "row 1 is no summary row";

  ASSERT_TRUE(sheet.Rows(7, 7)->SetShowDetail(true).ok());
  EXPECT_FALSE(sheet.RowHidden(5));
}

TEST_F(FakeWorkbookTest, BorderStylesReadAsNullWhenCellsDiffer) {
  const auto block = sheet.CellRange(1, 1, 2, 2);
  // An untouched block reads kNone on every side.
  EXPECT_EQ(block->BorderLineStyle(host::kBorderLeft), host::kNone);
  ASSERT_TRUE(sheet.Cell(1, 1)->SetBorderWeight(host::kBorderLeft, host::kBorderWeightHairline).ok());
  // Once one cell's left border differs, the block's style reads as nullopt.
  EXPECT_EQ(block->BorderLineStyle(host::kBorderLeft), std::nullopt);
  ASSERT_TRUE(block->SetAllBordersWeight(host::kBorderWeightHairline).ok());
  // A hairline weight shows as the continuous line style on all four sides.
  for (int32_t side : {host::kBorderLeft, host::kBorderTop, host::kBorderRight, host::kBorderBottom}) {
    EXPECT_EQ(block->BorderLineStyle(side), host::kLineStyleContinuous);
  }
  ASSERT_TRUE(block->SetBorderLineStyle(host::kBorderTop, host::kNone).ok());
  EXPECT_EQ(block->BorderLineStyle(host::kBorderTop), host::kNone);
  EXPECT_FALSE(block->SetBorderWeight(7, 1).ok());
}

TEST_F(FakeWorkbookTest, FormatsOfCellsAndWholeColumns) {
  ASSERT_TRUE(sheet.Cell(3, 5)->SetValue(HostValue::Number(1)).ok());
  ASSERT_TRUE(sheet.Columns(5, 5)->SetNumberFormat(u"#,##0").ok());
  ASSERT_TRUE(sheet.Columns(5, 5)->SetColumnWidth(13).ok());
  EXPECT_EQ(sheet.Cell(3, 5)->NumberFormat(), u"#,##0");
  // A whole-column format applies to any row of that column, even one far below the used range.
  EXPECT_EQ(sheet.Cell(900000, 5)->NumberFormat(), u"#,##0");
  // An unformatted column reads as General.
  EXPECT_EQ(sheet.Cell(3, 6)->NumberFormat(), u"General");
  EXPECT_EQ(sheet.Cell(1, 5)->ColumnWidth(), 13);

  ASSERT_TRUE(book.SetNormalStyleFont({.name = u"Arial", .size = 8.0}).ok());
  // Only bold and colorIndex are set, so name and size still come from the Normal style set on the
  // line before.
  ASSERT_TRUE(sheet.CellRange(3, 1, 3, 2)->SetFont({.bold = true, .colorIndex = 2}).ok());
  const HostFont font = sheet.Cell(3, 2)->Font();
  EXPECT_EQ(font.name, u"Arial");
  EXPECT_EQ(font.size, 8.0);
  EXPECT_EQ(font.bold, true);
  EXPECT_EQ(font.colorIndex, 2);
  // Row 4 lies outside the formatted range and keeps the default.
  EXPECT_EQ(sheet.Cell(4, 2)->Font().bold, false);

  // Per-cell formats over whole columns are beyond the fake and refused.
  EXPECT_FALSE(sheet.Columns(1, 2)->SetInteriorColorIndex(15).ok());
}

TEST_F(FakeWorkbookTest, CommentsRecordTheirBox) {
  const auto cell = sheet.Cell(3, 4);
  EXPECT_EQ(cell->GetComment(), nullptr);
  Comment* comment = cell->AddComment(u"TIT2 Title\n\nThe title");
  ASSERT_NE(comment, nullptr);
  // A cell holds one comment, so a second AddComment gives nullptr.
  EXPECT_EQ(cell->AddComment(u"again"), nullptr);
  EXPECT_EQ(sheet.Cell(3, 4)->GetComment(), comment);
  // A new comment starts hidden.
  EXPECT_FALSE(comment->Visible());
  ASSERT_TRUE(comment->SetSize(108, 60).ok());
  ASSERT_TRUE(comment->SetGradientFill(1, 1, RgbColor(230, 240, 250), RgbColor(255, 255, 255)).ok());
  ASSERT_TRUE(comment->SetCharactersFont(1, 4, {.bold = true}).ok());
  // The cast reaches the fields that the fake records for the calls above.
  auto* fake = static_cast<FakeComment*>(comment);
  ASSERT_TRUE(fake->gradient.has_value());
  EXPECT_EQ(fake->gradient->color2, 0xFFFFFF);
  ASSERT_EQ(fake->runs.size(), 1u);
  // Characters 1 to 4 with bold give one run of length 4.
  EXPECT_EQ(fake->runs[0].length, 4);
  EXPECT_EQ(comment->Width(), 108);
}

TEST_F(FakeWorkbookTest, WindowsKeepAViewPerSheet) {
  FakeWindow& first = *book.WindowAt(1);
  ASSERT_TRUE(sheet.Cell(4, 1)->Select().ok());
  ASSERT_TRUE(first.SetFreezePanes(true).ok());
  // Freezing at the active cell A4 splits above it, at row 3, with no column split.
  EXPECT_EQ(first.SplitRow(), 3);  // frozen above the active cell A4
  EXPECT_EQ(first.SplitColumn(), 0);
  ASSERT_TRUE(first.SetZoom(125).ok());

  FakeWorksheet& second = *book.AddSheet(u"Second");
  // Select fails on a sheet that the window is not showing.
  EXPECT_FALSE(second.Cell(1, 1)->Select().ok()) << "the window shows another sheet";
  ASSERT_TRUE(second.Activate().ok());
  // Each sheet keeps its own view, so Second shows the default zoom and no freeze.
  EXPECT_EQ(first.Zoom(), 100);
  EXPECT_FALSE(first.FreezePanes());

  FakeWindow& other = *book.NewWindow();
  EXPECT_EQ(app.ActiveWindow(), &other);
  EXPECT_EQ(app.WindowCount(), 2);
  // A new window becomes active and shows the sheet that was active.
  EXPECT_EQ(other.ActiveSheet(), &second);
  ASSERT_TRUE(sheet.Activate().ok());  // in the active window only
  EXPECT_EQ(other.ActiveSheet(), &sheet);
  // Activation changed only the active window, so the first window still shows Second.
  EXPECT_EQ(first.ActiveSheet(), &second);

  // The visible rows follow the scroll position.
  ASSERT_TRUE(other.SetScrollRow(20).ok());
  EXPECT_EQ(other.VisibleRange()->Row(), 20);
  // The visible range starts at the scroll row and spans visibleRows rows.
  EXPECT_EQ(other.VisibleRange()->RowCount(), other.visibleRows);

  // A maximised window cannot be sized.
  ASSERT_TRUE(other.SetWindowState(host::kWindowStateMaximized).ok());
  EXPECT_FALSE(other.SetHeight(100).ok());
  ASSERT_TRUE(other.SetWindowState(host::kWindowStateNormal).ok());
  // Back in normal state, the window can be resized again.
  EXPECT_TRUE(other.SetHeight(other.Height() / 2).ok());
}

TEST_F(FakeWorkbookTest, WorkbookCollectionTemplatesAndClose) {
  EXPECT_FALSE(book.SetDocumentProperty(u"NoSuchProperty", u"x").ok());
  ASSERT_TRUE(book.SetDocumentProperty(u"Category", u"mp3 list").ok());
  // Property names are matched without regard to case.
  EXPECT_EQ(book.DocumentProperty(u"category"), u"mp3 list");

  HostResult failure;
  // A template that was never registered gives nullptr and fills failure.
  EXPECT_EQ(app.AddWorkbookFromTemplate(u"/tmp/missing.xlt", &failure), nullptr);
  EXPECT_FALSE(failure.ok());

  // AddFile registers a builder that runs when this path is opened as a template.
  app.AddFile(u"/tmp/list.xlt", [](FakeWorkbook& made) {
    made.AddSheet(u"Intro");
    made.AddSheet(u"List")->Activate();
  });
  FakeWorkbook* fromTemplate = app.AddWorkbookFromTemplate(u"/tmp/list.xlt");
  ASSERT_NE(fromTemplate, nullptr);
  // A workbook made from a template is named after the file's stem plus a counter.
  EXPECT_EQ(fromTemplate->Name(), u"list1");
  // The sheet that the builder activated becomes the active sheet.
  EXPECT_EQ(app.ActiveSheet()->Name(), u"List");
  EXPECT_EQ(app.WorkbookCount(), 2);

  ASSERT_TRUE(fromTemplate->SaveAs(u"/tmp/FreeDB 1502d003 .xlt", host::kFileFormatTemplate).ok());
  EXPECT_EQ(fromTemplate->Name(), u"FreeDB 1502d003 .xlt");
  // SaveAs splits the path into the folder and the name, and keeps the name's inner blanks and
  // dots.
  EXPECT_EQ(fromTemplate->Path(), u"/tmp");
  ASSERT_EQ(app.savedAs.size(), 1u);
  EXPECT_EQ(app.savedAs[0].second, host::kFileFormatTemplate);

  fromTemplate->Close();
  EXPECT_EQ(app.WorkbookCount(), 1);
  // Closing the template workbook makes the first workbook active again.
  EXPECT_EQ(app.ActiveWorkbook(), &book);

  Worksheet* added = book.AddSheetAfter(sheet);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Index(), 2);
  EXPECT_EQ(added->Name(), u"Sheet2");
  // The new sheet takes the next default name and becomes active.
  EXPECT_EQ(app.ActiveSheet(), added);
}

TEST_F(FakeWorkbookTest, DoubleClickReachesTheHandlerWhileEventsAreOn) {
  int32_t clickedRow = 0;
  app.SetSheetDoubleClickHandler([&](Worksheet&, Range& target) { clickedRow = target.Row(); });
  const auto cell = sheet.Cell(7, 1);
  // With events on, the handler runs and FireDoubleClick reports it.
  EXPECT_TRUE(app.FireDoubleClick(*cell));
  EXPECT_EQ(clickedRow, 7);
  app.SetEnableEvents(false);
  // With events off, the handler is not called, so clickedRow still holds 7.
  EXPECT_FALSE(app.FireDoubleClick(*sheet.Cell(8, 1)));
  EXPECT_EQ(clickedRow, 7);
}

}  // namespace
}  // namespace tagwell
