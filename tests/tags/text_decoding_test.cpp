// Tests of text decoding: encoding detection with byte-order marks, trimming and
// conversion of byte ranges in every encoding, and the values each frame kind's
// content reader gives, including the malformed contents that must yield nothing.

#include "tags/text_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/id3_builder.h"
#include "support/text.h"
#include "tags/frame_codecs.h"

namespace tagwell {
namespace {

using test::Bytes;
using test::Cat;
using test::kBomBE;
using test::kBomLE;
using test::Str;
using test::Utf16BE;
using test::Utf16LE;

// Printable form of values for failure messages.
std::string Show(const FrameValues& values) {
  // Builds a brace-wrapped list with each value quoted and followed by a comma, so {u"a", u""}
  // shows as {"a","",} and an empty list as {}.
  std::string out = "{";
  for (const auto& v : values) {
    out += "\"";
    for (char16_t c : v) {
      if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
      else {
        // A char16_t never exceeds 0xFFFF, so the escape is at most six characters plus the
        // terminator and fits in twelve.
        char hex[12];
        std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
        out += hex;
      }
    }
    out += "\",";
  }
  return out + "}";
}

// The code page of the 8-bit text in these cases.
constexpr uint32_t kCodePage = 1252;

class TextDecodingTest : public ::testing::Test {};

// DetectEncoding reads the encoding byte at content[0] and looks for text from offset k, which is
// 4 rather than 1 for frames with a language. A byte-order mark right at k is skipped, so
// textStart becomes k + 2 (3 for a plain frame, 6 after a language). When the first string is
// empty (two zero bytes at k), the next string's mark sets the byte order but textStart stays at
// k. Byte 1 with no mark, bytes 4 and 255, and k past the end all give kEncodingUnknown.
TEST_F(TextDecodingTest, DetectsEncodingFromByteAndByteOrderMark) {
  struct Case {
    const char* name;
    Bytes content;
    // The offset where the first string begins, past the encoding byte and any fixed fields before
    // the text.
    size_t k;
    int32_t code;
    size_t textStart;
  };
  const Case cases[] = {
      {"8-bit", {0, 'a'}, 1, kEncoding8Bit, 1},
      {"UTF-16 without BOM", {2, 0, 'a'}, 1, kEncodingUtf16BE, 1},
      {"UTF-8", {3, 'a'}, 1, kEncodingUtf8, 1},
      {"UTF-7", {0x80, 'a'}, 1, kEncodingUtf7, 1},
      {"LE mark", {1, 0xFF, 0xFE, 'a', 0}, 1, kEncodingUtf16BomLE, 3},
      {"BE mark", {1, 0xFE, 0xFF, 0, 'a'}, 1, kEncodingUtf16BomBE, 3},
      {"empty first string then LE mark", {1, 0, 0, 0xFF, 0xFE, 'a', 0}, 1, kEncodingUtf16BomLE, 1},
      {"empty first string then BE mark", {1, 0, 0, 0xFE, 0xFF, 0, 'a'}, 1, kEncodingUtf16BomBE, 1},
      {"empty first string without mark", {1, 0, 0, 'a', 0}, 1, kEncodingUnknown, 1},
      {"both zero at the very end", {1, 0, 0}, 1, kEncodingUnknown, 1},
      {"UTF-16 without any mark", {1, 'A', 0, 'B', 0}, 1, kEncodingUnknown, 1},
      {"encoding byte only", {1}, 1, kEncodingUnknown, 1},
      {"half a mark", {1, 0xFF}, 1, kEncodingUnknown, 1},
      {"byte 4", {4, 'a'}, 1, kEncodingUnknown, 1},
      {"byte 255", {255, 'a'}, 1, kEncodingUnknown, 1},
      {"nothing", {}, 1, kEncodingUnknown, 1},
      {"after a language", Cat({{1}, Str("eng"), kBomLE, {'d', 0}}), 4, kEncodingUtf16BomLE, 6},
      {"language then empty string", Cat({{1}, Str("eng"), {0, 0}, kBomBE}), 4, kEncodingUtf16BomBE, 4},
      {"offset beyond the content", {1, 'e'}, 4, kEncodingUnknown, 4},
  };
  for (const Case& c : cases) {
    const DetectedEncoding got = DetectEncoding(c.content, c.k);
    EXPECT_EQ(got.code, c.code) << c.name;
    // For kEncodingUnknown the returned textStart is not checked, so those cases just repeat k in
    // it.
    if (c.code != kEncodingUnknown) {
      EXPECT_EQ(got.textStart, c.textStart) << c.name;
    }
  }
}

// DecodeBytes decodes one byte range and trims trailing terminators. For 8-bit text only trailing
// zero bytes go, while leading and inner zeros stay as U+0000. For UTF-16, whole zero pairs are
// removed from the end before decoding, and a single byte left after the last full pair is
// dropped. Broken input does not fail: an unpaired surrogate stays, a cut UTF-8 sequence becomes
// U+FFFD, and an unknown or unassigned encoding code gives an empty string.
TEST_F(TextDecodingTest, DecodesAndTrimsEachEncoding) {
  struct Case {
    const char* name;
    int32_t code;
    Bytes bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"8-bit trailing zeros", kEncoding8Bit, {'a', 'b', 0, 0}, u"ab"},
      {"8-bit inner and leading zeros stay", kEncoding8Bit, {0, 'a', 0, 'b'}, std::u16string(u"\0a\0b", 4)},
      {"8-bit all zeros", kEncoding8Bit, {0, 0, 0}, u""},
      {"8-bit in code page 1252", kEncoding8Bit, {0xE9}, u"\u00E9"},
      {"LE", kEncodingUtf16BomLE, Cat({Utf16LE(u"AB"), {0, 0}}), u"AB"},
      {"BE with mark", kEncodingUtf16BomBE, Utf16BE(u"AB"), u"AB"},
      {"BE without mark", kEncodingUtf16BE, Cat({Utf16BE(u"\u00E9\u4E2D"), {0, 0, 0, 0}}), u"\u00E9\u4E2D"},
      {"odd byte ignored", kEncodingUtf16BomLE, {'A', 0, 'B'}, u"A"},
      // Pairs are counted from the end, not from the start: 41 00 00 00 00 loses
      // two pairs, and the odd 41 left over is ignored.
      {"pairs from the end, odd length", kEncodingUtf16BomLE, {'A', 0, 0, 0, 0}, u""},
      {"pairs from the end, even length", kEncodingUtf16BomLE, {'A', 0, 0, 0, 0, 0}, u"A"},
      {"zero pairs only", kEncodingUtf16BE, {0, 0, 0, 0}, u""},
      {"unpaired surrogate kept", kEncodingUtf16BomLE, {0x00, 0xD8, 'x', 0}, u"\xD800x"},
      {"UTF-8", kEncodingUtf8, {0xC3, 0xA9, 'x', 0}, u"\u00E9x"},
      {"UTF-8 supplementary", kEncodingUtf8, {0xF0, 0x9F, 0x8E, 0xB5}, u"\U0001F3B5"},
      {"UTF-8 cut sequence", kEncodingUtf8, {'a', 0xC3}, u"a\uFFFD"},
      {"UTF-7", kEncodingUtf7, Str("Hi +AOk-!"), u"Hi \u00E9!"},
      {"UTF-7 plus sign", kEncodingUtf7, Str("1 +- 1"), u"1 + 1"},
      {"unknown code", kEncodingUnknown, {'a'}, u""},
      {"unassigned code", 7, {'a'}, u""},
      {"empty range", kEncodingUtf8, {}, u""},
  };
  // Every case here uses kCodePage; the next test varies the code page.
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeBytes(c.code, c.bytes, kCodePage), c.expected) << c.name;
  }
}

