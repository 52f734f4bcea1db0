// Tests of the host value type: typed-input and number reading, arrays with
// their bounds, dates kept apart from numbers, sheet names and R1C1 references.

#include "support/host_values.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text.h"

namespace tagwell {
namespace {

struct InputCase {
  std::u16string input;
  HostValue expected;
};

TEST(ParseCellInput, ReadsTypedInputAsACellTakesIt) {
  const InputCase cases[] = {
      // Numbers, blanks around them ignored.
      {u"12", HostValue::Number(12)},
      {u"-2.5", HostValue::Number(-2.5)},
      {u"1e3", HostValue::Number(1000)},
      {u"1E-2", HostValue::Number(0.01)},
      {u"+7", HostValue::Number(7)},
      {u".5", HostValue::Number(0.5)},
      {u"5.", HostValue::Number(5)},
      {u"  42\t", HostValue::Number(42)},
      {u"1,234,567.5", HostValue::Number(1234567.5)},
      {u"(5)", HostValue::Number(-5)},
      // Booleans in any letter case.
      {u"TRUE", HostValue::Boolean(true)},
      {u"false", HostValue::Boolean(false)},
      {u" True ", HostValue::Boolean(true)},
      // Every standard error literal, in any letter case.
      {u"#NULL!", ErrorValue(2000)},
      {u"#DIV/0!", ErrorValue(2007)},
      {u"#VALUE!", ErrorValue(2015)},
      {u"#REF!", ErrorValue(2023)},
      {u"#NAME?", ErrorValue(2029)},
      {u"#NUM!", ErrorValue(2036)},
      {u"#N/A", ErrorValue(2042)},
      {u"#n/a", ErrorValue(2042)},
      // Nothing typed leaves the cell empty; blanks alone are a text.
      {u"", HostValue()},
      {u"  ", HostValue::Text(u"  ")},
      // Texts that only start like numbers or literals stay texts, as typed.
      {u"12abc", HostValue::Text(u"12abc")},
      {u" 12 abc", HostValue::Text(u" 12 abc")},
      {u"1e", HostValue::Text(u"1e")},
      {u"e3", HostValue::Text(u"e3")},
      {u"1,,000", HostValue::Text(u"1,,000")},
      {u",5", HostValue::Text(u",5")},
      {u"--5", HostValue::Text(u"--5")},
      {u"(-5)", HostValue::Text(u"(-5)")},
      {u"inf", HostValue::Text(u"inf")},
      {u"nan", HostValue::Text(u"nan")},
      {u"0x10", HostValue::Text(u"0x10")},
      {u"1e400", HostValue::Text(u"1e400")},
      {u"TRUEX", HostValue::Text(u"TRUEX")},
      {u"#N/A!", HostValue::Text(u"#N/A!")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCellInput(c.input), c.expected) << ToUtf8(c.input);
  }
}

TEST(ReadAsNumber, FollowsTheHostSeparators) {
  const NumberSeparators german{u',', u'.'};
  EXPECT_EQ(ReadAsNumber(u"1.234,5", german), 1234.5);
  EXPECT_EQ(ReadAsNumber(u"-0,25", german), -0.25);
  EXPECT_FALSE(ReadAsNumber(u"1,234.5", german));  // "." only between whole digits
  EXPECT_FALSE(ReadAsNumber(u"1.5", german));
  // The default is a "." decimal separator with "," between thousands.
  EXPECT_EQ(ReadAsNumber(u"1,000"), 1000);
  EXPECT_EQ(ReadAsNumber(u"-12,345.75e1"), -123457.5);
  // Thousands separators stand before groups of exactly three digits.
  EXPECT_FALSE(ReadAsNumber(u"1,5"));
  EXPECT_FALSE(ReadAsNumber(u"1,2345"));
  EXPECT_FALSE(ReadAsNumber(u"1,000,"));
  EXPECT_FALSE(ReadAsNumber(u""));
  EXPECT_FALSE(ReadAsNumber(u"."));
  EXPECT_FALSE(ReadAsNumber(u"-"));
  EXPECT_FALSE(ReadAsNumber(u"()"));
}

TEST(HostValue, DatesStayApartFromNumbers) {
  const HostValue date = HostValue::Date(36526.5);
  const HostValue number = HostValue::Number(36526.5);
  EXPECT_TRUE(date.IsDate());
  EXPECT_FALSE(date.IsNumber());
  EXPECT_NE(date, number);
  EXPECT_EQ(date.AsNumber(), 36526.5);
  EXPECT_EQ(ToValue2(date), number);

  // Accessors of another type answer neutral values instead of failing.
  EXPECT_EQ(date.AsText(), u"");
  EXPECT_FALSE(HostValue::Text(u"TRUE").AsBoolean());
  EXPECT_EQ(HostValue::Text(u"5").AsNumber(), 0);
  EXPECT_EQ(number.ErrorCode(), 0);
  EXPECT_EQ(HostValue().AsArray().RowCount(), 0);
}

TEST(HostValue, ErrorValuesKeepAnyCode) {
  EXPECT_EQ(ErrorValue(kErrorNA).ErrorCode(), 2042);
  EXPECT_EQ(ErrorValue(1234).ErrorCode(), 1234);
  EXPECT_TRUE(ErrorValue(1234).IsError());
  EXPECT_NE(ErrorValue(kErrorNA), ErrorValue(kErrorNum));
  EXPECT_EQ(ErrorLiteral(kErrorValue), u"#VALUE!");
  EXPECT_EQ(ErrorLiteral(kErrorDiv0), u"#DIV/0!");
  EXPECT_EQ(ErrorLiteral(1234), u"");
}

TEST(HostArray, KeepsBoundsOtherThanOne) {
  HostArray array(0, 2, -1, 0);  // rows 0..2, columns -1..0
  EXPECT_EQ(array.RowCount(), 3);
  EXPECT_EQ(array.ColumnCount(), 2);
  EXPECT_TRUE(array.Set(0, -1, HostValue::Text(u"first")));
  EXPECT_TRUE(array.Set(2, 0, HostValue::Date(2)));
  EXPECT_FALSE(array.Set(3, 0, HostValue::Number(1)));
  EXPECT_FALSE(array.Set(0, 1, HostValue::Number(1)));
  EXPECT_EQ(array.At(0, -1), HostValue::Text(u"first"));
  EXPECT_TRUE(array.At(1, 0).IsEmpty());
  EXPECT_TRUE(array.At(-5, 99).IsEmpty());  // outside: empty, never out of bounds

  // An array cannot be an element.
  EXPECT_TRUE(array.Set(1, 0, HostValue::Array(HostArray(1, 1, 1, 1))));
  EXPECT_EQ(array.At(1, 0), ErrorValue(kErrorValue));

  // Value2 form keeps the bounds and turns dates into numbers.
  const HostValue converted = ToValue2(HostValue::Array(array));
  ASSERT_TRUE(converted.IsArray());
  EXPECT_TRUE(converted.AsArray().SameShape(array));
  EXPECT_EQ(converted.AsArray().RowLower(), 0);
  EXPECT_EQ(converted.AsArray().ColumnLower(), -1);
  EXPECT_EQ(converted.AsArray().At(2, 0), HostValue::Number(2));
  EXPECT_EQ(converted.AsArray().At(0, -1), HostValue::Text(u"first"));

  // Same counts with other bounds are another shape.
  EXPECT_FALSE(HostArray(1, 3, 1, 2).SameShape(array));
  EXPECT_NE(HostArray(1, 3, 1, 2), HostArray(0, 2, -1, 0));
  // An upper bound below the lower one is an empty dimension.
  EXPECT_EQ(HostArray(5, 4, 1, 3).RowCount(), 0);
}

TEST(SheetNames, HostRulesForRenaming) {
  EXPECT_TRUE(IsValidSheetName(u"tagwell list1"));
  EXPECT_TRUE(IsValidSheetName(u"Bob's list"));
  EXPECT_TRUE(IsValidSheetName(std::u16string(31, u'x')));
  EXPECT_FALSE(IsValidSheetName(std::u16string(32, u'x')));
  EXPECT_FALSE(IsValidSheetName(u""));
  EXPECT_FALSE(IsValidSheetName(u"'quoted"));
  EXPECT_FALSE(IsValidSheetName(u"quoted'"));
  for (char16_t c : std::u16string(u"[]:*?/\\")) {
    EXPECT_FALSE(IsValidSheetName(std::u16string(u"a") + c + u"b")) << static_cast<int>(c);
  }
}

TEST(SheetNames, QuotedWhenAReferenceNeedsIt) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Sheet1", u"Sheet1"},
      {u"rock_1502d003", u"rock_1502d003"},
      {u"Лист1", u"Лист1"},
      {u"tagwell list1", u"'tagwell list1'"},
      {u"Bob's list", u"'Bob''s list'"},
      {u"a-b", u"'a-b'"},
      {u"2020", u"'2020'"},
      {u"A1", u"'A1'"},     // reads as a cell
      {u"XFD9", u"'XFD9'"},
      {u"R1C1", u"'R1C1'"},
      {u"r", u"'r'"},
      {u"C12", u"'C12'"},
      {u"XFE1", u"XFE1"},   // beyond the last column
      {u"ABCD1", u"ABCD1"},
  };
  for (const auto& [name, quoted] : cases) {
    EXPECT_EQ(QuoteSheetName(name), quoted) << ToUtf8(name);
  }
}

