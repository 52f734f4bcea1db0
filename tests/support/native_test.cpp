// The plain-ASCII test over UTF-16 text, two units per step.

#include <gtest/gtest.h>

#include <string>

#include "support/native.h"

namespace tagwell {
namespace {

TEST(PlainAscii, Cases) {
  struct Case {
    std::u16string text;
    int32_t expected;
  } cases[] = {
      {u"", 1},
      {u"a", 1},
      {u"A", 1},  // one unit, tested alone
      {u"abc", 1},
      {u"abcd", 1},
      {std::u16string(u"\x7F"), 1},
      {u"\u00E9", 0},
      {u"abc\u0100", 0},
      {u"\u007F\u0080", 0},
      {u"ab\u0080", 0},  // odd last unit above the range
      {u"\u0080ab", 0},
      {u"x\uFF00", 0},   // a high byte alone is enough
      {std::u16string(1000, u'z') + u"\u00FF", 0},
      {std::u16string(1001, u'z'), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainAscii(c.text), c.expected) << c.text.size();
  }
  EXPECT_EQ(IsPlainAscii(nullptr, 0), 1);
  EXPECT_EQ(IsPlainAscii(nullptr, 5), 1);  // an absent text
}

TEST(PlainAscii, ReadsOnlyTheGivenUnits) {
  // A view into a longer buffer: units past its end must not count.
  const std::u16string buffer = u"abc\u00E9";
  EXPECT_EQ(IsPlainAscii(buffer.data(), 3), 1);
  EXPECT_EQ(IsPlainAscii(buffer.data(), 4), 0);
}

}  // namespace
}  // namespace tagwell
