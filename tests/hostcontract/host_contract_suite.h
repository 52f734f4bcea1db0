// The workbook host contract as a typed suite that each host's test program
// instantiates: what the commands rely on from workbooks, sheets, ranges,
// names, comments, outlines, windows, formats and selections, and what a save
// keeps. A host type gives Make() (a new application) and kKeepsFiles (whether
// a saved workbook can be opened again).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {

// Fixture for each host type. Host::Make() gives a new application, and Host::kKeepsFiles says
// whether saving can be tested. Every test starts with a fresh application holding one new
// workbook, and sheet_ is that workbook's active sheet.
template <typename Host>
class HostContract : public ::testing::Test {
 protected:
  // The ASSERTs here stop the test when the host gives no workbook or no active sheet. This is why
  // the test bodies dereference book_ and sheet_ without checking them.
  void SetUp() override {
    app_ = Host::Make();
    book_ = app_->AddWorkbook();
    ASSERT_NE(book_, nullptr);
    sheet_ = book_->ActiveSheet();
    ASSERT_NE(sheet_, nullptr);
  }

  // Saves the workbook in a scratch folder and opens the file in a second
  // application; nullptr (the test skipped) on a host that keeps no files.
  Workbook* SaveAndReopen() {
    // The check comes before anything touches the disk. On a host that keeps no files, folder_
    // stays empty and TearDown removes nothing.
    if (!Host::kKeepsFiles) return nullptr;
    folder_ = test::MakeScratchFolder("hostcontract");
    const std::u16string path = FromUtf8((folder_ / "contract.xlsx").string());
    // A failed save is only reported, and the code goes on to open the file. The open's own
    // failure message then shows what went wrong after it.
    const HostResult saved = book_->SaveAs(path, host::kFileFormatWorkbook);
    EXPECT_TRUE(saved.ok()) << ToUtf8(saved.message);
    // The file is opened in a second application kept in reopened_, so the reopened workbook
    // outlives this call. The first workbook stays open in app_, which lets tests compare its
    // Saved() and Name() after the save.
    reopened_ = Host::Make();
    HostResult failure;
    Workbook* book = reopened_->OpenWorkbook(path, &failure);
    EXPECT_NE(book, nullptr) << ToUtf8(failure.message);
    return book;
  }

  void TearDown() override {
    // The folder is only set when SaveAndReopen ran, so only a test that saved removes anything.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // Cell hands back an owned Range. Storing it in cells_ keeps the returned reference valid until
  // the fixture is destroyed. Each call adds a new Range, even when the same cell is asked for
  // again.
  Range& At(int32_t row, int32_t column) {
    cells_.push_back(sheet_->Cell(row, column));
    return *cells_.back();
  }

  std::unique_ptr<HostApplication> app_;
  std::unique_ptr<HostApplication> reopened_;
  // book_ and sheet_ do not own anything: they point into the workbook held by app_.
  Workbook* book_ = nullptr;
  Worksheet* sheet_ = nullptr;
  std::filesystem::path folder_;
  // cells_ is declared last, so it is destroyed first. The Ranges therefore go before the
  // applications whose sheets they refer to.
  std::vector<std::unique_ptr<Range>> cells_;
};

// Declares the parameterized suite. The tests are listed at the end of the file, and each host's
// program instantiates the suite for its own types.
TYPED_TEST_SUITE_P(HostContract);

// Builds a one-based array with rows rows and columns columns, where element (r, c) is value(r,
// c). For example, Grid(2, 3, f) has row bounds 1..2 and column bounds 1..3.
inline HostArray Grid(int32_t rows, int32_t columns, const std::function<HostValue(int32_t, int32_t)>& value) {
  HostArray array(1, rows, 1, columns);
  for (int32_t r = 1; r <= rows; ++r) {
    for (int32_t c = 1; c <= columns; ++c) array.Set(r, c, value(r, c));
  }
  return array;
}

// Sheet indexes are one-based, so Sheet(0) and Sheet(2) give nullptr. A workbook never saved has
// an empty Path, its FullName equals its Name, and Save fails on it.
TYPED_TEST_P(HostContract, NewWorkbookHasOneActiveWorksheetAndNoFile) {
  HostApplication& app = *this->app_;
  Workbook& book = *this->book_;
  EXPECT_EQ(app.ActiveWorkbook(), &book);
  EXPECT_EQ(app.ActiveSheet(), this->sheet_);
  EXPECT_EQ(book.SheetCount(), 1);
  EXPECT_EQ(book.Sheet(1), this->sheet_);
  EXPECT_EQ(book.Sheet(0), nullptr);
  EXPECT_EQ(book.Sheet(2), nullptr);
  EXPECT_EQ(this->sheet_->Type(), host::kWorksheetType);
  EXPECT_EQ(this->sheet_->Index(), 1);
  EXPECT_EQ(&this->sheet_->Parent(), &book);
  EXPECT_EQ(book.Path(), u"");
  EXPECT_EQ(book.FullName(), book.Name());
  EXPECT_FALSE(book.Save().ok()) << "a workbook never saved has no file to save to";
  ASSERT_EQ(book.WindowCount(), 1);
  EXPECT_EQ(app.ActiveWindow(), book.WindowAt(1));
  EXPECT_EQ(&book.WindowAt(1)->Parent(), &book);

  // A new workbook becomes the active one and gets a name different from the first. Closing it
  // makes the first workbook active again.
  Workbook* second = app.AddWorkbook();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->Name(), book.Name());
  EXPECT_EQ(app.WorkbookCount(), 2);
  EXPECT_EQ(app.ActiveWorkbook(), second);
  second->Close();
  EXPECT_EQ(app.WorkbookCount(), 1);
  EXPECT_EQ(app.ActiveWorkbook(), &book);
}

