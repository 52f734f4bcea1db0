// Data for the ICU code page layer: Windows code page numbers mapped to ICU
// converter names and display descriptions, and a locale's ANSI/OEM/Mac pages.
#include "platform/codepage_table.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/codepages.h"

namespace tagwell {
namespace {

// Sorted by number. Names are ICU converter names or aliases; a page that ICU
// does not implement has no name and counts as not installed. UTF-16 (1200,
// 1201) is never converted through this layer, so it has no converter either.
constexpr CodePageRow kRows[] = {
    {37, "ibm-37", "IBM EBCDIC - U.S./Canada"},
    {437, "ibm-437", "OEM - United States"},
    {500, "ibm-500", "IBM EBCDIC - International"},
    {708, "ASMO-708", "Arabic - ASMO"},
    {720, "windows-720", "Arabic - Transparent ASMO"},
    {737, "ibm-737", "OEM - Greek 437G"},
    {775, "ibm-775", "OEM - Baltic"},
    {850, "ibm-850", "OEM - Multilingual Latin I"},
    {852, "ibm-852", "OEM - Latin II"},
    {855, "ibm-855", "OEM - Cyrillic"},
    {857, "ibm-857", "OEM - Turkish"},
    {860, "ibm-860", "OEM - Portuguese"},
    {861, "ibm-861", "OEM - Icelandic"},
    {862, "ibm-862", "OEM - Hebrew"},
    {863, "ibm-863", "OEM - Canadian French"},
    {864, "ibm-864", "OEM - Arabic"},
    {865, "ibm-865", "OEM - Nordic"},
    {866, "ibm-866", "OEM - Russian"},
    {869, "ibm-869", "OEM - Modern Greek"},
    {870, "ibm-870", "IBM EBCDIC - Multilingual/ROECE (Latin-2)"},
    {874, "windows-874", "ANSI/OEM - Thai"},
    {875, "ibm-875", "IBM EBCDIC - Modern Greek"},
    {932, "windows-932", "ANSI/OEM - Japanese Shift-JIS"},
    {936, "windows-936", "ANSI/OEM - Simplified Chinese GBK"},
    {949, "windows-949", "ANSI/OEM - Korean"},
    {950, "windows-950", "ANSI/OEM - Traditional Chinese Big5"},
    {1026, "ibm-1026", "IBM EBCDIC - Turkish (Latin-5)"},
    {1200, nullptr, "Unicode"},
    {1201, nullptr, "Unicode Big-Endian"},
    {1250, "windows-1250", "ANSI - Central Europe"},
    {1251, "windows-1251", "ANSI - Cyrillic"},
    {1252, "windows-1252", "ANSI - Latin I"},
    {1253, "windows-1253", "ANSI - Greek"},
    {1254, "windows-1254", "ANSI - Turkish"},
    {1255, "windows-1255", "ANSI - Hebrew"},
    {1256, "windows-1256", "ANSI - Arabic"},
    {1257, "windows-1257", "ANSI - Baltic"},
    {1258, "windows-1258", "ANSI/OEM - Viet Nam"},
    {1361, nullptr, "Korean - Johab"},
    {10000, "windows-10000", "MAC - Roman"},
    {10001, nullptr, "MAC - Japanese"},
    {10002, nullptr, "MAC - Traditional Chinese Big5"},
    {10003, nullptr, "MAC - Korean"},
    {10004, nullptr, "MAC - Arabic"},
    {10005, nullptr, "MAC - Hebrew"},
    {10006, "windows-10006", "MAC - Greek I"},
    {10007, "windows-10007", "MAC - Cyrillic"},
    {10008, nullptr, "MAC - Simplified Chinese GB 2312"},
    {10010, nullptr, "MAC - Romania"},
    {10017, "x-MacUkraine", "MAC - Ukraine"},
    {10021, nullptr, "MAC - Thai"},
    {10029, "windows-10029", "MAC - Latin II"},
    {10079, nullptr, "MAC - Icelandic"},
    {10081, "windows-10081", "MAC - Turkish"},
    {10082, nullptr, "MAC - Croatia"},
    {20000, nullptr, "CNS - Taiwan"},
    {20001, nullptr, "TCA - Taiwan"},
    {20002, nullptr, "Eten - Taiwan"},
    {20003, nullptr, "IBM5550 - Taiwan"},
    {20004, nullptr, "TeleText - Taiwan"},
    {20005, nullptr, "Wang - Taiwan"},
    {20105, nullptr, "IA5 IRV International Alphabet No.5"},
    {20106, nullptr, "IA5 German"},
    {20107, nullptr, "IA5 Swedish"},
    {20108, nullptr, "IA5 Norwegian"},
    {20127, "US-ASCII", "US-ASCII"},
    {20261, nullptr, "T.61"},
    {20269, nullptr, "ISO 6937 Non-Spacing Accent"},
    {20273, "ibm-273", "IBM EBCDIC - Germany"},
    {20277, "ibm-277", "IBM EBCDIC - Denmark/Norway"},
    {20278, "ibm-278", "IBM EBCDIC - Finland/Sweden"},
    {20280, "ibm-280", "IBM EBCDIC - Italy"},
    {20284, "ibm-284", "IBM EBCDIC - Latin America/Spain"},
    {20285, "ibm-285", "IBM EBCDIC - United Kingdom"},
    {20290, "ibm-290", "IBM EBCDIC - Japanese Katakana Extended"},
    {20297, "ibm-297", "IBM EBCDIC - France"},
    {20420, "ibm-420", "IBM EBCDIC - Arabic"},
    {20423, nullptr, "IBM EBCDIC - Greek"},
    {20424, "ibm-424", "IBM EBCDIC - Hebrew"},
    {20833, nullptr, "IBM EBCDIC - Korean Extended"},
    {20838, "ibm-838", "IBM EBCDIC - Thai"},
    {20866, "windows-20866", "Russian - KOI8-R"},
    {20871, "ibm-871", "IBM EBCDIC - Icelandic"},
    {20880, nullptr, "IBM EBCDIC - Cyrillic (Russian)"},
    {20905, nullptr, "IBM EBCDIC - Turkish"},
    {21025, "ibm-1025", "IBM EBCDIC - Cyrillic (Serbian, Bulgarian)"},
    {21027, nullptr, "Ext Alpha Lowercase"},
    {21866, "windows-21866", "Ukrainian - KOI8-U"},
    {28591, "ISO-8859-1", "ISO 8859-1 Latin I"},
    {28592, "windows-28592", "ISO 8859-2 Central Europe"},
    {28593, "windows-28593", "ISO 8859-3 Latin 3"},
    {28594, "windows-28594", "ISO 8859-4 Baltic"},
    {28595, "windows-28595", "ISO 8859-5 Cyrillic"},
    {28596, "windows-28596", "ISO 8859-6 Arabic"},
    {28597, "windows-28597", "ISO 8859-7 Greek"},
    {28598, "windows-28598", "ISO 8859-8 Hebrew: Visual Ordering"},
    {28599, "windows-28599", "ISO 8859-9 Latin 5"},
    {28605, "windows-28605", "ISO 8859-15 Latin 9"},
    {29001, nullptr, "Europa 3"},
    {50001, nullptr, "Auto-Select"},
    {50220, "x-windows-50220", "ISO-2022 Japanese with no halfwidth Katakana"},
    {50221, "x-windows-50221", "ISO-2022 Japanese with halfwidth Katakana"},
    {50222, "JIS7", "ISO-2022 Japanese JIS X 0201-1989"},
    {50225, "ISO-2022-KR", "ISO-2022 Korean"},
    {50227, "ISO-2022-CN", "ISO-2022 Simplified Chinese"},
    {50229, "ISO-2022-CN-CNS", "ISO-2022 Traditional Chinese"},
    {50930, "ibm-930", "IBM EBCDIC - Japanese Katakana Extended"},
    {50931, nullptr, "IBM EBCDIC - US/Canada and Japanese"},
    {50932, nullptr, "Japanese - Auto-Select"},
    {50933, "ibm-933", "IBM EBCDIC - Korean Extended and Korean"},
    {50935, "ibm-935", "IBM EBCDIC - Simplified Chinese Extended"},
    {50936, nullptr, "IBM EBCDIC - Simplified Chinese"},
    {50937, "ibm-937", "IBM EBCDIC - US/Canada and Traditional Chinese"},
    {50939, "ibm-939", "IBM EBCDIC - Japanese Latin Extended and Japanese"},
    {50949, nullptr, "Korean - Auto-Select"},
    {50950, nullptr, "Traditional Chinese - Auto-Select"},
    {51251, nullptr, "EUC - Cyrillic"},
    {51253, nullptr, "EUC - Greek"},
    {51256, nullptr, "EUC - Arabic"},
    {51932, "EUC-JP", "EUC - Japanese"},
    {51936, "EUC-CN", "EUC - Simplified Chinese"},
    {51949, "windows-51949", "EUC - Korean"},
    {51950, "EUC-TW", "EUC - Traditional Chinese"},
    {52936, "HZ-GB-2312", "HZ-GB2312 Simplified Chinese"},
    {57002, "windows-57002", "ISCII - Devanagari"},
    {57003, "windows-57003", "ISCII - Bengali"},
    {57004, "windows-57004", "ISCII - Tamil"},
    {57005, "windows-57005", "ISCII - Telugu"},
    {57006, "windows-57006", "ISCII - Assamese"},
    {57007, "windows-57007", "ISCII - Oriya"},
    {57008, "windows-57008", "ISCII - Kannada"},
    {57009, "windows-57009", "ISCII - Malayalam"},
    {57010, "windows-57010", "ISCII - Gujarati"},
    {57011, "windows-57011", "ISCII - Punjabi (Gurmukhi)"},
    {65000, "UTF-7", "UTF-7"},
    {65001, "UTF-8", "UTF-8"},
};

// FindCodePageRow binary-searches kRows by number, so a row added out of order fails this check at
// compile time instead of making lookups miss. Rows with equal numbers would still pass, and
// lower_bound would then find the first of them.
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const CodePageRow& a, const CodePageRow& b) {
                               return a.number < b.number;
                             }));