// The code page argument decides how 8-bit text reads: the same byte gives U+00E9 under 1252 and
// U+0439 under 1251. ReadTextContent hands it on for encoding byte 0, and ReadFrameContent hands
// it on for URL frames, which have no encoding byte.
TEST_F(TextDecodingTest, EightBitTextFollowsTheCodePageGiven) {
  const Bytes e9{0xE9};
  EXPECT_EQ(DecodeBytes(kEncoding8Bit, e9, 1252), u"\u00E9");
  EXPECT_EQ(DecodeBytes(kEncoding8Bit, e9, 1251), u"\u0439");
  EXPECT_EQ(ReadTextContent(Cat({{0}, e9}), 1251), FrameValues{u"\u0439"});
  EXPECT_EQ(ReadFrameContent(FrameKind::Url, e9, 1251), FrameValues{u"\u0439"});
}

// One reader input and the exact list of values it must return, empty strings included.
struct ContentCase {
  const char* name;
  Bytes content;
  FrameValues expected;
};

// Runs each case through a reader with the fixed code page and prints both lists with Show, so a
// failure shows the values in readable form.
void ExpectValues(FrameValues (*reader)(std::span<const uint8_t>, uint32_t), const std::vector<ContentCase>& cases) {
  for (const ContentCase& c : cases) {
    const FrameValues got = reader(c.content, kCodePage);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got) << ", expected " << Show(c.expected);
  }
}