// Value keeps a date as a Date, while Value2 gives the same day as a plain Number. Writing empty
// text clears the cell, so it reads back as an empty HostValue and not as text.
TYPED_TEST_P(HostContract, ScalarValuesReadBackByKind) {
  struct Case {
    const char* what;
    HostValue written;
    HostValue value;
    HostValue value2;
  };
  const Case cases[] = {
      {"number", HostValue::Number(42.5), HostValue::Number(42.5), HostValue::Number(42.5)},
      {"text", HostValue::Text(u"Grüße ♫"), HostValue::Text(u"Grüße ♫"), HostValue::Text(u"Grüße ♫")},
      {"boolean", HostValue::Boolean(true), HostValue::Boolean(true), HostValue::Boolean(true)},
      {"date", HostValue::Date(45000.5), HostValue::Date(45000.5), HostValue::Number(45000.5)},
      {"empty text", HostValue::Text(u""), HostValue(), HostValue()},
      {"error", HostValue::Error(kErrorNA), HostValue::Error(kErrorNA), HostValue::Error(kErrorNA)},
  };
  int32_t row = 1;
  for (const Case& c : cases) {
    Range& cell = this->At(row, 2);
    // Writing 1 first means each case overwrites a cell that already holds a value. This shows
    // that the empty text really clears the cell.
    ASSERT_TRUE(cell.SetValue(HostValue::Number(1)).ok()) << c.what;
    ASSERT_TRUE(cell.SetValue(c.written).ok()) << c.what;
    EXPECT_EQ(cell.Value(), c.value) << c.what;
    EXPECT_EQ(cell.Value2(), c.value2) << c.what;
    ++row;
  }
  // Value2 stores a date as its plain day number: it reads back as a number.
  Range& plain = this->At(row, 2);
  // The cell keeps the General format. The Date given to SetValue2 is stored as the number 45000,
  // so Value reads it as Number and not as Date.
  ASSERT_TRUE(plain.SetValue2(HostValue::Date(45000)).ok());
  EXPECT_EQ(plain.Value(), HostValue::Number(45000));
}

// If any element of the array is longer than kMaxCellText, the whole write fails with
// kObjectError. Neither cell changes, not even the first one, whose text was short.
TYPED_TEST_P(HostContract, TooLongTextIsRefusedAndWritesNothing) {
  auto range = this->sheet_->CellRange(1, 1, 1, 2);
  ASSERT_TRUE(range->SetValue(HostValue::Text(u"kept")).ok());
  // Bounds 1..1 by 1..2 give one row and two columns, matching the range A1:B1.
  HostArray array(1, 1, 1, 2);
  array.Set(1, 1, HostValue::Text(u"short"));
  array.Set(1, 2, HostValue::Text(std::u16string(host::kMaxCellText + 1, u'x')));
  const HostResult result = range->SetValue(HostValue::Array(array));
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, host::kObjectError);
  EXPECT_EQ(this->At(1, 1).Value(), HostValue::Text(u"kept"));
  EXPECT_EQ(this->At(1, 2).Value(), HostValue::Text(u"kept"));
  // The longest text a cell holds is taken whole.
  const std::u16string longest(host::kMaxCellText, u'y');
  ASSERT_TRUE(this->At(2, 1).SetValue(HostValue::Text(longest)).ok());
  EXPECT_EQ(this->At(2, 1).Value(), HostValue::Text(longest));
}