// ANSI / OEM / Mac pages by language, following the code pages Windows assigns
// to the locales of each language.
struct LanguagePages {
  // Compared with the lowercased language part of a locale, so a key must be lowercase to ever
  // match.
  std::string_view language;
  // Real ANSI, OEM and Mac page numbers, in that member order.
  SystemCodePageSet pages;
};

// Searched linearly only after the special cases in SystemCodePagesForLocale, and the first match
// wins. C, POSIX, English and Chinese never reach this table. The "sr" entry is the Cyrillic set
// because the Latin modifier is handled before the search. Only the language decides here; the
// territory matters just for en and zh.
constexpr LanguagePages kLanguages[] = {
    // Cyrillic
    {"ru", {1251, 866, 10007}},
    {"be", {1251, 866, 10007}},
    {"bg", {1251, 866, 10007}},
    {"mk", {1251, 866, 10007}},
    {"kk", {1251, 866, 10007}},
    {"ky", {1251, 866, 10007}},
    {"tt", {1251, 866, 10007}},
    {"mn", {1251, 866, 10007}},
    {"uk", {1251, 866, 10017}},
    {"sr", {1251, 855, 10007}},  // Latin script: see below
    // Central Europe
    {"pl", {1250, 852, 10029}},
    {"cs", {1250, 852, 10029}},
    {"hu", {1250, 852, 10029}},
    {"sk", {1250, 852, 10029}},
    {"sl", {1250, 852, 10029}},
    {"sq", {1250, 852, 10029}},
    {"ro", {1250, 852, 10010}},
    {"hr", {1250, 852, 10082}},
    {"bs", {1250, 852, 10082}},
    // Greek, Turkish, Hebrew, Arabic script
    {"el", {1253, 737, 10006}},
    {"tr", {1254, 857, 10081}},
    {"az", {1254, 857, 10081}},
    {"he", {1255, 862, 10005}},
    {"ar", {1256, 720, 10004}},
    {"fa", {1256, 720, 10004}},
    {"ur", {1256, 720, 10004}},
    // Baltic
    {"lt", {1257, 775, 10029}},
    {"lv", {1257, 775, 10029}},
    {"et", {1257, 775, 10029}},
    // Asia
    {"vi", {1258, 1258, 10000}},
    {"th", {874, 874, 10021}},
    {"ja", {932, 932, 10001}},
    {"ko", {949, 949, 10003}},
    // Western Europe with a Mac page of their own
    {"is", {1252, 850, 10079}},
};