// ReadTextContent splits the text after the encoding byte at terminators of that encoding's width
// (one zero byte, or a zero unit aligned to two bytes) and returns every value, empty ones too.
// Input it cannot decode, such as byte 1 with no mark, an unknown encoding byte or empty content,
// still yields one empty value rather than an empty list. In UTF-16 a value without its own mark
// keeps the first value's byte order, and UTF-8 values drop a leading EF BB BF in the same way.
TEST_F(TextDecodingTest, TextFrames) {
  ExpectValues(ReadTextContent, {
      {"LE with mark", {1, 0xFF, 0xFE, 0x41, 0, 0x42, 0, 0, 0}, {u"AB"}},
      {"BE with mark", {1, 0xFE, 0xFF, 0, 0x41, 0, 0x42}, {u"AB"}},
      {"BE without mark", {2, 0, 0x41, 0, 0x42}, {u"AB"}},
      {"byte 1 without mark", {1, 0x41, 0, 0x42, 0}, {u""}},
      {"byte 4", {4, 'A'}, {u""}},
      {"byte 255", {255, 'A'}, {u""}},
      {"empty content", {}, {u""}},
      {"encoding byte only", {0}, {u""}},
      {"8-bit split at NUL", Cat({{0}, Str("A"), {0}, Str("B"), {0}}), {u"A", u"B"}},
      {"empty value between NULs", Cat({{0}, Str("A"), {0, 0}, Str("B")}), {u"A", u"", u"B"}},
      {"UTF-8 values", Cat({{3}, Str("\xC3\xA9"), {0}, Str("x")}), {u"\u00E9", u"x"}},
      // Every value may carry its own byte-order mark (ID3v2.4 asks for one per
      // value): it is dropped, and its byte order holds for that value.
      {"later value with its own mark",
       Cat({{1}, kBomLE, Utf16LE(u"A"), {0, 0}, kBomLE, Utf16LE(u"B")}), {u"A", u"B"}},
      {"later value with a mark of the other byte order",
       Cat({{1}, kBomLE, Utf16LE(u"A\u00E9"), {0, 0}, kBomBE, Utf16BE(u"B\u4E2D"), {0, 0}}), {u"A\u00E9", u"B\u4E2D"}},
      {"BE first, LE later", Cat({{1}, kBomBE, Utf16BE(u"A"), {0, 0}, kBomLE, Utf16LE(u"B")}), {u"A", u"B"}},
      {"later value without a mark is in the first one's order",
       Cat({{1}, kBomBE, Utf16BE(u"A"), {0, 0}, Utf16BE(u"B"), {0, 0}, kBomLE, Utf16LE(u"C")}), {u"A", u"B", u"C"}},
      {"empty later value of a mark alone", Cat({{1}, kBomLE, Utf16LE(u"A"), {0, 0}, kBomLE, {0, 0}, kBomLE, Utf16LE(u"C")}),
       {u"A", u"", u"C"}},
      {"empty first string then mark", Cat({{1}, {0, 0}, kBomLE, Utf16LE(u"B")}), {u"", u"B"}},
      {"mark written twice", Cat({{1}, kBomLE, kBomLE, Utf16LE(u"A")}), {u"A"}},
      // After the first value's own mark, FE FF in LE data is the character U+FFFE.
      {"first value starting with U+FFFE", Cat({{1}, kBomLE, Utf16LE(u"\uFFFEA")}), {u"\uFFFEA"}},
      {"later value starting with U+FFFE after its mark",
       Cat({{1}, kBomLE, Utf16LE(u"A"), {0, 0}, kBomLE, Utf16LE(u"\uFFFEB")}), {u"A", u"\uFFFEB"}},
      // Byte 2 is big-endian without marks: U+FEFF in front of a value goes, FF FE is U+FFFE.
      {"byte 2 with marks anyway", Cat({{2}, kBomBE, Utf16BE(u"A"), {0, 0}, kBomBE, Utf16BE(u"B")}), {u"A", u"B"}},
      {"byte 2 with FF FE", Cat({{2}, Utf16BE(u"\uFFFEA")}), {u"\uFFFEA"}},
      // The zero bytes of a unit that is not zero are no separator: 41 00 in BE is U+4100.
      {"zero bytes across units", Cat({{1}, kBomBE, {0x41, 0, 0, 0x42}}), {u"\u4100\u0042"}},
      {"UTF-8 values with marks", Cat({{3}, Str("\xEF\xBB\xBF" "A"), {0}, Str("\xEF\xBB\xBF" "B")}), {u"A", u"B"}},
      {"UTF-7", Cat({{0x80}, Str("+AOk-")}), {u"\u00E9"}},
  });
}