// The grid has "t1" and "t2" in column 2 and r*10+c elsewhere, so element (2, 3) is 23. Written
// from (3, 2), sheet cell (4, 3) takes grid element (2, 2), which is "t2".
TYPED_TEST_P(HostContract, ArraysFillRangesAndReadBackWithOneBasedBounds) {
  const HostArray grid = Grid(2, 3, [](int32_t r, int32_t c) {
    return c == 2 ? HostValue::Text(u"t" + FromUtf8(std::to_string(r))) : HostValue::Number(r * 10 + c);
  });
  auto range = this->sheet_->CellRange(3, 2, 4, 4);
  ASSERT_TRUE(range->SetValue(HostValue::Array(grid)).ok());
  const HostValue back = range->Value();
  ASSERT_TRUE(back.IsArray());
  // The array read back equals grid, including its one-based bounds.
  EXPECT_EQ(back.AsArray(), grid);
  EXPECT_EQ(this->At(4, 3).Value(), HostValue::Text(u"t2"));

  // An array from other lower bounds fills from its first element; cells
  // beyond it get #N/A.
  HostArray shifted(0, 0, 5, 5);
  // shifted has the single element (0, 5). It fills (6, 1), and (6, 2) has no matching element, so
  // it gets #N/A.
  shifted.Set(0, 5, HostValue::Number(7));
  auto wider = this->sheet_->CellRange(6, 1, 6, 2);
  ASSERT_TRUE(wider->SetValue(HostValue::Array(shifted)).ok());
  EXPECT_EQ(this->At(6, 1).Value(), HostValue::Number(7));
  EXPECT_EQ(this->At(6, 2).Value(), HostValue::Error(kErrorNA));

  // A scalar goes into every cell.
  auto block = this->sheet_->CellRange(8, 1, 9, 2);
  ASSERT_TRUE(block->SetValue(HostValue::Text(u"all")).ok());
  // Writing a scalar to a 2x2 block puts it in all four cells.
  EXPECT_EQ(block->Value().AsArray(), Grid(2, 2, [](int32_t, int32_t) { return HostValue::Text(u"all"); }));
}

TYPED_TEST_P(HostContract, FormulasAndTypedInput) {
  Range& formula = this->At(2, 2);
  // FormulaR1C1 reads the formula back exactly as it was written, and an empty cell gives an empty
  // string.
  ASSERT_TRUE(formula.SetFormulaR1C1(u"=R1C1&\"x\"").ok());
  EXPECT_EQ(formula.FormulaR1C1(), u"=R1C1&\"x\"");
  EXPECT_EQ(this->At(3, 3).FormulaR1C1(), u"") << "an empty cell has no formula";

  // Text without "=" is taken as typed: numbers become numbers.
  Range& typed = this->At(4, 1);
  // Text without a leading "=" is read as typed input: "12" is stored as Number(12), while words
  // stay text.
  ASSERT_TRUE(typed.SetFormulaR1C1(u"12").ok());
  EXPECT_EQ(typed.Value2(), HostValue::Number(12));
  ASSERT_TRUE(typed.SetFormulaR1C1(u"some words").ok());
  EXPECT_EQ(typed.Value2(), HostValue::Text(u"some words"));
}