// Used for an empty locale, C, POSIX, bare en and en_US.
constexpr SystemCodePageSet kUsEnglish{1252, 437, 10000};
// Used for any other English territory and for every language that neither the special cases nor
// kLanguages name, so the lookup never fails: "de_DE" gives 1252, 850 and 10000.
constexpr SystemCodePageSet kWestern{1252, 850, 10000};
constexpr SystemCodePageSet kSimplifiedChinese{936, 936, 10008};
constexpr SystemCodePageSet kTraditionalChinese{950, 950, 10002};
// Used for sr with the modifier latin, in any case: "sr_RS@latin" takes the Central European pages
// instead of the Cyrillic entry.
constexpr SystemCodePageSet kSerbianLatin{1250, 852, 10082};

// Lowercases ASCII letters only, adding the 32 that separates 'A' from 'a'. Other bytes, including
// those of UTF-8 sequences, pass through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace

// The span views the static array itself, so it stays valid for the life of the program.
std::span<const CodePageRow> CodePageRows() { return kRows; }

const CodePageRow* FindCodePageRow(uint32_t number) {
  // lower_bound returns the first row whose number is not below the one sought, and the equality
  // test turns a near miss into nullptr. For example, 438 lands on row 500 and is unknown, and a
  // number above 65001 lands on the end.
  const auto* it = std::lower_bound(
      std::begin(kRows), std::end(kRows), number,
      [](const CodePageRow& row, uint32_t n) { return row.number < n; });
  return (it != std::end(kRows) && it->number == number) ? it : nullptr;
}