// Every case expects three values: the three-byte language, the description and the text, with
// only the text's terminator removed. The language is not simply cut at its first zero: 'e', 0,
// 'g' gives an empty language, while 'e', 'n', 0 gives "en". Content of only four bytes or none,
// one unterminated character after the language, or an unknown encoding all give three empty
// strings, while two or more unterminated bytes become the description with an empty text.
TEST_F(TextDecodingTest, CommentFrames) {
  ExpectValues(ReadLangDescTextContent, {
      // A comment is kept as it stands, but for its terminator: what is written
      // back of it is what was read.
      {"carriage returns and trailing blanks stay", Cat({{0}, Str("engd"), {0}, Str("a\r\nb  ")}),
       {u"eng", u"d", u"a\r\nb  "}},
      {"trailing control codes stay, the terminator goes", Cat({{0}, Str("engd"), {0}, Str("t \n\t"), {0}}),
       {u"eng", u"d", u"t \n\t"}},
      {"zero language", Cat({{0, 0, 0, 0}, Str("d"), {0}, Str("t")}), {u"", u"d", u"t"}},
      {"language with zero second byte", Cat({{0, 'e', 0, 'g'}, Str("d"), {0}, Str("t")}), {u"", u"d", u"t"}},
      {"language with zero third byte", Cat({{0, 'e', 'n', 0}, Str("d"), {0}, Str("t")}), {u"en", u"d", u"t"}},
      {"empty description, one-character text", Cat({{0}, Str("eng"), {0}, Str("x")}), {u"eng", u"", u"x"}},
      {"one character, no NUL", Cat({{0}, Str("eng"), Str("x")}), {u"", u"", u""}},
      {"description only", Cat({{0}, Str("eng"), Str("desc")}), {u"eng", u"desc", u""}},
      {"description and NUL only", Cat({{0}, Str("eng"), Str("desc"), {0}}), {u"eng", u"desc", u""}},
      {"one character and a CR", Cat({{0}, Str("eng"), Str("x\r")}), {u"eng", u"x\r", u""}},
      {"four bytes", {0, 'e', 'n', 'g'}, {u"", u"", u""}},
      {"nothing", {}, {u"", u"", u""}},
      {"unknown encoding", Cat({{7}, Str("engd"), {0}, Str("t")}), {u"", u"", u""}},
      {"only blanks after the language", Cat({{0}, Str("eng"), Str(" \r\r ")}), {u"eng", u" \r\r ", u""}},
      {"UTF-16 LE with marks", test::Comment16("eng", u"d", u"text"), {u"eng", u"d", u"text"}},
      {"UTF-16 BE with marks and CR LF",
       Cat({{1}, Str("deu"), kBomBE, Utf16BE(u"d"), {0, 0}, kBomBE, Utf16BE(u"a\r\nb \r"), {0, 0}}),
       {u"deu", u"d", u"a\r\nb \r"}},
      {"UTF-16 LE CR unit only in frame byte order",
       // U+0D00 (bytes 00 0D in LE) is not a carriage return and stays.
       Cat({{1}, Str("eng"), kBomLE, {0, 0}, kBomLE, Utf16LE(u"a\u0D00b")}), {u"eng", u"", u"a\u0D00b"}},
      {"empty description written without mark",
       Cat({{1}, Str("eng"), {0, 0}, kBomLE, Utf16LE(u"x")}), {u"eng", u"", u"x"}},
      {"UTF-16 without mark (byte 2)", Cat({{2}, Str("eng"), Utf16BE(u"d"), {0, 0}, Utf16BE(u"t")}),
       {u"eng", u"d", u"t"}},
      {"UTF-16 odd trailing byte", Cat({test::Comment16("eng", u"d", u"tx"), {'!'}}), {u"eng", u"d", u"tx"}},
      {"UTF-8", Cat({{3}, Str("eng"), Str("d"), {0}, Str("\xC3\xA9t\r")}), {u"eng", u"d", u"\u00E9t\r"}},
  });
}

