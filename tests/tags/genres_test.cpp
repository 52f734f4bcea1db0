// Tests of the ID3v1 genre table: names and codes both ways, the case-insensitive
// name lookup, and rejection of damaged genre blocks. Each behaviour runs against
// a block assembled here and against the library's own.

#include "tags/genres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "support/text.h"

namespace tagwell {
namespace {

// Names by code 0..125.
constexpr std::u16string_view kGenres[] = {
    u"Blues", u"Classic Rock", u"Country", u"Dance", u"Disco", u"Funk", u"Grunge", u"Hip-Hop",
    u"Jazz", u"Metal", u"New Age", u"Oldies", u"Other", u"Pop", u"R&B", u"Rap", u"Reggae", u"Rock",
    u"Techno", u"Industrial", u"Alternative", u"Ska", u"Death Metal", u"Pranks", u"Soundtrack",
    u"Euro-Techno", u"Ambient", u"Trip-Hop", u"Vocal", u"Jazz+Funk", u"Fusion", u"Trance",
    u"Classical", u"Instrumental", u"Acid", u"House", u"Game", u"Sound Clip", u"Gospel", u"Noise",
    u"AlternRock", u"Bass", u"Soul", u"Punk", u"Space", u"Meditative", u"Instrumental Pop",
    u"Instrumental Rock", u"Ethnic", u"Gothic", u"Darkwave", u"Techno-Industrial", u"Electronic",
    u"Pop-Folk", u"Eurodance", u"Dream", u"Southern Rock", u"Comedy", u"Cult", u"Gangsta",
    u"Top 40", u"Christian Rap", u"Pop/Funk", u"Jungle", u"Native American", u"Cabaret",
    u"New Wave", u"Psychadelic", u"Rave", u"Showtunes", u"Trailer", u"Lo-Fi", u"Tribal",
    u"Acid Punk", u"Acid Jazz", u"Polka", u"Retro", u"Musical", u"Rock & Roll", u"Hard Rock",
    u"Folk", u"Folk-Rock", u"National Folk", u"Swing", u"Fast Fusion", u"Bebob", u"Latin",
    u"Revival", u"Celtic", u"Bluegrass", u"Avantgarde", u"Gothic Rock", u"Progressive Rock",
    u"Psychedelic Rock", u"Symphonic Rock", u"Slow Rock", u"Big Band", u"Chorus", u"Easy Listening",
    u"Acoustic", u"Humour", u"Speech", u"Chanson", u"Opera", u"Chamber Music", u"Sonata",
    u"Symphony", u"Booty Bass", u"Primus", u"Porn Groove", u"Satire", u"Slow Jam", u"Club",
    u"Tango", u"Samba", u"Folklore", u"Ballad", u"Power Ballad", u"Rhythmic Soul", u"Freestyle",
    u"Duet", u"Punk Rock", u"Drum Solo", u"A capella", u"Euro-House", u"Dance Hall",
};
// Codes 0..125 each have a name, so the table needs exactly 126 entries; codes 126..255 stay
// nameless.
static_assert(std::size(kGenres) == 126);

// The block's alphabetical order, written independently of the library's:
// lower-case ASCII with hyphens removed, compared bytewise.
std::string SortKey(std::u16string_view name) {
  // Each ASCII capital is shifted by 32 to lower case and each hyphen is dropped, so "Euro-House"
  // sorts as "eurohouse" and "Pop-Folk" as "popfolk", while "/" and spaces stay and sort below
  // letters.
  std::string key;
  for (char16_t c : name) {
    if (c == u'-') continue;
    key.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
  }
  return key;
}

// Element p is the code whose name comes p-th in SortKey order, which makes this the permutation
// from alphabetical position to code.
std::vector<int> AlphabeticalCodes() {
  std::vector<int> codes(126);
  std::iota(codes.begin(), codes.end(), 0);
  std::sort(codes.begin(), codes.end(), [](int a, int b) { return SortKey(kGenres[a]) < SortKey(kGenres[b]); });
  return codes;
}

// Layout: the names in alphabetical order separated by zero bytes, then pair k =
// (alphabetical position of code k, code at alphabetical position k).
std::vector<uint8_t> AssembleGenres() {
  // The inverse permutation is built next: positions[code] is that code's alphabetical position,
  // so positions[codes[p]] == p for every p.
  const std::vector<int> codes = AlphabeticalCodes();
  std::vector<int> positions(126);
  for (int p = 0; p < 126; ++p) positions[codes[p]] = p;
  std::vector<uint8_t> out;
  for (int p = 0; p < 126; ++p) {
    // The zero goes before every name but the first, so no zero follows the last name. The damage
    // cases below rely on this.
    if (p > 0) out.push_back(0);
    const std::string name = ToUtf8(kGenres[codes[p]]);
    out.insert(out.end(), name.begin(), name.end());
  }
  // 126 two-byte pairs, 252 bytes in all, follow the names directly. Pair k holds the position of
  // code k first and the code at position k second.
  for (int k = 0; k < 126; ++k) {
    out.push_back(static_cast<uint8_t>(positions[k]));
    out.push_back(static_cast<uint8_t>(codes[k]));
  }
  return out;
}

TEST(GenreBlock, AssembledBlockHasTheDocumentedOrder) {
  const auto block = AssembleGenres();
  // 1106 bytes of names and separators plus 252 pair bytes give 1358.
  EXPECT_EQ(block.size(), 1358u);
  const std::vector<int> codes = AlphabeticalCodes();
  // A space sorts below every letter, so "a capella" comes before "acid jazz". No name sorts after
  // "vocal".
  EXPECT_EQ(codes.front(), 123);  // "A capella"
  EXPECT_EQ(codes.back(), 28);    // "Vocal"
  // Gives a code's alphabetical position as its index in codes.
  auto position = [&](int code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
  // "Eurodance" < "Euro-House" < "Euro-Techno"; "Folk" < "Folklore" < "Folk-Rock"; "Pop" < "Pop/Funk" < "Pop-Folk".
  EXPECT_LT(position(54), position(124));
  EXPECT_LT(position(124), position(25));
  EXPECT_LT(position(80), position(115));
  EXPECT_LT(position(115), position(81));
  EXPECT_LT(position(13), position(62));
  EXPECT_LT(position(62), position(53));
}

// Assembled runs against the block built in this file through LoadFrom. Embedded runs against the
// library's own block through Load.
enum class Source { Assembled, Embedded };

class GenreTableTest : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    // An ASSERT failure in SetUp stops the test before any lookup runs on an unloaded table.
    const StatusCode status = GetParam() == Source::Assembled ? table_.LoadFrom(AssembleGenres()) : table_.Load();
    ASSERT_EQ(status, status::kOk);
    ASSERT_TRUE(table_.Loaded());
  }
  GenreTable table_;
};

INSTANTIATE_TEST_SUITE_P(Blocks, GenreTableTest, ::testing::Values(Source::Assembled, Source::Embedded),
                         [](const auto& info) { return info.param == Source::Assembled ? "Assembled" : "Embedded"; });

// Only a..z are shifted, so every name in kGenres upper-cases without touching digits or
// punctuation.
std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
  return out;
}

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}