// The language ends at the first '_', '.' or '@', or at the end of the string when none occurs:
// find_first_of then returns npos, and the min picks the size. "sr_RS.UTF-8@latin" gives language
// sr, territory rs and modifier latin.
SystemCodePageSet SystemCodePagesForLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  const size_t langEnd = std::min(locale.find_first_of("_.@"), locale.size());
  // Lowercasing lets "RU_ru" and "ru_RU" reach the same entry.
  const std::string language = Lower(locale.substr(0, langEnd));
  std::string territory;
  // A territory exists only when '_' directly follows the language, so "ru.UTF-8" has none. A
  // territory ends at the next '.' or '@', or at the end of the string.
  if (langEnd < locale.size() && locale[langEnd] == '_') {
    const std::string_view rest = locale.substr(langEnd + 1);
    territory = Lower(rest.substr(0, std::min(rest.find_first_of(".@"), rest.size())));
  }
  std::string modifier;
  // The modifier is everything after the first '@', lowercased, whether or not a codeset comes
  // before it.
  if (const size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = Lower(locale.substr(at + 1));
  }

  // An empty language, as from "" or a string that starts with '_', '.' or '@', counts as the C
  // locale.
  if (language.empty() || language == "c" || language == "posix") return kUsEnglish;
  // en_GB and en_AU take the Western set, whose OEM page is 850 rather than 437.
  if (language == "en") return (territory.empty() || territory == "us") ? kUsEnglish : kWestern;
  // The territory decides for Chinese: tw, hk and mo give 950 and 10002, and anything else, a
  // missing territory included, gives 936 and 10008.
  if (language == "zh") {
    return (territory == "tw" || territory == "hk" || territory == "mo") ? kTraditionalChinese
                                                                       : kSimplifiedChinese;
  }
  if (language == "sr" && modifier == "latin") return kSerbianLatin;
  for (const LanguagePages& entry : kLanguages) {
    if (entry.language == language) return entry.pages;
  }
  return kWestern;
}

// Reads the variables on every call. A value such as "C.UTF-8" resolves through
// SystemCodePagesForLocale to the US English set.
SystemCodePageSet SystemCodePagesFromEnvironment() {
  // The locale category that governs character encoding: LC_ALL overrides
  // LC_CTYPE, which overrides LANG; empty values count as unset.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty value is passed over like an unset one. The first non-empty value decides, even
    // when SystemCodePagesForLocale finds nothing specific for it and falls back to the Western
    // set.
    if (value != nullptr && *value != '\0') return SystemCodePagesForLocale(value);
  }
  // With all three unset or empty, the empty locale gives the US English set.
  return SystemCodePagesForLocale("");
}

}  // namespace tagwell