// ReadDescTextContent gives exactly two values, description and value. Parts after the second
// terminator are dropped, and a missing value leaves the second empty. An unknown encoding byte or
// empty content gives two empty strings. A description with no terminator still comes back, unlike
// in user URL frames.
TEST_F(TextDecodingTest, UserTextFrames) {
  ExpectValues(ReadDescTextContent, {
      {"LE marks", Cat({{1}, kBomLE, Utf16LE(u"key"), {0, 0}, kBomLE, Utf16LE(u"val"), {0, 0}}), {u"key", u"val"}},
      {"BE marks", Cat({{1}, kBomBE, Utf16BE(u"key"), {0, 0}, kBomBE, Utf16BE(u"val")}), {u"key", u"val"}},
      {"empty description without mark", Cat({{1}, {0, 0}, kBomLE, Utf16LE(u"val")}), {u"", u"val"}},
      // The value's own mark decides its byte order, whatever the description's was.
      {"LE description, BE value", Cat({{1}, kBomLE, Utf16LE(u"k\u00E9y"), {0, 0}, kBomBE, Utf16BE(u"v\u4E2D"), {0, 0}}),
       {u"k\u00E9y", u"v\u4E2D"}},
      {"BE description, LE value", Cat({{1}, kBomBE, Utf16BE(u"key"), {0, 0}, kBomLE, Utf16LE(u"val")}), {u"key", u"val"}},
      {"value without a mark", Cat({{1}, kBomLE, Utf16LE(u"key"), {0, 0}, Utf16LE(u"val")}), {u"key", u"val"}},
      {"further parts dropped", Cat({{0}, Str("a"), {0}, Str("b"), {0}, Str("c")}), {u"a", u"b"}},
      {"no value", Cat({{0}, Str("a")}), {u"a", u""}},
      {"UTF-8", Cat({{3}, Str("k"), {0}, Str("\xC3\xA9")}), {u"k", u"\u00E9"}},
      {"UTF-16 without mark", Cat({{2}, Utf16BE(u"k"), {0, 0}, Utf16BE(u"v")}), {u"k", u"v"}},
      {"unknown encoding", Cat({{9}, Str("k"), {0}, Str("v")}), {u"", u""}},
      {"nothing", {}, {u"", u""}},
  });
}