TYPED_TEST_P(HostContract, RangeGeometry) {
  Worksheet& sheet = *this->sheet_;
  // Row 0 and positions past kMaxRows or kMaxColumns give no cell.
  EXPECT_EQ(sheet.Cell(0, 1), nullptr);
  EXPECT_EQ(sheet.Cell(1, host::kMaxColumns + 1), nullptr);
  EXPECT_EQ(sheet.Cell(host::kMaxRows + 1, 1), nullptr);

  // The corners (5, 4) and (2, 3) are put in order to rows 2..5 and columns 3..4. That is 4 rows
  // by 2 columns, 8 cells.
  auto block = sheet.CellRange(5, 4, 2, 3);  // corners in any order
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->Row(), 2);
  EXPECT_EQ(block->Column(), 3);
  EXPECT_EQ(block->RowCount(), 4);
  EXPECT_EQ(block->ColumnCount(), 2);
  EXPECT_EQ(block->Count(), 8);
  EXPECT_EQ(&block->Sheet(), &sheet);

  // Offset(1, -2) moves the corner to (3, 1) and keeps the size. Offset(-2, 0) would start at row
  // 0, so it gives nullptr.
  auto moved = block->Offset(1, -2);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Row(), 3);
  EXPECT_EQ(moved->Column(), 1);
  EXPECT_EQ(moved->Count(), 8);
  EXPECT_EQ(block->Offset(-2, 0), nullptr) << "above row 1";

  auto other = sheet.CellRange(4, 1, 9, 3);
  // other covers rows 4..9 and columns 1..3. Its overlap with block (rows 2..5, columns 3..4) is
  // rows 4..5 of column 3: two cells with their corner at (4, 3).
  auto common = block->Intersect(*other);
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->Row(), 4);
  EXPECT_EQ(common->Column(), 3);
  EXPECT_EQ(common->Count(), 2);
  EXPECT_EQ(block->Intersect(*sheet.Cell(20, 20)), nullptr);

  // The union keeps its two areas apart and counts 8 + 1 = 9 cells. Area is one-based, so Area(3)
  // is nullptr, and Row reports the first area's corner.
  auto both = block->Union(*sheet.Cell(20, 20));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->AreaCount(), 2);
  EXPECT_EQ(both->Count(), 9);
  EXPECT_EQ(both->Area(2)->Row(), 20);
  EXPECT_EQ(both->Area(3), nullptr);
  EXPECT_EQ(both->Row(), 2) << "the first area gives the corner";

  // Rows gives whole rows starting at column 1, and Columns gives whole columns starting at row 1.
  auto rows = sheet.Rows(2, 3);
  EXPECT_EQ(rows->Column(), 1);
  EXPECT_EQ(rows->ColumnCount(), host::kMaxColumns);
  auto columns = sheet.Columns(2, 2);
  EXPECT_EQ(columns->Row(), 1);
  EXPECT_EQ(columns->RowCount(), host::kMaxRows);
}

TYPED_TEST_P(HostContract, UsedRangeSpansTheWrittenCells) {
  // A sheet with nothing written still has a used range: A1 alone, not nullptr.
  auto empty = this->sheet_->UsedRange();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Row(), 1);
  EXPECT_EQ(empty->Column(), 1);
  EXPECT_EQ(empty->Count(), 1);

  ASSERT_TRUE(this->At(2, 2).SetValue(HostValue::Text(u"a")).ok());
  ASSERT_TRUE(this->At(5, 4).SetValue(HostValue::Number(1)).ok());
  // The used range is the bounding box of (2, 2) and (5, 4): rows 2..5 make 4 rows and columns
  // 2..4 make 3 columns.
  auto used = this->sheet_->UsedRange();
  EXPECT_EQ(used->Row(), 2);
  EXPECT_EQ(used->Column(), 2);
  EXPECT_EQ(used->RowCount(), 4);
  EXPECT_EQ(used->ColumnCount(), 3);
}

TYPED_TEST_P(HostContract, SheetsAddAfterAndRenameUnderTheHostRules) {
  Workbook& book = *this->book_;
  // The new sheet goes at index 2, is named Sheet2 and becomes active in both the workbook and the
  // application.
  Worksheet* second = book.AddSheetAfter(*this->sheet_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Index(), 2);
  EXPECT_EQ(book.ActiveSheet(), second);
  EXPECT_EQ(this->app_->ActiveSheet(), second);
  EXPECT_EQ(second->Name(), u"Sheet2");
  EXPECT_EQ(book.Sheet(2), second);

  // Names must be unique ignoring letter case, and "/" is not allowed. A refused rename leaves the
  // old name in place, while an apostrophe inside a name is accepted.
  const HostResult clash = second->SetName(u"SHEET1");
  EXPECT_FALSE(clash.ok()) << "names are unique in any letter case";
  EXPECT_EQ(second->Name(), u"Sheet2");
  EXPECT_FALSE(second->SetName(u"a/b").ok());
  ASSERT_TRUE(second->SetName(u"Bob's list").ok());
  EXPECT_EQ(second->Name(), u"Bob's list");
  EXPECT_FALSE(second->Hidden());
  ASSERT_TRUE(second->SetHidden(true).ok());
  EXPECT_TRUE(second->Hidden());
  EXPECT_FALSE(this->sheet_->Hidden());

  // Activating the sheet also changes the sheet shown by the active window.
  ASSERT_TRUE(this->sheet_->Activate().ok());
  EXPECT_EQ(book.ActiveSheet(), this->sheet_);
  EXPECT_EQ(this->app_->ActiveWindow()->ActiveSheet(), this->sheet_);
}

