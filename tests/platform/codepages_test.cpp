// Tests of the ICU code page layer: locale to system pages, which Windows pages
// are installed, conversions both ways, default characters and output limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/codepage_table.h"
#include "platform/codepages_icu.h"
#include "support/codepages.h"

namespace tagwell {
namespace {

// Builds a byte string from int values so bytes above 0x7F can be written as numbers;
// static_cast<char> keeps the low 8 bits, so 0xFC becomes the single byte 0xFC whether char is
// signed or not.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Reinterprets the string's chars as uint8_t so the span covers exactly bytes.size() bytes,
// including embedded zero bytes, before handing them to ToText for the given page.
std::u16string Text(CodePages& pages, const std::string& bytes, uint32_t codePage) {
  return pages.ToText(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), codePage);
}

// Bytes of a page and the text they read as.
struct ReadCase {
  uint32_t codePage;
  std::string bytes;
  // Compared against the whole decoded result, so one extra or one missing character fails the
  // case.
  const char16_t* text;
};

// Every case goes through the shared system instance; SCOPED_TRACE adds the page number to each
// failure message so the failing table row can be found.
void ExpectReadAs(std::span<const ReadCase> cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(Text(SystemCodePages(), c.bytes, c.codePage), c.text);
  }
}

// Yields the 95 characters 0x20 (space) through 0x7E (tilde) in order, which is every printable
// ASCII character and no control character.
std::u16string PrintableAscii() {
  std::u16string text;
  for (char16_t c = 0x20; c <= 0x7E; ++c) text.push_back(c);
  return text;
}

// ---------------------------------------------------------------------------
// Locale -> system ANSI / OEM / Mac pages