// For each code, the name must come back exactly, and CodeOf must find the code from the name as
// written, fully upper-cased and fully lower-cased.
TEST_P(GenreTableTest, EveryGenreNameAndCodeBothWays) {
  for (int code = 0; code < 126; ++code) {
    SCOPED_TRACE(code);
    const auto byte = static_cast<uint8_t>(code);
    EXPECT_EQ(table_.NameOf(byte), kGenres[code]);
    EXPECT_EQ(table_.CodeOf(kGenres[code]), byte);
    EXPECT_EQ(table_.CodeOf(Upper(kGenres[code])), byte);
    EXPECT_EQ(table_.CodeOf(Lower(kGenres[code])), byte);
  }
}

TEST_P(GenreTableTest, CodesWithoutAGenreHaveNoName) {
  for (int code = 126; code < 256; ++code) EXPECT_TRUE(table_.NameOf(static_cast<uint8_t>(code)).empty()) << code;
}

// 255 is the answer for no match. Matches ignore case only: no trimming, no prefix match ("Roc",
// "A"), and hyphens must match exactly, unlike in the sort order.
TEST_P(GenreTableTest, CodeOfName) {
  const struct {
    std::u16string_view name;
    int code;
  } cases[] = {
      {u"rock", 17},       {u"ROCK", 17},        {u"Rocks", 255},     {u"Roc", 255},
      {u"", 255},          {u" Rock", 255},      {u"Rock ", 255},     {u"Euro-House", 124},
      {u"euro-house", 124}, {u"EuroHouse", 255}, {u"Euro--House", 255}, {u"-Rock", 255},
      {u"Hip-Hop", 7},     {u"HipHop", 255},     {u"R&B", 14},        {u"Pop/Funk", 62},
      {u"Pop-Folk", 53},   {u"A capella", 123},  {u"a Capella", 123}, {u"Vocal", 28},
      {u"Blues", 0},       {u"Dance Hall", 125}, {u"Zzz", 255},       {u"A", 255},
      {u"\u00c9", 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table_.CodeOf(c.name), c.code) << ToUtf8(c.name);
  }
}

