// Tests of the packed data blocks as built into the library, the loader's
// handling of damaged blocks, and the message table.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/message_table.h"
#include "support/packed_resource.h"
#include "tags/genre_order.h"

namespace tagwell {
namespace {

// A failed load is recorded as a test failure, but the function still returns whatever the vector
// holds.
std::vector<uint8_t> Unpacked(ResourceId id) {
  std::vector<uint8_t> block;
  EXPECT_EQ(LoadPackedResource(id, block), status::kOk);
  return block;
}

// Reads four bytes at offset as a little-endian unsigned number, so the bytes 0x89 0x00 0x00 0x00
// give 137; at() throws instead of reading past the block.
uint32_t Le32(const std::vector<uint8_t>& block, size_t offset) {
  return static_cast<uint32_t>(block.at(offset)) | (static_cast<uint32_t>(block.at(offset + 1)) << 8) |
         (static_cast<uint32_t>(block.at(offset + 2)) << 16) | (static_cast<uint32_t>(block.at(offset + 3)) << 24);
}

// pieces starts with one empty string, so n zero bytes give n + 1 pieces, and a range that ends in
// a zero gives a trailing empty piece.
std::vector<std::string> SplitAtZeros(const uint8_t* begin, const uint8_t* end) {
  std::vector<std::string> pieces(1);
  for (const uint8_t* p = begin; p != end; ++p) {
    if (*p == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(static_cast<char>(*p));
    }
  }
  return pieces;
}

// A packed block with an arbitrary length prefix in front of a zlib stream.
std::vector<uint8_t> Pack(std::string_view data, uint32_t announcedLength) {
  // compressBound is the most compress2 can produce; after the call size holds the actual length,
  // and the vector is trimmed to the four prefix bytes plus that length.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> packed(4 + size);
  EXPECT_EQ(compress2(packed.data() + 4, &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), 9),
            Z_OK);
  packed.resize(4 + size);
  // The length is stored low byte first, so 300 (0x12C) becomes 0x2C 0x01 0x00 0x00, the same
  // prefix as the hand-built blocks below.
  for (int i = 0; i < 4; ++i) packed[i] = static_cast<uint8_t>(announcedLength >> (8 * i));
  return packed;
}

TEST(PackedResource, EmbeddedBlocksUnpackToTheirLayoutLengths) {
  EXPECT_EQ(Unpacked(ResourceId::Messages).size(), 1455u);
  EXPECT_EQ(Unpacked(ResourceId::Genres).size(), 1358u);
  EXPECT_EQ(Unpacked(ResourceId::Catalogue).size(), 3951u);

  // The ribbon: ASCII, no byte-order mark, every line ended by CR LF.
  const std::vector<uint8_t> ribbon = Unpacked(ResourceId::Ribbon);
  ASSERT_GT(ribbon.size(), 100u);
  EXPECT_EQ(std::string(ribbon.begin(), ribbon.begin() + 5), "<?xml");
  EXPECT_TRUE(std::all_of(ribbon.begin(), ribbon.end(), [](uint8_t c) { return c < 0x80; }));
  EXPECT_EQ(ribbon.back(), '\n');
  // Each LF must follow a CR and each CR must precede an LF; with the last byte an LF, this means
  // every line, the last included, ends in CR LF.
  for (size_t i = 0; i < ribbon.size(); ++i) {
    if (ribbon[i] == '\n') {
      ASSERT_TRUE(i > 0 && ribbon[i - 1] == '\r') << "bare LF at " << i;
    }
    if (ribbon[i] == '\r') {
      ASSERT_TRUE(i + 1 < ribbon.size() && ribbon[i + 1] == '\n') << "bare CR at " << i;
    }
  }
}

// The fixture counts calls to the configuration-error handler; TearDown removes the handler and
// gives both blocks an empty override, which restores the embedded block, so damaged data never
// reaches later tests.
class DamagedBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigurationErrorHandler([this] { ++handlerCalls; });
  }
  void TearDown() override {
    SetConfigurationErrorHandler(nullptr);
    OverridePackedResource(ResourceId::Genres, {});
    OverridePackedResource(ResourceId::Messages, {});
  }
  int handlerCalls = 0;
};

