// A1 and R1C1 references: cell and area names, sheet-prefixed references of
// defined names, and formula translation both ways.
#include <gtest/gtest.h>

#include <string>

#include "platform/xlsx/cell_reference.h"

namespace tagwell::xlsx {
namespace {

// ColumnNumber ignores letter case ("z" is 26) and gives 0 past XFD, which is 16384, or for more
// than three letters. ParseCell returns (row, column) and accepts $ markers before either part.
TEST(CellReference, ColumnsAndCells) {
  EXPECT_EQ(ColumnNumber("A"), 1);
  EXPECT_EQ(ColumnNumber("z"), 26);
  EXPECT_EQ(ColumnNumber("AA"), 27);
  EXPECT_EQ(ColumnNumber("XFD"), 16384);
  EXPECT_EQ(ColumnNumber("XFE"), 0);
  EXPECT_EQ(ColumnNumber("ABCD"), 0);
  EXPECT_EQ(ColumnName(16384), "XFD");
  EXPECT_EQ(CellName(1048576, 28), "AB1048576");
  EXPECT_EQ(ParseCell("$B$7"), std::make_pair(7, 2));
  // Each string fails for its own reason: empty, letters only, digits only, row 0, one row past
  // 1048576, a column past XFD, trailing text, a doubled dollar, or a sign in the row.
  for (const char* bad : {"", "A", "7", "A0", "A1048577", "XFE1", "A1x", "$$A1", "A-1"}) {
    EXPECT_FALSE(ParseCell(bad)) << bad;
  }
}

// CellArea is (top row, left column, bottom row, right column). Reversed corners are put in order,
// whole columns span rows 1 to kMaxRows, and whole rows span all columns.
TEST(CellReference, Areas) {
  EXPECT_EQ(ParseArea("C3:A1"), (CellArea{1, 1, 3, 3}));
  EXPECT_EQ(ParseArea("$B:$D"), (CellArea{1, 2, host::kMaxRows, 4}));
  EXPECT_EQ(ParseArea("2:5"), (CellArea{2, 1, 5, host::kMaxColumns}));
  EXPECT_FALSE(ParseArea("A1:"));
  EXPECT_FALSE(ParseArea("A1:B"));
  // The second argument asks for $ markers. A full-height area is named as a column range, a
  // full-width one as a row range, and a one-cell area as its cell.
  EXPECT_EQ(AreaName({1, 2, host::kMaxRows, 2}, true), "$B:$B");
  EXPECT_EQ(AreaName({3, 1, 4, host::kMaxColumns}), "3:4");
  EXPECT_EQ(AreaName({2, 2, 2, 2}), "B2");
  // Areas are split on blanks, and "junk" is left out rather than failing the list.
  EXPECT_EQ(ParseAreaList("A1 B2:C3 junk").size(), 2u);
}

TEST(CellReference, SheetReferences) {
  // An apostrophe inside a quoted sheet name is doubled, and the parsed name has it single again.
  auto ref = ParseSheetReference("'Bob''s list'!$A$1:$B$2");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->sheet, "Bob's list");
  EXPECT_EQ(ref->areas.front(), (CellArea{1, 1, 2, 2}));
  ref = ParseSheetReference("Sheet1!$A:$A,Sheet1!$C$3");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->areas.size(), 2u);
  EXPECT_FALSE(ParseSheetReference("Sheet1!#REF!"));
  EXPECT_FALSE(ParseSheetReference("42"));
  // Names that read as an A1 cell, an R1C1 cell or a number are quoted even without blanks.
  EXPECT_EQ(QuotedSheet("Sheet1"), "Sheet1");
  EXPECT_EQ(QuotedSheet("Bob's list"), "'Bob''s list'");
  EXPECT_EQ(QuotedSheet("A1"), "'A1'");
  EXPECT_EQ(QuotedSheet("R2C3"), "'R2C3'");
  EXPECT_EQ(QuotedSheet("2024"), "'2024'");
}

// Relative offsets count from the given cell, so at row 10, column 3, R[-5]C is C5. Function names
// are upper-cased, quoted text is left as it is, and absolute R1C1 gets $ markers.
TEST(CellReference, FormulasBetweenR1C1AndA1) {
  struct Case {
    const char* r1c1;
    int32_t row, column;
    const char* a1;
  };
  const Case cases[] = {
      {"subtotal(9,r[-5]c:r[-1]c)", 10, 3, "SUBTOTAL(9,C5:C9)"},
      {"SUM(R1C1:R2C2)", 5, 5, "SUM($A$1:$B$2)"},
      {"RC[-1]*2", 3, 2, "A3*2"},
      {"R[1]C[1]&\"R1C1 in text\"", 1, 1, "B2&\"R1C1 in text\""},
      {"SUM(R2:R3)", 1, 1, "SUM($2:$3)"},
      {"SUM(C[1])", 1, 1, "SUM(B:B)"},
      {"'R1C1 sheet'!R1C1+Other!RC", 2, 2, "'R1C1 sheet'!$A$1+Other!B2"},
      {"round(rc,2)", 1, 1, "ROUND(A1,2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r1c1);
    const auto a1 = R1C1ToA1(c.r1c1, c.row, c.column);
    ASSERT_TRUE(a1);
    EXPECT_EQ(*a1, c.a1);
    // And back: relative references come out relative to the same cell.
    EXPECT_EQ(R1C1ToA1(A1ToR1C1(*a1, c.row, c.column), c.row, c.column), a1);
  }
  EXPECT_EQ(A1ToR1C1("SUBTOTAL(9,C5:C9)", 10, 3), "SUBTOTAL(9,R[-5]C:R[-1]C)");
  // LOG10 and 1.5E3 must not be read as cell references, and #REF! passes through unchanged.
  EXPECT_EQ(A1ToR1C1("LOG10(A1)+1.5E3", 1, 1), "LOG10(RC)+1.5E3");
  EXPECT_EQ(A1ToR1C1("Sheet1!#REF!", 1, 1), "Sheet1!#REF!");
  // References that leave the sheet are refused.
  EXPECT_FALSE(R1C1ToA1("R[-1]C", 1, 1));
  // Row 1 minus 1 is row 0, and column 1 plus 16384 is 16385; both fall outside the sheet.
  EXPECT_FALSE(R1C1ToA1("RC[16384]", 1, 1));
}

}  // namespace
}  // namespace tagwell::xlsx