TEST(SystemCodePagesForLocale, MapsLanguagesLikeWindows) {
  // One row per locale string, with the ANSI, OEM and Mac pages it must give.
  struct Case {
    const char* locale;
    uint32_t ansi, oem, mac;
  };
  // Language and region both count: "en" keeps OEM 437 while en_GB gets 850, and sr_RS@latin moves
  // from the Cyrillic pages to 1250/852/10082. The charset after the dot does not choose the
  // pages: ja_JP.eucJP still gives 932, and RU_ru.KOI8-R gives the same as ru_RU.UTF-8. Empty, C
  // and POSIX fall back to 1252/437/10000.
  const Case cases[] = {
      {"", 1252, 437, 10000},
      {"C", 1252, 437, 10000},
      {"POSIX", 1252, 437, 10000},
      {"C.UTF-8", 1252, 437, 10000},
      {"en_US.UTF-8", 1252, 437, 10000},
      {"en", 1252, 437, 10000},
      {"en_GB.UTF-8", 1252, 850, 10000},
      {"de_DE@euro", 1252, 850, 10000},
      {"fr_CA.ISO-8859-1", 1252, 850, 10000},
      {"is_IS", 1252, 850, 10079},
      {"ru_RU.UTF-8", 1251, 866, 10007},
      {"RU_ru.KOI8-R", 1251, 866, 10007},
      {"uk_UA.UTF-8", 1251, 866, 10017},
      {"sr_RS", 1251, 855, 10007},
      {"sr_RS@latin", 1250, 852, 10082},
      {"ja_JP.eucJP", 932, 932, 10001},
      {"el_GR.UTF-8", 1253, 737, 10006},
      {"tr_TR", 1254, 857, 10081},
      {"he_IL", 1255, 862, 10005},
      {"ar_EG.UTF-8", 1256, 720, 10004},
      {"fa_IR", 1256, 720, 10004},
      {"lt_LT", 1257, 775, 10029},
      {"lv_LV", 1257, 775, 10029},
      {"et_EE", 1257, 775, 10029},
      {"vi_VN", 1258, 1258, 10000},
      {"th_TH.TIS-620", 874, 874, 10021},
      {"pl_PL.UTF-8", 1250, 852, 10029},
      {"cs_CZ", 1250, 852, 10029},
      {"hu_HU", 1250, 852, 10029},
      {"sk_SK", 1250, 852, 10029},
      {"sl_SI", 1250, 852, 10029},
      {"ro_RO", 1250, 852, 10010},
      {"hr_HR", 1250, 852, 10082},
      {"zh_CN.GB18030", 936, 936, 10008},
      {"zh_SG", 936, 936, 10008},
      {"zh", 936, 936, 10008},
      {"zh_TW.Big5", 950, 950, 10002},
      {"zh_HK.UTF-8", 950, 950, 10002},
      {"ko_KR.EUC-KR", 949, 949, 10003},
      {"hi_IN", 1252, 850, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // All three pages come from one call, and each is checked on its own so a failure names the
    // field that differs.
    const SystemCodePageSet pages = SystemCodePagesForLocale(c.locale);
    EXPECT_EQ(pages.ansi, c.ansi);
    EXPECT_EQ(pages.oem, c.oem);
    EXPECT_EQ(pages.mac, c.mac);
  }
}

// Changes the process environment; only EXPECT checks run between saving and restoring the three
// variables, so a failing case cannot skip the restore at the end and leak values into later
// tests.
TEST(SystemCodePagesFromEnvironment, LcAllThenLcCtypeThenLang) {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // Stays empty when the variable was unset, so the restore loop unsets it again instead of
  // setting it to an empty string.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  }

  struct Case {
    const char* values[3];  // LC_ALL, LC_CTYPE, LANG; nullptr = unset
    uint32_t ansi;
  };
  // Precedence traced: in the third row LC_ALL is empty, so LC_CTYPE ru_RU beats LANG ja_JP and
  // gives 1251; in the fourth, LC_ALL el_GR beats both and gives 1253; in the last, LC_ALL "C" is
  // non-empty, so it wins over the Russian LC_CTYPE and gives 1252.
  const Case cases[] = {
      {{nullptr, nullptr, nullptr}, 1252},
      {{nullptr, nullptr, "ja_JP.UTF-8"}, 932},
      {{"", "ru_RU.UTF-8", "ja_JP.UTF-8"}, 1251},  // empty counts as unset
      {{"el_GR.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8"}, 1253},
      {{"C", "ru_RU.UTF-8", nullptr}, 1252},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      // Each variable is set or unset in every row, so no value from the row before carries over.
      if (c.values[i] == nullptr) {
        unsetenv(names[i]);
      } else {
        setenv(names[i], c.values[i], 1);
      }
    }
    // The message lists the three values in LC_ALL, LC_CTYPE, LANG order, with "-" for an unset
    // one.
    EXPECT_EQ(SystemCodePagesFromEnvironment().ansi, c.ansi)
        << (c.values[0] ? c.values[0] : "-") << " / " << (c.values[1] ? c.values[1] : "-")
        << " / " << (c.values[2] ? c.values[2] : "-");
  }

  // Puts back what was saved before the test began.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

// ---------------------------------------------------------------------------
// Which pages are installed

// The offered code page list, in its order (1200 twice; 0 and 2 are symbolic).
constexpr uint32_t kCodePageList[] = {
    1200,  0,     2,     1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,
    874,   932,   936,   949,   950,   10000, 10001, 10002, 10003, 10004, 10005, 10006,
    10007, 10008, 10010, 10017, 10029, 10079, 10081, 10082, 28591, 28592, 28593, 28594,
    28595, 28596, 28597, 28598, 28599, 28605, 1361,  20866, 21866, 1026,  20000, 20001,
    20002, 20003, 20004, 20005, 20105, 20106, 20107, 20108, 20127, 20261, 20269, 20273,
    20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420, 20423, 20424, 20833, 20838,
    20871, 20880, 20905, 21025, 21027, 37,    437,   500,   65000, 65001, 708,   720,
    737,   775,   850,   852,   855,   857,   860,   861,   862,   863,   864,   865,
    866,   869,   870,   875,   1200,  1201,  29001, 50001, 50220, 50221, 50222, 50225,
    50227, 50229, 50930, 50931, 50932, 50933, 50935, 50936, 50937, 50939, 50949, 50950,
    51251, 51253, 51256, 51932, 51936, 51949, 51950, 52936, 57002, 57003, 57004, 57005,
    57006, 57007, 57008, 57009, 57010, 57011};
// Fails the build if an entry is added or dropped; the 138 entries hold 1200 twice, which gives
// the 137 distinct numbers checked below.
static_assert(std::size(kCodePageList) == 138);

// What ICU (72) provides for each real number of the list: the maximum bytes
// per character, or 0 when the page is not installed. A future ICU that drops
// or changes one of these shows up here.
const std::map<uint32_t, int>& ExpectedMaxSizes() {
  // The map is built once, on first call, by an immediately invoked lambda; C++ makes that static
  // initialization happen once even with threads.
  static const std::map<uint32_t, int> expected = [] {
    std::map<uint32_t, int> m;
    for (uint32_t n : {37,    437,   500,   708,   720,   737,   775,   850,   852,   855,
                       857,   860,   861,   862,   863,   864,   865,   866,   869,   870,
                       874,   875,   1026,  1250,  1251,  1252,  1253,  1254,  1255,  1256,
                       1257,  1258,  10000, 10006, 10007, 10017, 10029, 10081, 20127, 20273,
                       20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420, 20424, 20838,
                       20866, 20871, 21025, 21866, 28591, 28592, 28593, 28594, 28595, 28596,
                       28597, 28598, 28599, 28605}) {
      // Single-byte pages, including the EBCDIC ones such as 37 and 500.
      m[n] = 1;
    }
    // Double-byte pages: at most two bytes per character.
    for (uint32_t n : {932, 936, 949, 950, 51936, 51949}) m[n] = 2;
    for (uint32_t n : {50930, 50933, 50935, 50937, 50939, 51932}) m[n] = 3;
    // UTF-8 (65001) is grouped here, since one character can take up to four bytes.
    for (uint32_t n : {51950, 52936, 57002, 57003, 57004, 57005, 57006, 57007, 57008, 57009,
                       57010, 57011, 65001}) {
      m[n] = 4;
    }
    // UTF-7 alone reports five bytes per character.
    m[65000] = 5;
    // The stateful ISO-2022-JP family, whose escape sequences raise the per-character maximum.
    for (uint32_t n : {50220, 50221, 50222}) m[n] = 6;
    for (uint32_t n : {50225, 50227, 50229}) m[n] = 8;
    // Numbers that are in the list but have no converter, so IsValid and Info must both report
    // them missing; 1200 and 1201 are among them.
    for (uint32_t n : {1200,  1201,  1361,  10001, 10002, 10003, 10004, 10005, 10008, 10010,
                       10079, 10082, 20000, 20001, 20002, 20003, 20004, 20005, 20105, 20106,
                       20107, 20108, 20261, 20269, 20423, 20833, 20880, 20905, 21027, 29001,
                       50001, 50931, 50932, 50936, 50949, 50950, 51251, 51253, 51256}) {
      m[n] = 0;
    }
    return m;
  }();
  return expected;
}

TEST(IcuCodePages, InstalledPagesOfTheList) {
  CodePages& pages = SystemCodePages();
  const auto& expected = ExpectedMaxSizes();
  // The set drops the second 1200, which leaves 137 numbers.
  std::set<uint32_t> distinct(std::begin(kCodePageList), std::end(kCodePageList));
  EXPECT_EQ(distinct.size(), 137u);
  // 135 is the 137 distinct numbers minus the two symbolic ones.
  EXPECT_EQ(expected.size(), 135u);  // all but the symbolic 0 and 2

  for (uint32_t number : distinct) {
    // Symbolic numbers resolve per locale, so they have no fixed entry in the expected map and are
    // skipped.
    if (number == kCodePageAnsi || number == kCodePageMac) continue;
    SCOPED_TRACE(number);
    // Each real number must be in the expected map and in the row table with a description, even
    // when it is not installed; ASSERT ends the test at the first number that is not.
    ASSERT_TRUE(expected.count(number));
    const CodePageRow* row = FindCodePageRow(number);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->description, nullptr);

    const int maxSize = expected.at(number);
    // Installed exactly when the expected size is non-zero; IsValid and Info must agree on this.
    EXPECT_EQ(pages.IsValid(number), maxSize != 0);
    const std::optional<CodePageInfo> info = pages.Info(number);
    ASSERT_EQ(info.has_value(), maxSize != 0);
    if (!info) continue;
    EXPECT_EQ(info->number, number);
    EXPECT_EQ(info->maxCharSize, maxSize);
    // Display names start with the number and two spaces before the parenthesis, as in "1252
    // (ANSI - Latin I)".
    const std::string prefix = std::to_string(number) + "  (";
    // The prefix is widened char by char, which is exact because it holds only ASCII digits,
    // spaces and a parenthesis.
    EXPECT_EQ(info->name.substr(0, prefix.size()), std::u16string(prefix.begin(), prefix.end()));
    EXPECT_EQ(info->name.back(), u')');
  }
}