TYPED_TEST_P(HostContract, NamesAtBothLevelsResolveAsFormulasDo) {
  Workbook& book = *this->book_;
  Worksheet& sheet = *this->sheet_;
  // A name added on the workbook has no scope, and its reference is written in R1C1 form with the
  // sheet name in front.
  WorkbookName* songs = book.AddName(u"Songs", *sheet.CellRange(1, 1, 2, 2));
  ASSERT_NE(songs, nullptr);
  EXPECT_EQ(songs->Name(), u"Songs");
  EXPECT_EQ(songs->Scope(), nullptr);
  EXPECT_EQ(songs->RefersToR1C1(), u"=Sheet1!R1C1:R2C2");
  auto cells = songs->RefersToRange();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->Row(), 1);
  EXPECT_EQ(cells->Count(), 4);

  // A name added on the sheet is reported as "Sheet1!Songs" with the sheet as its scope. The sheet
  // counts only its own names, while the workbook counts names at both levels.
  WorkbookName* local = sheet.AddName(u"Songs", *sheet.Cell(3, 3));
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->Name(), u"Sheet1!Songs");
  EXPECT_EQ(local->Scope(), &sheet);
  EXPECT_EQ(sheet.NameCount(), 1);
  EXPECT_EQ(book.NameCount(), 2);
  ASSERT_NE(book.AddName(u"albums", *sheet.Cell(9, 1)), nullptr);

  // A bare name is the active sheet's own before the workbook's.
  EXPECT_EQ(book.FindName(u"Songs"), local);
  EXPECT_EQ(book.FindName(u"Sheet1!Songs"), local);
  EXPECT_EQ(book.FindName(u"ALBUMS")->RefersToR1C1(), u"=Sheet1!R9C1");
  EXPECT_EQ(book.FindName(u"missing"), nullptr);

  // Redefining keeps one name.
  ASSERT_NE(book.AddName(u"albums", *sheet.Cell(10, 1)), nullptr);
  EXPECT_EQ(book.NameCount(), 3);
  EXPECT_EQ(book.FindName(u"albums")->RefersToR1C1(), u"=Sheet1!R10C1");
  // Ignoring case, "albums" sorts before "Sheet1!Songs" and "Songs". With three names, NameAt(4)
  // is nullptr.
  EXPECT_EQ(book.NameAt(1)->Name(), u"albums") << "names enumerate sorted in any letter case";
  EXPECT_EQ(book.NameAt(4), nullptr);

  // A name that reads as a cell reference, or that contains a space, is refused with nullptr.
  EXPECT_EQ(book.AddName(u"A1", *sheet.Cell(1, 1)), nullptr) << "a cell reference is no name";
  EXPECT_EQ(book.AddName(u"two words", *sheet.Cell(1, 1)), nullptr);

  // Once the sheet's own name is deleted, the bare "Songs" finds the workbook-level name again.
  ASSERT_TRUE(local->Delete().ok());
  EXPECT_EQ(sheet.NameCount(), 0);
  EXPECT_EQ(book.FindName(u"Songs"), songs);
}

TYPED_TEST_P(HostContract, RenamingASheetCarriesTheNamesThatReferToIt) {
  ASSERT_NE(this->book_->AddName(u"Cells", *this->sheet_->CellRange(1, 1, 2, 2)), nullptr);
  ASSERT_TRUE(this->sheet_->SetName(u"Bob's").ok());
  // The renamed sheet is quoted in the reference, and its apostrophe is doubled: Bob's becomes
  // 'Bob''s'.
  EXPECT_EQ(this->book_->FindName(u"Cells")->RefersToR1C1(), u"='Bob''s'!R1C1:R2C2");
}

TYPED_TEST_P(HostContract, CommentsOneToACell) {
  Range& cell = this->At(2, 3);
  EXPECT_EQ(cell.GetComment(), nullptr);
  // A new comment starts hidden.
  Comment* comment = cell.AddComment(u"first");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Text(), u"first");
  EXPECT_FALSE(comment->Visible());
  // AddComment checks the range's first cell, here (2, 3). That cell already has a comment, so
  // nothing is added.
  EXPECT_EQ(this->sheet_->CellRange(2, 3, 4, 4)->AddComment(u"second"), nullptr)
      << "the first cell has a comment already";
  ASSERT_TRUE(comment->SetText(u"changed").ok());
  ASSERT_TRUE(comment->SetVisible(true).ok());
  ASSERT_TRUE(comment->SetSize(200, 80).ok());
  // The changes are read through a fresh Range for the same cell, which shows they are stored on
  // the cell and not on the first Range object.
  Comment* again = this->At(2, 3).GetComment();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Text(), u"changed");
  EXPECT_TRUE(again->Visible());
  EXPECT_EQ(again->Width(), 200);
  EXPECT_EQ(again->Height(), 80);
  EXPECT_EQ(this->At(2, 4).GetComment(), nullptr);
}