TEST(R1C1Reference, AbsoluteFormsOfCellsRowsAndColumns) {
  EXPECT_EQ(R1C1Reference(u"Sheet 1", {1, 1, 3, 2}), u"='Sheet 1'!R1C1:R3C2");
  EXPECT_EQ(R1C1Reference(u"Bob's list", {1, 1, 3, 2}), u"='Bob''s list'!R1C1:R3C2");
  EXPECT_EQ(R1C1Reference(u"Sheet1", {3, 1, 3, 33}), u"=Sheet1!R3C1:R3C33");
  EXPECT_EQ(R1C1Reference(u"Sheet1", {4, 2, 4, 2}), u"=Sheet1!R4C2");
  EXPECT_EQ(R1C1Reference(u"Sheet1", {1, 5, host::kMaxRows, 5}), u"=Sheet1!C5");
  EXPECT_EQ(R1C1Reference(u"Sheet1", {1, 1, host::kMaxRows, 3}), u"=Sheet1!C1:C3");
  EXPECT_EQ(R1C1Reference(u"Sheet1", {2, 1, 2, host::kMaxColumns}), u"=Sheet1!R2");
  EXPECT_EQ(R1C1Reference(u"Sheet1", {2, 1, 4, host::kMaxColumns}), u"=Sheet1!R2:R4");
}

TEST(DefinedNames, HostRulesForNames) {
  for (const std::u16string name : {u"kzr_Header", u"v2_TIT2", u"v1_", u"_x", u"\\x", u"ZZZ1", u"a.b"}) {
    EXPECT_TRUE(IsValidDefinedName(name)) << ToUtf8(name);
  }
  for (const std::u16string name : {u"", u"1abc", u"has space", u"A1", u"TIT2", u"R1C1", u"R", u"c", u"x-y"}) {
    EXPECT_FALSE(IsValidDefinedName(name)) << ToUtf8(name);
  }
  EXPECT_FALSE(IsValidDefinedName(std::u16string(256, u'n')));
}

}  // namespace
}  // namespace tagwell