TEST_F(DamagedBlock, EachDamageGivesStatus5AndOneConfigurationError) {
  const std::string data(300, 'x');
  std::vector<uint8_t> corrupt = Pack(data, 300);
  // Flipping a middle byte and the last byte damages the stream, while the prefix still announces
  // the true 300.
  corrupt[corrupt.size() / 2] ^= 0xFF;
  corrupt[corrupt.size() - 1] ^= 0xFF;  // the Adler-32 trailer

  struct Case {
    const char* what;
    std::vector<uint8_t> packed;
  };
  // Each case must give kSystemError and exactly one handler call: a stream that fails to inflate,
  // prefixes one byte off either way, blocks too short for a prefix or for any stream, a prefix no
  // data can meet, and bytes that are not zlib at all.
  const Case cases[] = {
      {"damaged stream", corrupt},
      {"prefix smaller than the inflated size", Pack(data, 299)},
      {"prefix larger than the inflated size", Pack(data, 301)},
      {"block under 4 bytes", {0x2C, 0x01, 0x00}},
      {"length prefix only", {0x2C, 0x01, 0x00, 0x00}},
      {"absurd length prefix", Pack(data, 0xFFFFFFFFu)},
      {"not a zlib stream", {0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count is reset for each case; out starts with three bytes, but only the status and the
    // count are checked, not what a failed load leaves in it.
    handlerCalls = 0;
    OverridePackedResource(ResourceId::Genres, c.packed);
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(LoadPackedResource(ResourceId::Genres, out), status::kSystemError);
    EXPECT_EQ(handlerCalls, 1);
  }
}

// A prefix equal to the inflated length (3 for "abc") loads; an empty override then brings back
// the embedded 1358-byte genre block, and neither load calls the handler.
TEST_F(DamagedBlock, ExactPrefixLoadsAndEmptyOverrideRestoresTheEmbeddedBlock) {
  OverridePackedResource(ResourceId::Genres, Pack("abc", 3));
  std::vector<uint8_t> out;
  ASSERT_EQ(LoadPackedResource(ResourceId::Genres, out), status::kOk);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abc");

  OverridePackedResource(ResourceId::Genres, {});
  ASSERT_EQ(LoadPackedResource(ResourceId::Genres, out), status::kOk);
  EXPECT_EQ(out.size(), 1358u);
  EXPECT_EQ(handlerCalls, 0);
}

TEST_F(DamagedBlock, MessageTableStaysEmptyWhenItsBlockIsDamaged) {
  // Two bytes cannot even hold the length prefix, so Load passes on the failed status, raises one
  // configuration error and leaves the table unloaded and without texts.
  OverridePackedResource(ResourceId::Messages, {0x05, 0x00});
  MessageTable table;
  EXPECT_EQ(table.Load(), status::kSystemError);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_FALSE(table.Loaded());
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Text(0), u"");
}

// Indexes 5, 6 and 37 hold empty texts and all others hold text; status constants index the table
// directly, so kReadOnlyFile and kRowsNotFound give the same texts as 28 and 36, and indexes out
// of range give an empty text.
TEST(MessageTable, HoldsTheThirtyEightMessages) {
  MessageTable table;
  ASSERT_EQ(table.Load(), status::kOk);
  ASSERT_TRUE(table.Loaded());
  ASSERT_EQ(table.Count(), 38u);
  for (int32_t index = 0; index < 38; ++index) {
    const bool empty = index == 5 || index == 6 || index == 37;
    EXPECT_EQ(table.Text(index).empty(), empty) << "index " << index;
  }
  // A status addresses the text of its number.
  EXPECT_EQ(table.Text(status::kReadOnlyFile), u"Read only file");
  EXPECT_EQ(table.Text(status::kRowsNotFound), u"(xl) Rows to write not found");
  EXPECT_EQ(table.Text(0), u"OK");
  EXPECT_EQ(table.Text(3), u"Reading ID3 tags canceled by user");
  EXPECT_EQ(table.Text(22),
            u"ID3v2.x tag write failed because version number ordered to alter when \"keep not shown v2.x "
            u"frames\" option is set");
  EXPECT_EQ(table.Text(28), u"Read only file");
  EXPECT_EQ(table.Text(33),
            u"(xl) Large string with maximum length allowed for Excel cells detected. Such large string "
            u"considered to be truncated while reading and it must be handled out of Excel.");
  EXPECT_EQ(table.Text(36), u"(xl) Rows to write not found");
  EXPECT_EQ(table.Text(-1), u"");
  EXPECT_EQ(table.Text(38), u"");
}

TEST(MessageTable, ReleaseEmptiesTheTable) {
  MessageTable table;
  ASSERT_EQ(table.Load(), status::kOk);
  EXPECT_EQ(table.Count(), 38u);

  table.Release();
  EXPECT_FALSE(table.Loaded());
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Text(0), u"");
}