TEST(IcuCodePages, DisplayNamesAndSizes) {
  CodePages& pages = SystemCodePages();
  const struct {
    uint32_t number;
    const char16_t* name;
    int maxSize;
  } cases[] = {
      {1252, u"1252  (ANSI - Latin I)", 1},
      {866, u"866  (OEM - Russian)", 1},
      {932, u"932  (ANSI/OEM - Japanese Shift-JIS)", 2},
      {20127, u"20127  (US-ASCII)", 1},
      {65001, u"65001  (UTF-8)", 4},
      {65000, u"65000  (UTF-7)", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const auto info = pages.Info(c.number);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, c.name);
    EXPECT_EQ(info->maxCharSize, c.maxSize);
  }
}

TEST(IcuCodePages, UnavailablePagesConvertNothing) {
  CodePages& pages = SystemCodePages();
  // UTF-16 is handled by the tag code itself; the others have no ICU converter
  // or are no code page at all.
  for (uint32_t number : {1200u, 1201u, 20105u, 10001u, 12345u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(number);
    // A missing page fails quietly in all four calls: invalid, no info, empty text, and empty
    // bytes with usedDefaultChar false; 0xFFFFFFFF checks the top of the uint32_t range.
    EXPECT_FALSE(pages.IsValid(number));
    EXPECT_FALSE(pages.Info(number).has_value());
    EXPECT_EQ(Text(pages, "abc", number), u"");
    const EncodedText encoded = pages.ToBytes(u"abc", number);
    EXPECT_EQ(encoded.bytes, "");
    EXPECT_FALSE(encoded.usedDefaultChar);
  }
}

// ---------------------------------------------------------------------------
// Symbolic pages

TEST(IcuCodePages, SymbolicPagesResolveToTheLocalePages) {
  // The three numbers are taken in ANSI, OEM, Mac order, as the symbolic cases below resolve to
  // 1251, 866 and 10007 in turn.
  auto russian = MakeIcuCodePages({1251, 866, 10007});
  const struct {
    uint32_t symbolic, number;
    std::string letterPe;  // U+041F in that page
  } cases[] = {
      {kCodePageAnsi, 1251, Bytes({0xCF})},
      {kCodePageOem, 866, Bytes({0x8F})},
      {kCodePageMac, 10007, Bytes({0x8F})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbolic);
    const auto info = russian->Info(c.symbolic);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->number, c.number);
    // A symbolic page carries the name of the real page it stands for.
    EXPECT_EQ(info->name, russian->Info(c.number)->name);
    // Reading and writing both go through the resolved page: the same letter is 0xCF under ANSI
    // 1251 but 0x8F under 866 and 10007.
    EXPECT_EQ(Text(*russian, c.letterPe, c.symbolic), u"\u041F");
    EXPECT_EQ(russian->ToBytes(u"\u041F", c.symbolic).bytes, c.letterPe);
  }

  // Japanese: the Mac page 10001 has no ICU converter, so symbolic 2 is unusable.
  auto japanese = MakeIcuCodePages({932, 932, 10001});
  // OEM still resolves, so a missing Mac converter does not affect the other symbolic pages.
  EXPECT_EQ(japanese->Info(kCodePageOem)->number, 932u);
  EXPECT_FALSE(japanese->IsValid(kCodePageMac));
  EXPECT_FALSE(japanese->Info(kCodePageMac).has_value());
  EXPECT_EQ(Text(*japanese, "abc", kCodePageMac), u"");
}

