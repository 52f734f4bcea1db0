// File names between bytes and library text: the "\xHH" form of bytes that are
// not UTF-8, and the way back to the exact bytes.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/path_bytes.h"
#include "support/text.h"

namespace tagwell {
namespace {

TEST(PathBytes, NamesShowAsTextWithEachByteOutsideUtf8Escaped) {
  struct Case {
    std::string bytes;
    std::u16string shown;
    bool rawBytes;
  } cases[] = {
      {"plain.mp3", u"plain.mp3", false},
      {"caf\xC3\xA9.mp3", u"caf\u00e9.mp3", false},
      {"\xF0\x9F\x8E\xB5 song.mp3", u"\U0001F3B5 song.mp3", false},
      {"caf\xE9.mp3", u"caf\\xE9.mp3", true},                    // Latin-1
      {"\x8A\x79\x8B\xC8.mp3", u"\\x8Ay\\x8B\\xC8.mp3", true},    // Shift-JIS
      {"a\xC3(b", u"a\\xC3(b", true},                            // a lead byte without its continuation
      {"\xC0\xAF", u"\\xC0\\xAF", true},                         // overlong "/"
      {"\xE0\x80\xAF", u"\\xE0\\x80\\xAF", true},                // overlong, three bytes
      {"\xED\xA0\x80", u"\\xED\\xA0\\x80", true},                // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\\xF4\\x90\\x80\\x80", true},       // above U+10FFFF
      {"end\xE2\x82", u"end\\xE2\\x82", true},                   // cut short at the end
      {"\xFF\xFE", u"\\xFF\\xFE", true},
      // A backslash that would read as an escape is escaped itself; others stay.
      {"a\\xE9b", u"a\\x5CxE9b", false},
      {"a\\x5C", u"a\\x5Cx5C", false},
      {"a\\xe9", u"a\\x5Cxe9", false},
      {"a\\x41 \\n \\x", u"a\\x41 \\n \\x", false},
      {"\\\xE9", u"\\\\xE9", true},
      {"", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::u16string shown = FromNativePath(c.bytes);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(ToNativePath(shown), c.bytes);
    EXPECT_EQ(HoldsRawBytes(shown), c.rawBytes);
  }
}

TEST(PathBytes, TypedTextBecomesItsBytes) {
  struct Case {
    std::u16string typed;
    std::string bytes;
  } cases[] = {
      {u"caf\u00e9 new.mp3", "caf\xC3\xA9 new.mp3"},
      {u"caf\\xe9.mp3", "caf\xE9.mp3"},      // lower-case digits too
      {u"caf\\xC3\\xA9.mp3", "caf\xC3\xA9.mp3"},
      {u"a\\x41", "a\\x41"},                 // below 0x80: not a byte escape
      {u"a\\x5c", "a\\"},
      {u"a\\xG1\\x9", "a\\xG1\\x9"},
      {u"a\\XE9", "a\\XE9"},
      {u"lone \xDCE9", "lone \xEF\xBF\xBD"},  // an unpaired surrogate is no byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.typed));
    EXPECT_EQ(ToNativePath(c.typed), c.bytes);
    // Read shows the file under its one form, which gives the same bytes.
    EXPECT_EQ(ToNativePath(FromNativePath(c.bytes)), c.bytes);
    // A folder's bytes and then the name's are the bytes of the whole path.
    std::string path = ToNativePath(u"/caf\\xE9 \u00e9/");
    AppendNativePath(path, c.typed);
    EXPECT_EQ(path, "/caf\xE9 \xC3\xA9/" + c.bytes);
  }
}

TEST(PathBytes, AnyBytesComeBackExactly) {
  std::mt19937 random(20240501);
  const std::string alphabet = std::string("\\xX59aFf/.") + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\x80\xBF\xFF\xED\xA0";
  for (int round = 0; round < 5000; ++round) {
    std::string bytes;
    const size_t length = random() % 12;
    for (size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    const std::u16string shown = FromNativePath(bytes);
    ASSERT_EQ(ToNativePath(shown), bytes) << "round " << round;
    ASSERT_EQ(FromNativePath(ToNativePath(shown)), shown) << "round " << round;
  }
}

}  // namespace
}  // namespace tagwell