// The genre block is 126 zero-separated names in 1106 bytes, followed by 252 bytes of pairs, two
// per genre: even bytes give the position of each code, odd bytes the code at each position; the
// loop checks that the two maps invert each other over 0 to 125.
TEST(GenreBlock, NamesInAlphabeticalOrderWithInversePairs) {
  const std::vector<uint8_t> block = Unpacked(ResourceId::Genres);
  ASSERT_EQ(block.size(), 1358u);
  const size_t namesLength = block.size() - 252;
  const std::vector<std::string> names = SplitAtZeros(block.data(), block.data() + namesLength);
  ASSERT_EQ(names.size(), 126u);
  EXPECT_EQ(names.front(), "A capella");
  EXPECT_EQ(names.back(), "Vocal");
  // The names are ordered by CompareGenreNames rather than by bytes, so hyphens and letter case do
  // not affect where a name sits.
  for (size_t i = 1; i < names.size(); ++i) {
    EXPECT_LT(CompareGenreNames(names[i - 1], names[i]), 0) << names[i - 1] << " / " << names[i];
  }

  const uint8_t* pairs = block.data() + namesLength;
  auto positionOf = [&](size_t code) { return pairs[2 * code]; };
  auto codeAt = [&](size_t position) { return pairs[2 * position + 1]; };
  EXPECT_EQ(codeAt(0), 123);
  EXPECT_EQ(codeAt(125), 28);
  EXPECT_EQ(positionOf(123), 0);
  EXPECT_EQ(positionOf(28), 125);
  for (size_t k = 0; k < 126; ++k) {
    ASSERT_LT(positionOf(k), 126);
    ASSERT_LT(codeAt(k), 126);
    EXPECT_EQ(codeAt(positionOf(k)), k);
    EXPECT_EQ(positionOf(codeAt(k)), k);
  }
  // Spot checks by code through the pairs.
  EXPECT_EQ(names[positionOf(0)], "Blues");
  EXPECT_EQ(names[positionOf(17)], "Rock");
  EXPECT_EQ(names[positionOf(125)], "Dance Hall");
}

// Hyphens are dropped and case ignored before comparing, so "Folk-Rock" compares as "folkrock" and
// sorts after "folklore", and in "pop/funk" against "popfolk" '/' (0x2F) comes before 'f'; both
// the UTF-16 and the narrow overloads are checked.
TEST(GenreOrder, HyphensDoNotCountAndCaseIsIgnored) {
  // Groups the block must keep in this order.
  const std::vector<std::vector<std::u16string_view>> runs = {
      {u"Eurodance", u"Euro-House", u"Euro-Techno"},
      {u"Folk", u"Folklore", u"Folk-Rock"},
      {u"Pop", u"Pop/Funk", u"Pop-Folk"},
      {u"A capella", u"Acid", u"Acid Jazz"},
  };
  for (const auto& run : runs) {
    for (size_t i = 1; i < run.size(); ++i) EXPECT_LT(CompareGenreNames(run[i - 1], run[i]), 0);
  }
  EXPECT_EQ(CompareGenreNames(u"hip-hop", u"HIPHOP"), 0);
  EXPECT_EQ(CompareGenreNames(u"Rock", u"rock"), 0);
  EXPECT_GT(CompareGenreNames(u"Rocks", u"Rock"), 0);
  EXPECT_LT(CompareGenreNames(u"", u"-A"), 0);
  EXPECT_EQ(CompareGenreNames(u"-", u""), 0);
  EXPECT_EQ(CompareGenreNames(std::string_view("Lo-Fi"), std::string_view("LOFI")), 0);
}

