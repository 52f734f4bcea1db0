// Tests of the summary texts: thousands grouping at every group boundary and
// for negative numbers, and the shape of the moment's text.

#include "support/format.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/text.h"

namespace tagwell {
namespace {

TEST(FormatTest, ThousandsGroupedByComma) {
  struct Case {
    int64_t value;
    std::u16string text;
  };
  const Case cases[] = {
      {0, u"0"},
      {999, u"999"},
      {1000, u"1,000"},
      {100000, u"100,000"},
      {4294967296LL, u"4,294,967,296"},
      {-1234567, u"-1,234,567"},
      {-999, u"-999"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.value), c.text) << c.value;
}

TEST(FormatTest, NowIsDateAndTimeToTheSecond) {
  const std::string now = ToUtf8(NowText());
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << now;
}

}  // namespace
}  // namespace tagwell
