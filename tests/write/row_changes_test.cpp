// When a cell read back from a list counts as the value Read put there: what
// spreadsheet programs do to untouched cells must not count as an edit, and
// real edits must.

#include <gtest/gtest.h>

#include "write/row_changes.h"

namespace tagwell::test {
namespace {

// SameCell takes the cell read back first and the value Read put there second. Text must match
// exactly, except that LF stands for CR LF; an empty text is an empty cell; a number matches a
// date within half a second or a text that reads as the same number; a Boolean never matches a
// text.
TEST(SameCellTest, UntouchedCellsAndRealEdits) {
  // Half a second as a fraction of a day, about 5.8e-6; the case two of these later is a whole
  // second off and counts as an edit.
  const double halfSecond = 0.5 / 86400;
  struct Case {
    const char* what;
    HostValue cell;
    HostValue rendered;
    bool same;
  };
  const Case cases[] = {
      {"empty and empty", HostValue(), HostValue(), true},
      {"the empty text is an empty cell", HostValue::Text(u""), HostValue(), true},
      {"same text", HostValue::Text(u"Title "), HostValue::Text(u"Title "), true},
      {"a trailing blank is an edit", HostValue::Text(u"Title"), HostValue::Text(u"Title "), false},
      {"letter case is an edit", HostValue::Text(u"title"), HostValue::Text(u"Title"), false},
      {"CR LF kept as LF by a spreadsheet", HostValue::Text(u"a\nb"), HostValue::Text(u"a\r\nb"), true},
      {"a line break added", HostValue::Text(u"a\nb"), HostValue::Text(u"ab"), false},
      {"a cleared cell is an edit", HostValue(), HostValue::Text(u"Title"), false},
      {"a date rounded by a spreadsheet", HostValue::Number(38124.4375000001), HostValue::Date(38124.4375), true},
      {"a date a second later", HostValue::Number(38124.4375 + 2 * halfSecond), HostValue::Date(38124.4375), false},
      {"digits retyped over a year text", HostValue::Number(1999), HostValue::Text(u"1999"), true},
      {"another year typed", HostValue::Number(2001), HostValue::Text(u"1999"), false},
      {"a text that is no number", HostValue::Number(3), HostValue::Text(u"3/12"), false},
      {"a date typed into a track cell", HostValue::Date(46093), HostValue::Text(u"3/12"), false},
      {"a Boolean against a text", HostValue::Boolean(true), HostValue::Text(u"True"), false},
  };
  // c.what names the failing case.
  for (const Case& c : cases) EXPECT_EQ(SameCell(c.cell, c.rendered), c.same) << c.what;
}

}  // namespace
}  // namespace tagwell::test