TEST(IcuCodePages, SystemInstanceFollowsTheEnvironment) {
  const SystemCodePageSet expected = SystemCodePagesFromEnvironment();
  // The shared instance's ANSI page must match the one the current environment maps to.
  const auto ansi = SystemCodePages().Info(kCodePageAnsi);
  ASSERT_TRUE(ansi);
  EXPECT_EQ(ansi->number, expected.ansi);
}

// ---------------------------------------------------------------------------
// Conversions

TEST(IcuCodePages, RoundTripsSampleText) {
  CodePages& pages = SystemCodePages();
  const struct {
    uint32_t codePage;
    const char16_t* text;
    std::string bytes;
  } cases[] = {
      {1252, u"Grüße Ångström € œ",
       Bytes({'G', 'r', 0xFC, 0xDF, 'e', ' ', 0xC5, 'n', 'g', 's', 't', 'r', 0xF6, 'm', ' ',
              0x80, ' ', 0x9C})},
      {1251, u"Привет ёЁ Ї", Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, ' ', 0xB8, 0xA8, ' ', 0xAF})},
      {866, u"Привет ёЁ", Bytes({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, ' ', 0xF1, 0xF0})},
      {10000, u"café naïve ß", Bytes({'c', 'a', 'f', 0x8E, ' ', 'n', 'a', 0x95, 'v', 'e', ' ', 0xA7})},
      {437, u"Ñandú ½ ü", Bytes({0xA5, 'a', 'n', 'd', 0xA3, ' ', 0xAB, ' ', 0x81})},
      {28591, u"Ærø ÿ", Bytes({0xC6, 'r', 0xF8, ' ', 0xFF})},
      {932, u"日本語ｱ", Bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 0xB1})},
      {65001, u"Grüße 漢字 😀",
       Bytes({'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e', ' ', 0xE6, 0xBC, 0xA2, 0xE5, 0xAD, 0x97, ' ',
              0xF0, 0x9F, 0x98, 0x80})},
      {65000, u"Aé", Bytes({'A', '+', 'A', 'O', 'k', '-'})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    // Each sample must encode to exactly the listed bytes with no default character and decode
    // back to the same text; the UTF-7 row shows é written as a base64 run between '+' and '-'.
    const EncodedText encoded = pages.ToBytes(c.text, c.codePage);
    EXPECT_EQ(encoded.bytes, c.bytes);
    EXPECT_FALSE(encoded.usedDefaultChar);
    EXPECT_EQ(Text(pages, c.bytes, c.codePage), c.text);
  }
}