TYPED_TEST_P(HostContract, CollapsedOutlineHidesTheGroupFromVisibleCells) {
  Worksheet& sheet = *this->sheet_;
  auto column = sheet.CellRange(1, 1, 6, 1);
  ASSERT_TRUE(column->SetValue(HostValue::Text(u"row")).ok());
  // Rows 2..4 are grouped, and grouping alone leaves all 6 cells visible.
  ASSERT_TRUE(sheet.Rows(2, 4)->Group().ok());
  EXPECT_EQ(column->VisibleCells()->Count(), 6) << "grouping alone hides nothing";

  // Turning off the detail of row 5 folds the group. Of A1:A6 only rows 1, 5 and 6 stay visible,
  // and a range with no visible cell gives nullptr.
  ASSERT_TRUE(sheet.Rows(5, 5)->SetShowDetail(false).ok());
  auto visible = column->VisibleCells();
  ASSERT_NE(visible, nullptr);
  EXPECT_EQ(visible->Count(), 3);
  EXPECT_EQ(visible->Row(), 1);
  // CellsShownOrFolded still counts rows that the outline folded.
  auto folded = column->CellsShownOrFolded();
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(folded->Count(), 6) << "rows folded by the outline stay";
  EXPECT_EQ(sheet.CellRange(2, 1, 4, 1)->VisibleCells(), nullptr);

  ASSERT_TRUE(sheet.Rows(5, 5)->SetShowDetail(true).ok());
  EXPECT_EQ(column->VisibleCells()->Count(), 6);
}

TYPED_TEST_P(HostContract, NumberFormatsAndDatesShownByThem) {
  auto block = this->sheet_->CellRange(1, 1, 2, 2);
  // Every cell starts as General. A format set on a block applies to each of its cells, and a cell
  // outside the block keeps General.
  EXPECT_EQ(block->NumberFormat(), u"General");
  ASSERT_TRUE(block->SetNumberFormat(u"0.00").ok());
  EXPECT_EQ(this->At(2, 2).NumberFormat(), u"0.00");
  EXPECT_EQ(this->At(3, 3).NumberFormat(), u"General");

  // A number in a date format reads as a date through Value only.
  Range& day = this->At(5, 1);
  ASSERT_TRUE(day.SetValue(HostValue::Number(45000)).ok());
  ASSERT_TRUE(day.SetNumberFormat(u"yyyy-mm-dd").ok());
  // With a date format, Value reports the stored number as a Date while Value2 stays a Number.
  // Changing to "@" does not convert the stored number, so Value gives a Number again.
  EXPECT_EQ(day.Value(), HostValue::Date(45000));
  EXPECT_EQ(day.Value2(), HostValue::Number(45000));
  ASSERT_TRUE(day.SetNumberFormat(u"@").ok());
  EXPECT_EQ(day.NumberFormat(), u"@");
  EXPECT_EQ(day.Value(), HostValue::Number(45000));
}

TYPED_TEST_P(HostContract, SelectionAndActiveCellFollowSelect) {
  HostApplication& app = *this->app_;
  // A new application's active cell is A1.
  auto active = app.ActiveCell();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->Row(), 1);
  EXPECT_EQ(active->Column(), 1);

  // The selection B2:C4 is 3 rows by 2 columns, 6 cells, and the active cell moves to its top-left
  // corner.
  ASSERT_TRUE(this->sheet_->CellRange(2, 2, 4, 3)->Select().ok());
  auto selection = app.Selection();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->Row(), 2);
  EXPECT_EQ(selection->Column(), 2);
  EXPECT_EQ(selection->Count(), 6);
  active = app.ActiveCell();
  EXPECT_EQ(active->Row(), 2);
  EXPECT_EQ(active->Column(), 2);
  EXPECT_EQ(app.ActiveWindow()->RangeSelection()->Count(), 6);

  // Each sheet keeps its own selection in the window.
  Worksheet* second = this->book_->AddSheetAfter(*this->sheet_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(app.Selection()->Count(), 1);
  ASSERT_TRUE(this->sheet_->Activate().ok());
  EXPECT_EQ(app.Selection()->Count(), 6);
}

