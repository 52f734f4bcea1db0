// UTF-16 to UTF-8 as files, terminals and workbook cells get it: every length
// of sequence, surrogates paired and lone, and appending behind what a reused
// buffer already holds.

#include <gtest/gtest.h>

#include <string>

#include "support/text.h"

namespace tagwell {
namespace {

TEST(Utf8, UnitsBecomeTheirSequencesAndLoneSurrogatesAsAsked) {
  struct Case {
    std::u16string text;
    std::string replaced;  // lone surrogates as U+FFFD
    std::string kept;      // lone surrogates as their own 3-byte sequence
  } cases[] = {
      {u"", "", ""},
      {u"plain ASCII \x7f", "plain ASCII \x7f", "plain ASCII \x7f"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
      {u"caf\u00e9 \u07ff", "caf\xC3\xA9 \xDF\xBF", "caf\xC3\xA9 \xDF\xBF"},
      {u"\u0800\u20ac\uffff", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
      {u"\U0001F3B5\U0010FFFF", "\xF0\x9F\x8E\xB5\xF4\x8F\xBF\xBF", "\xF0\x9F\x8E\xB5\xF4\x8F\xBF\xBF"},
      {u"x\xD83C", "x\xEF\xBF\xBD", "x\xED\xA0\xBC"},                       // a lead at the end
      {u"\xDF35y", "\xEF\xBF\xBDy", "\xED\xBC\xB5y"},                       // a trail first
      {u"\xD83C\xD83C\xDF35", "\xEF\xBF\xBD\xF0\x9F\x8C\xB5", "\xED\xA0\xBC\xF0\x9F\x8C\xB5"},  // two leads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replaced);
    EXPECT_EQ(ToUtf8(c.text), c.replaced);
    EXPECT_EQ(ToUtf8(c.text, true), c.kept);
    EXPECT_EQ(FromUtf8(c.kept, true), c.text);
    // Appended behind text already there, that text stays as it was.
    std::string buffer = "head\xC3\xA9";
    AppendUtf8(buffer, c.text);
    EXPECT_EQ(buffer, "head\xC3\xA9" + c.replaced);
  }
}

}  // namespace
}  // namespace tagwell