// ReadDescUrlContent decodes only the description in the frame's encoding, and the URL after the
// terminator is read as 8-bit text in the given code page even after a UTF-16 description, so 0xE9
// there becomes U+00E9. Without a terminator both values are empty.
TEST_F(TextDecodingTest, UserUrlFrames) {
  ExpectValues(ReadDescUrlContent, {
      {"UTF-16 description, 8-bit URL", Cat({{1}, kBomLE, Utf16LE(u"d"), {0, 0}, Str("http://x.org/\xE9")}),
       {u"d", u"http://x.org/\u00E9"}},
      {"8-bit", Cat({{0}, Str("d"), {0}, Str("http://a")}), {u"d", u"http://a"}},
      {"empty description", Cat({{0}, {0}, Str("http://a")}), {u"", u"http://a"}},
      {"nothing after the terminator", Cat({{0}, Str("d"), {0}}), {u"d", u""}},
      {"no terminator", Cat({{0}, Str("d")}), {u"", u""}},
      // The zero bytes straddle two units, so they are no terminator.
      {"misaligned zero bytes", Cat({{1}, kBomLE, {'d', 0, 0, 'u', 'r'}}), {u"", u""}},
      {"UTF-16 without mark", Cat({{2}, Utf16BE(u"d"), {0, 0}, Str("u")}), {u"d", u"u"}},
      {"unknown encoding", Cat({{4}, Str("d"), {0}, Str("u")}), {u"", u""}},
  });
}

// URL frames have no encoding byte: the whole content is one 8-bit value in the given code page,
// with trailing zeros trimmed as in DecodeBytes.
TEST_F(TextDecodingTest, UrlFrames) {
  ExpectValues(ReadUrlContent, {
      {"plain", Str("http://a.b/"), {u"http://a.b/"}},
      {"trailing zeros", Cat({Str("http://a"), {0, 0}}), {u"http://a"}},
      {"8-bit", Str("http://\xE9"), {u"http://\u00E9"}},
      {"empty", {}, {u""}},
  });
}

// Text, DescText and DescUrl all read the same content as the two values "a" and "b", while Url
// and MultiUrl take their whole content as one URL with no encoding byte.
TEST_F(TextDecodingTest, DispatchesByKind) {
  // Encoding byte 0, then "a", NUL, "b", which the text, user text and user URL readers all split
  // the same way.
  const Bytes content = Cat({{0}, Str("a"), {0}, Str("b")});
  EXPECT_EQ(ReadFrameContent(FrameKind::Text, content, kCodePage), (FrameValues{u"a", u"b"}));
  EXPECT_EQ(ReadFrameContent(FrameKind::DescText, content, kCodePage), (FrameValues{u"a", u"b"}));
  EXPECT_EQ(ReadFrameContent(FrameKind::DescUrl, content, kCodePage), (FrameValues{u"a", u"b"}));
  EXPECT_EQ(ReadFrameContent(FrameKind::Url, Str("u"), kCodePage), FrameValues{u"u"});
  EXPECT_EQ(ReadFrameContent(FrameKind::MultiUrl, Str("u"), kCodePage), FrameValues{u"u"});
  EXPECT_EQ(ReadFrameContent(FrameKind::LangDescText, test::Comment8("eng", "d", "t"), kCodePage),
            (FrameValues{u"eng", u"d", u"t"}));
  // Other is the one kind here that returns an empty list; the readers above return empty strings
  // even for empty content.
  EXPECT_TRUE(ReadFrameContent(FrameKind::Other, content, kCodePage).empty());
}

}  // namespace
}  // namespace tagwell