TYPED_TEST_P(HostContract, FrozenPanesAndViewSettings) {
  Window& window = *this->app_->ActiveWindow();
  EXPECT_FALSE(window.FreezePanes());
  ASSERT_TRUE(this->At(3, 4).Select().ok());
  // Freezing at active cell (3, 4) splits after 2 rows and 3 columns. Unfreezing resets both
  // splits to 0.
  ASSERT_TRUE(window.SetFreezePanes(true).ok());
  EXPECT_TRUE(window.FreezePanes());
  EXPECT_EQ(window.SplitRow(), 2) << "rows above the active cell";
  EXPECT_EQ(window.SplitColumn(), 3) << "columns left of the active cell";
  ASSERT_TRUE(window.SetFreezePanes(false).ok());
  EXPECT_FALSE(window.FreezePanes());
  EXPECT_EQ(window.SplitRow(), 0);
  EXPECT_EQ(window.SplitColumn(), 0);

  // A split set first is the one frozen.
  ASSERT_TRUE(window.SetSplitRow(1).ok());
  ASSERT_TRUE(window.SetSplitColumn(0).ok());
  ASSERT_TRUE(window.SetFreezePanes(true).ok());
  EXPECT_EQ(window.SplitRow(), 1);
  EXPECT_EQ(window.SplitColumn(), 0);

  EXPECT_EQ(window.Zoom(), 100);
  // A zoom of 5 and a scroll row of 0 are both refused. The visible range starts at the scroll
  // row.
  EXPECT_FALSE(window.SetZoom(5).ok());
  ASSERT_TRUE(window.SetZoom(150).ok());
  EXPECT_EQ(window.Zoom(), 150);
  EXPECT_TRUE(window.DisplayGridlines());
  ASSERT_TRUE(window.SetDisplayGridlines(false).ok());
  EXPECT_FALSE(window.DisplayGridlines());
  EXPECT_FALSE(window.SetScrollRow(0).ok());
  ASSERT_TRUE(window.SetScrollRow(30).ok());
  EXPECT_EQ(window.ScrollRow(), 30);
  auto inView = window.VisibleRange();
  ASSERT_NE(inView, nullptr);
  EXPECT_EQ(inView->Row(), 30);
}

TYPED_TEST_P(HostContract, ApplicationSwitchesAndStatusBar) {
  HostApplication& app = *this->app_;
  // No value means the host shows its own status. ResetStatusBar returns to that state.
  EXPECT_FALSE(app.StatusBar().has_value()) << "the host shows its own status at first";
  app.SetStatusBar(u"Reading 3 of 10");
  EXPECT_EQ(app.StatusBar(), std::optional<std::u16string>(u"Reading 3 of 10"));
  app.ResetStatusBar();
  EXPECT_FALSE(app.StatusBar().has_value());
  EXPECT_TRUE(app.ScreenUpdating());
  app.SetScreenUpdating(false);
  EXPECT_FALSE(app.ScreenUpdating());
  EXPECT_TRUE(app.EnableEvents());
  app.SetEnableEvents(false);
  EXPECT_FALSE(app.EnableEvents());
  app.SetCursor(host::kCursorWait);
  EXPECT_EQ(app.Cursor(), host::kCursorWait);
}