// Before a load and after Release, lookups answer as for an unknown genre: an empty name and code
// 255.
TEST(GenreTable, UnloadedAndReleasedTablesAnswerNothing) {
  GenreTable table;
  EXPECT_FALSE(table.Loaded());
  EXPECT_TRUE(table.NameOf(17).empty());
  EXPECT_EQ(table.CodeOf(u"Rock"), 255);

  ASSERT_EQ(table.LoadFrom(AssembleGenres()), status::kOk);
  EXPECT_EQ(table.NameOf(17), u"Rock");
  table.Release();
  EXPECT_FALSE(table.Loaded());
  EXPECT_TRUE(table.NameOf(17).empty());
  EXPECT_EQ(table.CodeOf(u"Rock"), 255);
}

TEST(GenreBlock, DamagedBlocksAreRejected) {
  // Offset where the pairs start: the byte just past the last name.
  const size_t namesEnd = 1106;
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } damages[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"pairs only", [&](auto& b) { b.erase(b.begin(), b.begin() + namesEnd); }},
      {"251 bytes", [](auto& b) { b.resize(251); }},
      {"trailing zero after the last name", [&](auto& b) { b.insert(b.begin() + namesEnd, 0); }},
      {"one name missing", [](auto& b) { b.erase(b.begin(), std::find(b.begin(), b.end(), 0) + 1); }},
      {"empty name", [](auto& b) { b.insert(b.begin(), 0); }},
      {"names out of order", [](auto& b) { b[0] = 'Z'; }},
      {"non-ASCII name", [](auto& b) { b[2] = 0xE9; }},
      {"position 126", [&](auto& b) { b[namesEnd + 2 * 17] = 126; }},
      {"code 255", [&](auto& b) { b[namesEnd + 2 * 5 + 1] = 255; }},
      {"pairs disagree", [&](auto& b) { std::swap(b[namesEnd], b[namesEnd + 2]); }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    auto block = AssembleGenres();
    d.damage(block);
    GenreTable table;
    // A failed load reports kSystemError and leaves a fresh table unloaded.
    EXPECT_EQ(table.LoadFrom(block), status::kSystemError);
    EXPECT_FALSE(table.Loaded());
    EXPECT_EQ(table.CodeOf(u"Rock"), 255);

    // A loaded table keeps its genres when a damaged block is offered.
    GenreTable loaded;
    ASSERT_EQ(loaded.LoadFrom(AssembleGenres()), status::kOk);
    EXPECT_EQ(loaded.LoadFrom(block), status::kSystemError);
    EXPECT_EQ(loaded.CodeOf(u"Rock"), 17);
  }
}

TEST(GenreBlock, EveryTruncationIsRejected) {
  const auto block = AssembleGenres();
  // Every proper prefix, from empty up to one byte short of the full block, must fail, so no cut
  // point ever loads as a smaller table.
  for (size_t length = 0; length < block.size(); ++length) {
    GenreTable table;
    ASSERT_EQ(table.LoadFrom(std::span(block).first(length)), status::kSystemError) << length;
  }
}

}  // namespace
}  // namespace tagwell
