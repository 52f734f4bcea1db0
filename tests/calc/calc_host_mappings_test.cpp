// The Calc host's own mappings of host concepts the office lacks, on live
// documents: error values as error formulas, Booleans and dates as formats,
// tables as database ranges, palette colours, borders, column widths,
// document properties and further views.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calc/calc_host.h"
#include "calc/office_context.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

// Each test gets its own hidden, isolated Calc application with a new workbook. app_ is declared
// first so that it is destroyed after the raw pointers, and SetUp's assertions stop a test that
// gets no workbook or sheet.
class CalcMappings : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = calc::MakeCalcApplication(OfficeContext(), {.hidden = true, .isolated = true, .dialogs = {}});
    book_ = app_->AddWorkbook();
    ASSERT_NE(book_, nullptr);
    sheet_ = book_->ActiveSheet();
    ASSERT_NE(sheet_, nullptr);
  }

  std::unique_ptr<HostApplication> app_;
  Workbook* book_ = nullptr;
  Worksheet* sheet_ = nullptr;
};

// Every one of the seven error codes is written to its own row and must read back unchanged. An
// error value must also report no formula.
TEST_F(CalcMappings, EveryErrorValueReadsBackAsItself) {
  const int32_t codes[] = {kErrorNull, kErrorDiv0, kErrorValue, kErrorRef, kErrorName, kErrorNum, kErrorNA};
  int32_t row = 1;
  for (int32_t code : codes) {
    auto cell = sheet_->Cell(row++, 1);
    ASSERT_TRUE(cell->SetValue(HostValue::Error(code)).ok()) << code;
    EXPECT_EQ(cell->Value(), HostValue::Error(code)) << code;
    EXPECT_EQ(cell->FormulaR1C1(), u"") << "an error value is no formula";
  }
  // Inside an array too.
  HostArray array(1, 1, 1, 2);
  array.Set(1, 1, HostValue::Error(kErrorDiv0));
  array.Set(1, 2, HostValue::Number(2));
  auto pair = sheet_->CellRange(10, 1, 10, 2);
  ASSERT_TRUE(pair->SetValue(HostValue::Array(array)).ok());
  EXPECT_EQ(pair->Value(), HostValue::Array(array));
}

// Each case writes two values in turn to a fresh row. The second value must replace the kind the
// first one left, except that a number written into a date cell reads back as a date.
TEST_F(CalcMappings, KindsHeldByFormatsChangeWithTheValue) {
  struct Case {
    const char* what;
    HostValue first;
    HostValue then;
    HostValue read;
  };
  const Case cases[] = {
      {"number over a Boolean", HostValue::Boolean(true), HostValue::Number(1), HostValue::Number(1)},
      {"Boolean over a number", HostValue::Number(5), HostValue::Boolean(false), HostValue::Boolean(false)},
      {"date with a time", HostValue(), HostValue::Date(45000.25), HostValue::Date(45000.25)},
      {"number in a date cell stays a date", HostValue::Date(45000), HostValue::Number(45001), HostValue::Date(45001)},
      {"text over a date", HostValue::Date(45000), HostValue::Text(u"x"), HostValue::Text(u"x")},
  };
  int32_t row = 1;
  for (const Case& c : cases) {
    auto cell = sheet_->Cell(row++, 2);
    ASSERT_TRUE(cell->SetValue(c.first).ok()) << c.what;
    ASSERT_TRUE(cell->SetValue(c.then).ok()) << c.what;
    EXPECT_EQ(cell->Value(), c.read) << c.what;
  }
}

TEST_F(CalcMappings, TablesAreNamedDatabaseRanges) {
  ASSERT_TRUE(sheet_->CellRange(1, 1, 1, 2)->SetValue(HostValue::Text(u"head")).ok());
  // Tables get generated names in creation order, Table1 then Table2.
  EXPECT_EQ(sheet_->AddTable(*sheet_->CellRange(1, 1, 4, 2)), u"Table1");
  EXPECT_EQ(sheet_->AddTable(*sheet_->CellRange(6, 1, 8, 2)), u"Table2");
  EXPECT_TRUE(sheet_->RenameTable(u"Table1", u"Songs").ok());
  // Renaming Table2 to SONGS fails because Songs already exists, and names are compared regardless
  // of case.
  EXPECT_FALSE(sheet_->RenameTable(u"Table2", u"SONGS").ok()) << "table names are unique in any letter case";
  EXPECT_FALSE(sheet_->RenameTable(u"Missing", u"Other").ok());
  Worksheet* other = book_->AddSheetAfter(*sheet_);
  ASSERT_NE(other, nullptr);
  // The rename is done through the other sheet, which holds no table named Songs, so it fails.
  EXPECT_FALSE(other->RenameTable(u"Songs", u"Elsewhere").ok()) << "the table lies on another sheet";
}