TYPED_TEST_P(HostContract, SaveAndReopenKeepsWhatTheCommandsWrote) {
  // The skip comes before anything is written, because SaveAndReopen gives nullptr on a host that
  // keeps no files.
  if (!TypeParam::kKeepsFiles) GTEST_SKIP() << "this host keeps no files";
  Worksheet& sheet = *this->sheet_;
  ASSERT_TRUE(sheet.CellRange(1, 1, 6, 1)->SetValue(HostValue::Text(u"row")).ok());
  ASSERT_TRUE(this->At(1, 2).SetValue(HostValue::Number(3.25)).ok());
  ASSERT_TRUE(this->At(1, 2).SetNumberFormat(u"0.00").ok());
  ASSERT_TRUE(this->At(2, 2).SetValue(HostValue::Date(45000)).ok());
  ASSERT_NE(this->book_->AddName(u"Songs", *sheet.CellRange(1, 1, 6, 2)), nullptr);
  ASSERT_NE(sheet.AddName(u"Local", *sheet.Cell(3, 3)), nullptr);
  ASSERT_NE(this->At(1, 1).AddComment(u"note"), nullptr);
  ASSERT_TRUE(sheet.Rows(2, 4)->Group().ok());
  ASSERT_TRUE(sheet.Rows(5, 5)->SetShowDetail(false).ok());
  // Selecting (2, 1) before freezing leaves 1 row above and 0 columns to the left, which gives the
  // SplitRow of 1 checked at the end.
  ASSERT_TRUE(this->At(2, 1).Select().ok());
  ASSERT_TRUE(this->app_->ActiveWindow()->SetFreezePanes(true).ok());
  // The sheet is renamed after the names were added, so the saved references must read List! and
  // the local name is found as "List!Local".
  ASSERT_TRUE(sheet.SetName(u"List").ok());
  // A hidden sheet after the list, which stays the sheet shown.
  Worksheet* kept = this->book_->AddSheetAfter(sheet);
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(kept->SetName(u"kept").ok());
  ASSERT_TRUE(kept->Cell(1, 1)->SetValue(HostValue::Text(u"hidden data")).ok());
  ASSERT_TRUE(kept->SetHidden(true).ok());
  // Making the list sheet active again before saving decides which sheet the reopened workbook
  // shows.
  ASSERT_TRUE(sheet.Activate().ok());

  Workbook* book = this->SaveAndReopen();
  ASSERT_NE(book, nullptr);
  // After SaveAs the first workbook counts as saved and takes the file's name.
  EXPECT_TRUE(this->book_->Saved());
  EXPECT_EQ(this->book_->Name(), u"contract.xlsx");
  Worksheet* again = book->Sheet(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Name(), u"List");
  EXPECT_FALSE(again->Hidden());
  EXPECT_EQ(book->ActiveSheet(), again);
  ASSERT_EQ(book->SheetCount(), 2);
  EXPECT_TRUE(book->Sheet(2)->Hidden());
  EXPECT_EQ(book->Sheet(2)->Cell(1, 1)->Value(), HostValue::Text(u"hidden data"));
  EXPECT_EQ(again->Cell(1, 2)->Value(), HostValue::Number(3.25));
  EXPECT_EQ(again->Cell(1, 2)->NumberFormat(), u"0.00");
  EXPECT_EQ(again->Cell(2, 2)->Value(), HostValue::Date(45000));
  EXPECT_EQ(book->FindName(u"Songs")->RefersToR1C1(), u"=List!R1C1:R6C2");
  EXPECT_EQ(book->FindName(u"List!Local")->RefersToR1C1(), u"=List!R3C3");
  ASSERT_NE(again->Cell(1, 1)->GetComment(), nullptr);
  EXPECT_EQ(again->Cell(1, 1)->GetComment()->Text(), u"note");
  // Row 5 stays folded after the reopen, so only rows 1, 5 and 6 of A1:A6 are visible.
  EXPECT_EQ(again->CellRange(1, 1, 6, 1)->VisibleCells()->Count(), 3);
  EXPECT_TRUE(book->Saved()) << "a workbook just opened has no changes";
  // A host that cannot tell the outline and window settings of a file it
  // opens names the reason as kReopenedViewUnknown.
  if constexpr (requires { TypeParam::kReopenedViewUnknown; }) GTEST_SKIP() << TypeParam::kReopenedViewUnknown;
  EXPECT_EQ(again->CellRange(1, 1, 6, 1)->CellsShownOrFolded()->Count(), 6);
  Window* window = book->WindowAt(1);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->FreezePanes());
  EXPECT_EQ(window->SplitRow(), 1);
}

// Every TYPED_TEST_P above has to be listed here. Google Test reports an error when a defined test
// and the registered list do not match.
REGISTER_TYPED_TEST_SUITE_P(HostContract,
                           NewWorkbookHasOneActiveWorksheetAndNoFile,
                           ScalarValuesReadBackByKind,
                           TooLongTextIsRefusedAndWritesNothing,
                           ArraysFillRangesAndReadBackWithOneBasedBounds,
                           FormulasAndTypedInput,
                           RangeGeometry,
                           UsedRangeSpansTheWrittenCells,
                           SheetsAddAfterAndRenameUnderTheHostRules,
                           NamesAtBothLevelsResolveAsFormulasDo,
                           RenamingASheetCarriesTheNamesThatReferToIt,
                           CommentsOneToACell,
                           CollapsedOutlineHidesTheGroupFromVisibleCells,
                           NumberFormatsAndDatesShownByThem,
                           SelectionAndActiveCellFollowSelect,
                           FrozenPanesAndViewSettings,
                           ApplicationSwitchesAndStatusBar,
                           SaveAndReopenKeepsWhatTheCommandsWrote);

}  // namespace tagwell