TEST(IcuCodePages, EveryInstalledPageRoundTripsPlainText) {
  CodePages& pages = SystemCodePages();
  // Walks the whole row table and skips pages that are not installed, so a page that becomes
  // installed is covered without editing the test.
  for (const CodePageRow& row : CodePageRows()) {
    if (!pages.IsValid(row.number)) continue;
    SCOPED_TRACE(row.number);
    // "Tag 42" uses only letters, a space and digits, which each installed page, EBCDIC and
    // stateful ones included, must encode without a default character.
    const EncodedText encoded = pages.ToBytes(u"Tag 42", row.number);
    EXPECT_FALSE(encoded.usedDefaultChar);
    EXPECT_FALSE(encoded.bytes.empty());
    EXPECT_EQ(Text(pages, encoded.bytes, row.number), u"Tag 42");
  }
}

TEST(IcuCodePages, UnmappableCharacterBecomesTheDefaultChar) {
  CodePages& pages = SystemCodePages();
  // Each row gives a page, text that may contain characters the page lacks, the expected bytes,
  // and whether the default character had to be used.
  const struct {
    uint32_t codePage;
    const char16_t* text;
    std::string bytes;
    bool usedDefault;
  } cases[] = {
      {1252, u"a漢b", "a?b", true},
      {1252, u"Āb", "?b", true},  // no best-fit 'A'
      {866, u"é", "?", true},
      {932, u"x€", "x?", true},  // not ICU's 0xFCFC
      {37, u"€", Bytes({0x6F}), true},  // EBCDIC '?'
      {500, u"a€", Bytes({0x81, 0x6F}), true},
      {50220, u"a€", "a?", true},  // stateful ISO-2022-JP
      {1252, u"plain", "plain", false},
      {65001, u"a\xD800", Bytes({'a', 0xEF, 0xBF, 0xBD}), false},  // lone surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    // An unmappable character becomes the page's own '?', never a best-fit look-alike. The
    // lone-surrogate row shows that U+FFFD written for ill-formed UTF-16 input does not set
    // usedDefaultChar.
    const EncodedText encoded = pages.ToBytes(c.text, c.codePage);
    EXPECT_EQ(encoded.bytes, c.bytes);
    EXPECT_EQ(encoded.usedDefaultChar, c.usedDefault);
  }
}