TEST_F(CalcMappings, ColoursGoThroughTheWorkbookPalette) {
  auto cell = sheet_->Cell(2, 2);
  EXPECT_EQ(cell->InteriorColorIndex(), host::kNone);
  ASSERT_TRUE(cell->SetInteriorColorIndex(6).ok());
  // Colour indexes count from 1 into the palette: index 3 paints Colors()[2], and index 10 below
  // paints palette[9].
  EXPECT_EQ(cell->InteriorColorIndex(), 6);
  ASSERT_TRUE(cell->SetFont({.size = 14, .bold = true, .italic = true, .colorIndex = 3}).ok());
  const HostFont font = cell->Font();
  EXPECT_EQ(font.size, 14);
  EXPECT_EQ(font.bold, true);
  EXPECT_EQ(font.italic, true);
  EXPECT_EQ(font.colorIndex, 3);
  EXPECT_EQ(font.color, book_->Colors()[2]);
  // Index 57 is refused, which puts the top of the accepted range at 56.
  EXPECT_FALSE(cell->SetInteriorColorIndex(57).ok());

  // A changed palette colour is what its index paints from then on.
  HostPalette palette = book_->Colors();
  palette[9] = RgbColor(1, 2, 3);
  book_->SetColors(palette);
  ASSERT_TRUE(cell->SetFont({.colorIndex = 10}).ok());
  EXPECT_EQ(cell->Font().color, RgbColor(1, 2, 3));
  EXPECT_EQ(cell->Font().colorIndex, 10);
  ASSERT_TRUE(cell->SetInteriorColorIndex(host::kNone).ok());
  EXPECT_EQ(cell->InteriorColorIndex(), host::kNone);
}

TEST_F(CalcMappings, BordersWidthsAndAlignment) {
  auto block = sheet_->CellRange(1, 1, 2, 2);
  ASSERT_TRUE(block->SetBorderWeight(host::kBorderLeft, host::kBorderWeightThin).ok());
  EXPECT_EQ(block->BorderLineStyle(host::kBorderLeft), host::kLineStyleContinuous);
  EXPECT_EQ(block->BorderLineStyle(host::kBorderTop), host::kNone);
  ASSERT_TRUE(sheet_->Cell(1, 1)->SetBorderLineStyle(host::kBorderLeft, host::kNone).ok());
  // Once one cell's left border differs, the 2×2 block reports no common style.
  EXPECT_EQ(block->BorderLineStyle(host::kBorderLeft), std::nullopt) << "the cells differ";

  auto column = sheet_->Columns(3, 3);
  ASSERT_TRUE(column->SetColumnWidth(20).ok());
  EXPECT_NEAR(sheet_->Cell(5, 3)->ColumnWidth(), 20, 0.1);
  ASSERT_TRUE(column->SetColumnWidth(0).ok());
  // A width of 0 reads back as 0, and 256 is refused.
  EXPECT_EQ(sheet_->Cell(5, 3)->ColumnWidth(), 0) << "a width of 0 hides the column";
  EXPECT_FALSE(column->SetColumnWidth(256).ok());

  EXPECT_EQ(block->HorizontalAlignment(), host::kAlignGeneral);
  ASSERT_TRUE(block->SetHorizontalAlignment(host::kAlignRight).ok());
  EXPECT_EQ(sheet_->Cell(2, 2)->HorizontalAlignment(), host::kAlignRight);
  ASSERT_TRUE(block->SetWrapText(true).ok());
  EXPECT_TRUE(sheet_->Cell(2, 1)->WrapText());
}

TEST_F(CalcMappings, DocumentPropertiesBuiltInAndOwn) {
  const char16_t* names[] = {u"Title", u"Subject", u"Author", u"Comments", u"Category", u"Company"};
  for (const char16_t* name : names) {
    // Each built-in name starts empty and then reads back the value written to it.
    EXPECT_EQ(book_->DocumentProperty(name), u"") << ToUtf8(name);
    ASSERT_TRUE(book_->SetDocumentProperty(name, std::u16string(u"value of ") + name).ok()) << ToUtf8(name);
    EXPECT_EQ(book_->DocumentProperty(name), std::u16string(u"value of ") + name);
  }
  ASSERT_TRUE(book_->SetDocumentProperty(u"Keywords", u"rock, live").ok());
  EXPECT_EQ(book_->DocumentProperty(u"Keywords"), u"rock, live");
}

TEST_F(CalcMappings, AnotherWindowIsAnotherViewOfTheDocument) {
  ASSERT_EQ(book_->WindowCount(), 1);
  Window* first = book_->WindowAt(1);
  Window* second = book_->NewWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(book_->WindowCount(), 2);
  // The new view becomes the active window and is counted both by the workbook and by the
  // application.
  EXPECT_EQ(app_->ActiveWindow(), second);
  EXPECT_EQ(app_->WindowCount(), 2);
  // Each view keeps its own zoom (a new view starts at the office's last one).
  const double zoom = first->Zoom();
  // A zoom different from the first view's current one is picked, so that a change leaking into
  // the first view would be seen.
  ASSERT_TRUE(second->SetZoom(zoom == 80 ? 90 : 80).ok());
  EXPECT_EQ(first->Zoom(), zoom);
  EXPECT_EQ(second->Zoom(), zoom == 80 ? 90 : 80);
}

}  // namespace
}  // namespace tagwell