TEST(CatalogueBlock, HeaderListsKindsAndTextSections) {
  const std::vector<uint8_t> block = Unpacked(ResourceId::Catalogue);
  ASSERT_EQ(block.size(), 3951u);
  // Header words sit at 4 + 4·i for i from 0 to 137, the last at offset 552; four lengths follow
  // at 556 to 568, and the first two, 459 and 1946, size the ID and description sections.
  EXPECT_EQ(Le32(block, 0), 137u);
  EXPECT_EQ(Le32(block, 4), 1200u);         // Unicode
  EXPECT_EQ(Le32(block, 8), 0u);            // system ANSI
  EXPECT_EQ(Le32(block, 12), 2u);           // system Macintosh
  EXPECT_EQ(Le32(block, 4 + 4 * 100), 1200u);  // 1200 appears a second time, at index 100
  EXPECT_EQ(Le32(block, 4 + 4 * 137), 57011u);
  EXPECT_EQ(Le32(block, 556), 459u);
  EXPECT_EQ(Le32(block, 560), 1946u);
  EXPECT_EQ(Le32(block, 564), 580u);
  EXPECT_EQ(Le32(block, 568), 96u);

  // 18 words starting at 572 end at 644, and 9 starting at 644 end at 680, where the kind bytes
  // begin.
  const std::vector<uint32_t> notInV23 = {24, 28, 43, 46, 47, 56, 58, 59, 60, 61, 66, 73, 75, 87, 94, 95, 96, 99};
  const std::vector<uint32_t> notInV24 = {29, 33, 44, 55, 65, 80, 90, 93, 101};
  for (size_t i = 0; i < notInV23.size(); ++i) EXPECT_EQ(Le32(block, 572 + 4 * i), notInV23[i]) << i;
  for (size_t i = 0; i < notInV24.size(); ++i) EXPECT_EQ(Le32(block, 644 + 4 * i), notInV24[i]) << i;

  const uint8_t* kinds = block.data() + 680;
  EXPECT_EQ(kinds[3], 2);   // COMM: LangDescText
  EXPECT_EQ(kinds[78], 3);  // TXXX: DescText
  EXPECT_EQ(kinds[91], 4);  // WXXX: DescUrl
  EXPECT_EQ(kinds[83], 6);  // WCOM: MultiUrl
  EXPECT_EQ(kinds[84], 5);  // WCOP: Url
  EXPECT_EQ(kinds[11], 1);  // IPLS: Text
  EXPECT_EQ(kinds[0], 0);   // AENC: Other
  // The kind bytes run from 680 to 772, 92 of them for the 92 IDs; bytes 772 to 870 are zero
  // padding before the IDs.
  EXPECT_TRUE(std::all_of(block.begin() + 772, block.begin() + 870, [](uint8_t b) { return b == 0; }));

  // The 459 bytes split into 92 pieces, so 91 zeros separate them and none ends the range; a
  // closing zero would add a 93rd, empty piece.
  const std::vector<std::string> ids = SplitAtZeros(block.data() + 870, block.data() + 870 + 459);
  ASSERT_EQ(ids.size(), 92u);
  EXPECT_EQ(ids[0], "AENC");
  EXPECT_EQ(ids[46], "TIT2");
  EXPECT_EQ(ids[79], "TYER");
  EXPECT_EQ(ids[91], "WXXX");
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

  // Descriptions line up with the IDs by index (TYER and "Year" are both 79) and fill 1946 bytes;
  // the remaining 676 bytes, from 3275 to 3951, are zero.
  const std::vector<std::string> descriptions =
      SplitAtZeros(block.data() + 870 + 459, block.data() + 870 + 459 + 1946);
  ASSERT_EQ(descriptions.size(), 92u);
  EXPECT_EQ(descriptions[0], "Audio encryption");
  EXPECT_EQ(descriptions[79], "Year");
  EXPECT_EQ(descriptions[91], "User defined URL link frame");
  EXPECT_TRUE(std::all_of(block.begin() + 870 + 459 + 1946, block.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace tagwell