TEST(IcuCodePages, InvalidBytesBecomeReplacementCharacters) {
  // Each bad sequence reads as one U+FFFD: the truncated three-byte UTF-8 run gives one
  // replacement, not two, and in the 932 row the complete pair still reads as 日 before the
  // trailing lead byte turns into U+FFFD.
  const ReadCase cases[] = {
      {65001, Bytes({'a', 0xFF, 'b'}), u"a\uFFFDb"},
      {65001, Bytes({'a', 0xC3}), u"a\uFFFD"},                // truncated sequence
      {65001, Bytes({0xE6, 0xBC}), u"\uFFFD"},                // truncated 3-byte sequence
      {932, Bytes({'a', 0x82}), u"a\uFFFD"},                  // lead byte at the end
      {932, Bytes({0x93, 0xFA, 0x96}), u"日\uFFFD"},
      {65000, Bytes({'+', 'A', 'O'}), u"\uFFFD"},             // unterminated base64 run
  };
  ExpectReadAs(cases);
}

TEST(IcuCodePages, BytesBelow0x80ReadAsThePageMeansThem) {
  // Control bytes 0x01, 0x1A and 0x7F pass through 1252 unchanged; the escape sequences of 50220
  // switch modes and produce no characters; and in EBCDIC, 0x40, 0x4B and 0x5A read as space, '.'
  // and ']'.
  const ReadCase cases[] = {
      {1252, Bytes({'T', 'a', 'g', 0x01, 0x1A, 0x7F}), u"Tag\x01\x1A\x7F"},
      {932, "\\~", u"\\~"},
      {65001, "plain", u"plain"},
      // Shifts of stateful pages, and pages whose ASCII bytes are other letters.
      {50220, Bytes({0x1B, '$', 'B', 0x34, 0x41, 0x1B, '(', 'B', 'a'}), u"漢a"},
      {65000, "A+AOk-", u"Aé"},
      {37, Bytes({0x40, 0x4B}), u" ."},
      {500, Bytes({0x5A}), u"]"},
  };
  ExpectReadAs(cases);
}

TEST(IcuCodePages, CapacityCutsAtWholeCharacters) {
  CodePages& pages = SystemCodePages();
  // Each row gives a page, text, a byte capacity and the bytes expected when output may not exceed
  // it.
  const struct {
    uint32_t codePage;
    const char16_t* text;
    size_t capacity;
    std::string bytes;
  } cases[] = {
      {1252, u"abc", 2, "ab"},
      {1252, u"abc", 0, ""},
      {932, u"aあい", 1, "a"},
      {932, u"aあい", 2, "a"},  // あ needs two bytes
      {932, u"aあい", 4, Bytes({'a', 0x82, 0xA0})},
      {932, u"aあい", 5, Bytes({'a', 0x82, 0xA0, 0x82, 0xA2})},
      {65001, u"é😀", 5, Bytes({0xC3, 0xA9})},  // never half a surrogate pair
      {65001, u"é😀", 6, Bytes({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80})},
      // ISO-2022-JP: the closing escape back to ASCII counts too.
      {50220, u"漢a", 7, ""},
      {50220, u"漢a", 8, Bytes({0x1B, '$', 'B', 0x34, 0x41, 0x1B, '(', 'B'})},
      {50220, u"漢a", 9, Bytes({0x1B, '$', 'B', 0x34, 0x41, 0x1B, '(', 'B', 'a'})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " capacity " + std::to_string(c.capacity));
    // Output stops before the first character that would not fit whole. For 932 "aあい" at capacity
    // 4: 'a' takes 1 byte and あ 2, which makes 3; い would reach 5, so 3 bytes come back. For
    // ISO-2022-JP "漢a": the opening escape (3), 漢 (2) and the closing escape (3) make 8, so
    // capacity 7 gives nothing and 'a' fits only at 9.
    const EncodedText encoded = pages.ToBytes(c.text, c.codePage, c.capacity);
    EXPECT_EQ(encoded.bytes, c.bytes);
    // A cut alone never sets the default-char flag.
    EXPECT_FALSE(encoded.usedDefaultChar);
  }
  // The default-char flag describes the bytes returned, not the dropped rest.
  EXPECT_FALSE(pages.ToBytes(u"ab漢", 1252, 2).usedDefaultChar);
  // "a漢b" cut to 2 returns "a?", which holds the default character; in "ab漢" the default would
  // have fallen in the dropped part, so the flag stays false there.
  EXPECT_TRUE(pages.ToBytes(u"a漢b", 1252, 2).usedDefaultChar);
}

TEST(IcuCodePages, PrintableAsciiMapsToItselfExceptInEbcdic) {
  CodePages& pages = SystemCodePages();
  const std::u16string probe = PrintableAscii();
  // Narrowing is exact because every probe character is below 0x80.
  const std::string ascii(probe.begin(), probe.end());
  for (uint32_t codePage : {1252u, 932u, 65001u, 1251u, 866u, 28591u}) {
    SCOPED_TRACE(codePage);
    // The capacity equals the probe length, 95, so each page must write each character as one
    // byte.
    const EncodedText encoded = pages.ToBytes(probe, codePage, probe.size());
    EXPECT_EQ(encoded.bytes, ascii);
    EXPECT_FALSE(encoded.usedDefaultChar);
  }
  // EBCDIC pages give one byte per character but different bytes, and those bytes still decode
  // back to the probe.
  for (uint32_t codePage : {37u, 500u}) {
    SCOPED_TRACE(codePage);
    const EncodedText encoded = pages.ToBytes(probe, codePage, probe.size());
    EXPECT_EQ(encoded.bytes.size(), probe.size());
    EXPECT_NE(encoded.bytes, ascii);
    EXPECT_EQ(Text(pages, encoded.bytes, codePage), probe);
  }
}

}  // namespace
}  // namespace tagwell
