// Tests of the frame catalogue: lookups by ID, column and version, captions and
// column names, the code page list, and rejection of damaged catalogue blocks.
// Each behaviour runs against a block assembled here and against the library's own.

#include "tags/frame_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/text.h"
#include "tags/tag_version.h"

namespace tagwell {
namespace {

// Which tag versions a frame belongs to: both, v2.3 only, or v2.4 only.
enum Versions { kBoth, kV23, kV24 };

// One row of the reference table that every lookup is checked against. The column is not stored;
// it is derived as 22 plus the row's index.
struct ExpectedFrame {
  std::u16string_view id;
  FrameKind kind;
  Versions versions;
  std::u16string_view description;
};

// The 92 frames in frame-index order (column = 22 + index).
constexpr ExpectedFrame kFrames[] = {
    {u"AENC", FrameKind::Other, kBoth, u"Audio encryption"},
    {u"APIC", FrameKind::Other, kBoth, u"Attached picture"},
    {u"ASPI", FrameKind::Other, kV24, u"Audio seek point index"},
    {u"COMM", FrameKind::LangDescText, kBoth, u"Comments"},
    {u"COMR", FrameKind::Other, kBoth, u"Commercial frame"},
    {u"ENCR", FrameKind::Other, kBoth, u"Encryption method registration"},
    {u"EQU2", FrameKind::Other, kV24, u"Equalisation (2)"},
    {u"EQUA", FrameKind::Other, kV23, u"Equalization"},
    {u"ETCO", FrameKind::Other, kBoth, u"Event timing codes"},
    {u"GEOB", FrameKind::Other, kBoth, u"General encapsulated object"},
    {u"GRID", FrameKind::Other, kBoth, u"Group identification registration"},
    {u"IPLS", FrameKind::Text, kV23, u"Involved people list"},
    {u"LINK", FrameKind::Other, kBoth, u"Linked information"},
    {u"MCDI", FrameKind::Other, kBoth, u"Music CD identifier"},
    {u"MLLT", FrameKind::Other, kBoth, u"MPEG location lookup table"},
    {u"OWNE", FrameKind::Other, kBoth, u"Ownership frame"},
    {u"PCNT", FrameKind::Other, kBoth, u"Play counter"},
    {u"POPM", FrameKind::Other, kBoth, u"Popularimeter"},
    {u"POSS", FrameKind::Other, kBoth, u"Position synchronisation frame"},
    {u"PRIV", FrameKind::Other, kBoth, u"Private frame"},
    {u"RBUF", FrameKind::Other, kBoth, u"Recommended buffer size"},
    {u"RVA2", FrameKind::Other, kV24, u"Relative volume adjustment (2)"},
    {u"RVAD", FrameKind::Other, kV23, u"Relative volume adjustment"},
    {u"RVRB", FrameKind::Other, kBoth, u"Reverb"},
    {u"SEEK", FrameKind::Other, kV24, u"Seek frame"},
    {u"SIGN", FrameKind::Other, kV24, u"Signature frame"},
    {u"SYLT", FrameKind::Other, kBoth, u"Synchronized lyric/text"},
    {u"SYTC", FrameKind::Other, kBoth, u"Synchronized tempo codes"},
    {u"TALB", FrameKind::Text, kBoth, u"Album/Movie/Show title"},
    {u"TBPM", FrameKind::Text, kBoth, u"BPM (beats per minute)"},
    {u"TCOM", FrameKind::Text, kBoth, u"Composer"},
    {u"TCON", FrameKind::Text, kBoth, u"Content type"},
    {u"TCOP", FrameKind::Text, kBoth, u"Copyright message"},
    {u"TDAT", FrameKind::Text, kV23, u"Date"},
    {u"TDEN", FrameKind::Text, kV24, u"Encoding time"},
    {u"TDLY", FrameKind::Text, kBoth, u"Playlist delay"},
    {u"TDOR", FrameKind::Text, kV24, u"Original release time"},
    {u"TDRC", FrameKind::Text, kV24, u"Recording time"},
    {u"TDRL", FrameKind::Text, kV24, u"Release time"},
    {u"TDTG", FrameKind::Text, kV24, u"Tagging time"},
    {u"TENC", FrameKind::Text, kBoth, u"Encoded by"},
    {u"TEXT", FrameKind::Text, kBoth, u"Lyricist/Text writer"},
    {u"TFLT", FrameKind::Text, kBoth, u"File type"},
    {u"TIME", FrameKind::Text, kV23, u"Time"},
    {u"TIPL", FrameKind::Text, kV24, u"Involved people list"},
    {u"TIT1", FrameKind::Text, kBoth, u"Content group description"},
    {u"TIT2", FrameKind::Text, kBoth, u"Title/songname/content description"},
    {u"TIT3", FrameKind::Text, kBoth, u"Subtitle/Description refinement"},
    {u"TKEY", FrameKind::Text, kBoth, u"Initial key"},
    {u"TLAN", FrameKind::Text, kBoth, u"Language(s)"},
    {u"TLEN", FrameKind::Text, kBoth, u"Length"},
    {u"TMCL", FrameKind::Text, kV24, u"Musician credits list"},
    {u"TMED", FrameKind::Text, kBoth, u"Media type"},
    {u"TMOO", FrameKind::Text, kV24, u"Mood"},
    {u"TOAL", FrameKind::Text, kBoth, u"Original album/movie/show title"},
    {u"TOFN", FrameKind::Text, kBoth, u"Original filename"},
    {u"TOLY", FrameKind::Text, kBoth, u"Original lyricist(s)/text writer(s)"},
    {u"TOPE", FrameKind::Text, kBoth, u"Original artist(s)/performer(s)"},
    {u"TORY", FrameKind::Text, kV23, u"Original release year"},
    {u"TOWN", FrameKind::Text, kBoth, u"File owner/licensee"},
    {u"TPE1", FrameKind::Text, kBoth, u"Lead performer(s)/Soloist(s)"},
    {u"TPE2", FrameKind::Text, kBoth, u"Band/orchestra/accompaniment"},
    {u"TPE3", FrameKind::Text, kBoth, u"Conductor/performer refinement"},
    {u"TPE4", FrameKind::Text, kBoth, u"Interpreted, remixed, or otherwise modified by"},
    {u"TPOS", FrameKind::Text, kBoth, u"Part of a set"},
    {u"TPRO", FrameKind::Text, kV24, u"Produced notice"},
    {u"TPUB", FrameKind::Text, kBoth, u"Publisher"},
    {u"TRCK", FrameKind::Text, kBoth, u"Track number/Position in set"},
    {u"TRDA", FrameKind::Text, kV23, u"Recording dates"},
    {u"TRSN", FrameKind::Text, kBoth, u"Internet radio station name"},
    {u"TRSO", FrameKind::Text, kBoth, u"Internet radio station owner"},
    {u"TSIZ", FrameKind::Text, kV23, u"Size"},
    {u"TSOA", FrameKind::Text, kV24, u"Album sort order"},
    {u"TSOP", FrameKind::Text, kV24, u"Performer sort order"},
    {u"TSOT", FrameKind::Text, kV24, u"Title sort order"},
    {u"TSRC", FrameKind::Text, kBoth, u"ISRC (international standard recording code)"},
    {u"TSSE", FrameKind::Text, kBoth, u"Software/Hardware and settings used for encoding"},
    {u"TSST", FrameKind::Text, kV24, u"Set subtitle"},
    {u"TXXX", FrameKind::DescText, kBoth, u"User defined text information frame"},
    {u"TYER", FrameKind::Text, kV23, u"Year"},
    {u"UFID", FrameKind::Other, kBoth, u"Unique file identifier"},
    {u"USER", FrameKind::Other, kBoth, u"Terms of use"},
    {u"USLT", FrameKind::LangDescText, kBoth, u"Unsychronized lyric/text transcription"},
    {u"WCOM", FrameKind::MultiUrl, kBoth, u"Commercial information"},
    {u"WCOP", FrameKind::Url, kBoth, u"Copyright/Legal information"},
    {u"WOAF", FrameKind::Url, kBoth, u"Official audio file webpage"},
    {u"WOAR", FrameKind::MultiUrl, kBoth, u"Official artist/performer webpage"},
    {u"WOAS", FrameKind::Url, kBoth, u"Official audio source webpage"},
    {u"WORS", FrameKind::Url, kBoth, u"Official internet radio station homepage"},
    {u"WPAY", FrameKind::Url, kBoth, u"Payment"},
    {u"WPUB", FrameKind::Url, kBoth, u"Publishers official webpage"},
    {u"WXXX", FrameKind::DescUrl, kBoth, u"User defined URL link frame"},
};
// 92 frames fill columns 22 through 113; the out-of-range tests rely on 113 being the last of
// them.
static_assert(std::size(kFrames) == 92);

// The code page numbers, in the order the block stores them and CodePageList must return them.
constexpr uint32_t kCodePages[] = {
    1200, 0, 2, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950,
    10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10010, 10017, 10029, 10079,
    10081, 10082, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28605, 1361, 20866,
    21866, 1026, 20000, 20001, 20002, 20003, 20004, 20005, 20105, 20106, 20107, 20108, 20127, 20261,
    20269, 20273, 20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420, 20423, 20424, 20833,
    20838, 20871, 20880, 20905, 21025, 21027, 37, 437, 500, 65000, 65001, 708, 720, 737, 775, 850,
    852, 855, 857, 860, 861, 862, 863, 864, 865, 866, 869, 870, 875, 1200, 1201, 29001, 50001,
    50220, 50221, 50222, 50225, 50227, 50229, 50930, 50931, 50932, 50933, 50935, 50936, 50937,
    50939, 50949, 50950, 51251, 51253, 51256, 51932, 51936, 51949, 51950, 52936, 57002, 57003,
    57004, 57005, 57006, 57007, 57008, 57009, 57010, 57011,
};
// 138 entries make N = 137, because the block stores the count less one.
static_assert(std::size(kCodePages) == 138);

// The pieces of an unpacked catalogue block, editable before assembly.
struct CatalogueParts {
  // Each field defaults to the reference values, so a test edits only the piece it damages.
  std::vector<uint32_t> codePages{std::begin(kCodePages), std::end(kCodePages)};
  // notInV23 collects the columns of v2.4-only frames, and notInV24 collects those of v2.3-only
  // frames.
  std::vector<uint32_t> notInV23, notInV24;  // 18 and 9 columns
  std::vector<uint8_t> kinds;                // 92
  std::vector<std::string> ids, descriptions;
  // These are L3 and L4, the lengths of the two zero-filled reserved sections at the end of the
  // block.
  uint32_t reserved3 = 580, reserved4 = 96;

  CatalogueParts() {
    // For example, ASPI at index 2 is v2.4 only, so column 24 goes into notInV23, and EQUA at
    // index 7 is v2.3 only, so column 29 goes into notInV24. Both lists come out ascending because
    // the table is walked in order.
    for (size_t k = 0; k < std::size(kFrames); ++k) {
      const auto column = static_cast<uint32_t>(22 + k);
      if (kFrames[k].versions == kV24) notInV23.push_back(column);
      if (kFrames[k].versions == kV23) notInV24.push_back(column);
      kinds.push_back(static_cast<uint8_t>(kFrames[k].kind));
      ids.push_back(ToUtf8(kFrames[k].id));
      descriptions.push_back(ToUtf8(kFrames[k].description));
    }
  }
};

// Appends v lowest byte first, so 137 becomes the bytes 0x89, 0, 0, 0.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes in place, in the same byte order as PutLe32; offset + 3 must lie inside
// the block.
void PatchLe32(std::vector<uint8_t>& block, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Zero bytes go only between pieces and never after the last one, so 92 four-letter IDs join to 92
// × 4 + 91 = 459 bytes.
std::string JoinWithZeros(const std::vector<std::string>& pieces) {
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined.push_back('\0');
    joined += pieces[i];
  }
  return joined;
}

// Layout: N, N+1 code pages, L1..L4, 18 + 9 columns, 92 kinds, 98 reserved,
// IDs (L1), descriptions (L2), reserved (L3 + L4).
std::vector<uint8_t> AssembleCatalogue(const CatalogueParts& parts) {
  std::vector<uint8_t> out;
  // The resulting offsets are: N at 0, the 138 code pages at 4, L1 at 556, L2 at 560, L3 at 564,
  // L4 at 568, the v2.3 list at 572, the v2.4 list at 644, the kinds at 680, the 98 reserved bytes
  // at 772 and the text at 870.
  PutLe32(out, static_cast<uint32_t>(parts.codePages.size() - 1));
  for (uint32_t cp : parts.codePages) PutLe32(out, cp);
  const std::string ids = JoinWithZeros(parts.ids);
  const std::string descriptions = JoinWithZeros(parts.descriptions);
  // L1 and L2 are the byte lengths of the joined strings, so edits made to the parts before
  // assembly keep the lengths in step with the text.
  PutLe32(out, static_cast<uint32_t>(ids.size()));
  PutLe32(out, static_cast<uint32_t>(descriptions.size()));
  PutLe32(out, parts.reserved3);
  PutLe32(out, parts.reserved4);
  for (uint32_t c : parts.notInV23) PutLe32(out, c);
  for (uint32_t c : parts.notInV24) PutLe32(out, c);
  out.insert(out.end(), parts.kinds.begin(), parts.kinds.end());
  out.insert(out.end(), 98, 0);
  out.insert(out.end(), ids.begin(), ids.end());
  out.insert(out.end(), descriptions.begin(), descriptions.end());
  // The reserved tail is sized from reserved3 and reserved4, so L3 and L4 always match it in an
  // assembled block.
  out.insert(out.end(), parts.reserved3 + parts.reserved4, 0);
  return out;
}

// Offsets in a block with N = 137.
constexpr size_t kOffL1 = 556, kOffL2 = 560, kOffNotInV23 = 572, kOffText = 870;

TEST(FrameCatalogueBlock, AssembledBlockHasTheDocumentedShape) {
  const auto block = AssembleCatalogue(CatalogueParts{});
  // 3951 is 870 bytes before the text, plus 459 bytes of IDs, 1946 bytes of descriptions and 580 +
  // 96 reserved bytes.
  EXPECT_EQ(block.size(), 3951u);
  const CatalogueParts parts;
  EXPECT_EQ(parts.notInV23,
            (std::vector<uint32_t>{24, 28, 43, 46, 47, 56, 58, 59, 60, 61, 66, 73, 75, 87, 94, 95, 96, 99}));
  EXPECT_EQ(parts.notInV24, (std::vector<uint32_t>{29, 33, 44, 55, 65, 80, 90, 93, 101}));
  EXPECT_EQ(JoinWithZeros(parts.ids).size(), 459u);
  EXPECT_EQ(JoinWithZeros(parts.descriptions).size(), 1946u);
}

// Assembled loads the block built above through LoadFrom; Embedded calls Load, which uses the
// library's own block.
enum class Source { Assembled, Embedded };

class FrameCatalogueTest : public ::testing::TestWithParam<Source> {
 protected:
  // A failed load stops the test before its checks, so a failure in a lookup below never comes
  // from an unloaded catalogue.
  void SetUp() override {
    const StatusCode status =
        GetParam() == Source::Assembled ? catalogue_.LoadFrom(AssembleCatalogue(CatalogueParts{})) : catalogue_.Load();
    ASSERT_EQ(status, status::kOk);
    ASSERT_TRUE(catalogue_.Loaded());
  }
  FrameCatalogue catalogue_;
};

// Gives the two instances readable suffixes in the test names.
INSTANTIATE_TEST_SUITE_P(Blocks, FrameCatalogueTest, ::testing::Values(Source::Assembled, Source::Embedded),
                         [](const auto& info) { return info.param == Source::Assembled ? "Assembled" : "Embedded"; });

// Lookup by column ignores versions. ById, ByColumnForVersion, ValidIn and FindById answer only
// for a version the frame belongs to; otherwise they give an empty FrameDef (column 0, kind Other,
// empty strings) or a null pointer.
TEST_P(FrameCatalogueTest, EveryFrameRoundTripsBetweenIdAndColumn) {
  for (size_t k = 0; k < std::size(kFrames); ++k) {
    const ExpectedFrame& want = kFrames[k];
    const int32_t column = static_cast<int32_t>(22 + k);
    SCOPED_TRACE(ToUtf8(want.id));

    const FrameDef byColumn = catalogue_.ByColumn(column);
    EXPECT_EQ(byColumn.column, column);
    EXPECT_EQ(byColumn.id, want.id);
    EXPECT_EQ(byColumn.kind, want.kind);
    EXPECT_EQ(byColumn.description, want.description);

    for (int32_t version : {kTagV2_3, kTagV2_4}) {
      // TYER is kV23: for v2.3 both sides of the comparison are true, so it is valid; for v2.4
      // true meets false, so it is not.
      const bool valid = want.versions == kBoth || (want.versions == kV23) == (version == kTagV2_3);
      EXPECT_EQ(catalogue_.ValidIn(column, version), valid) << "version " << version;
      const FrameDef byId = catalogue_.ById(want.id, version);
      const FrameDef byColumnForVersion = catalogue_.ByColumnForVersion(column, version);
      if (valid) {
        EXPECT_EQ(byId.column, column);
        EXPECT_EQ(byId.id, want.id);
        EXPECT_EQ(byId.kind, want.kind);
        EXPECT_EQ(byId.description, want.description);
        EXPECT_EQ(byColumnForVersion.id, want.id);
        EXPECT_EQ(byColumnForVersion.kind, want.kind);
      } else {
        EXPECT_EQ(byId.column, 0);
        EXPECT_EQ(byId.kind, FrameKind::Other);
        EXPECT_TRUE(byId.id.empty());
        EXPECT_TRUE(byId.description.empty());
        EXPECT_TRUE(byColumnForVersion.id.empty());
        EXPECT_EQ(byColumnForVersion.column, 0);
      }
      EXPECT_EQ(catalogue_.FindById(want.id, version) != nullptr, valid);
    }
  }
}

// The cases cover frames that exist in only one version, the first and last columns, one frame of
// each kind, and IDs that differ by letter case or length or are unknown. Any version other than
// v2.3 or v2.4 finds nothing.
TEST_P(FrameCatalogueTest, LookupByIdForVersion) {
  struct Case {
    std::u16string_view id;
    int32_t version;
    int32_t column;
    FrameKind kind;
    std::u16string_view description;
  };
  const Case cases[] = {
      {u"TYER", kTagV2_4, 0, FrameKind::Other, u""},
      {u"TYER", kTagV2_3, 101, FrameKind::Text, u"Year"},
      {u"TDRC", kTagV2_3, 0, FrameKind::Other, u""},
      {u"TDRC", kTagV2_4, 59, FrameKind::Text, u"Recording time"},
      {u"IPLS", kTagV2_3, 33, FrameKind::Text, u"Involved people list"},
      {u"IPLS", kTagV2_4, 0, FrameKind::Other, u""},
      {u"TIPL", kTagV2_3, 0, FrameKind::Other, u""},
      {u"TIPL", kTagV2_4, 66, FrameKind::Text, u"Involved people list"},
      {u"TMCL", kTagV2_3, 0, FrameKind::Other, u""},
      {u"TMCL", kTagV2_4, 73, FrameKind::Text, u"Musician credits list"},
      {u"AENC", kTagV2_3, 22, FrameKind::Other, u"Audio encryption"},  // first entry
      {u"WXXX", kTagV2_4, 113, FrameKind::DescUrl, u"User defined URL link frame"},  // last entry
      {u"COMM", kTagV2_4, 25, FrameKind::LangDescText, u"Comments"},
      {u"TXXX", kTagV2_3, 100, FrameKind::DescText, u"User defined text information frame"},
      {u"WOAR", kTagV2_3, 108, FrameKind::MultiUrl, u"Official artist/performer webpage"},
      {u"WPUB", kTagV2_4, 112, FrameKind::Url, u"Publishers official webpage"},
      // Case-sensitive, exact IDs only.
      {u"tit2", kTagV2_3, 0, FrameKind::Other, u""},
      {u"Tit2", kTagV2_4, 0, FrameKind::Other, u""},
      {u"NCON", kTagV2_3, 0, FrameKind::Other, u""},
      {u"XXXX", kTagV2_4, 0, FrameKind::Other, u""},
      {u"TIT", kTagV2_3, 0, FrameKind::Other, u""},
      {u"TIT2X", kTagV2_3, 0, FrameKind::Other, u""},
      {u"", kTagV2_3, 0, FrameKind::Other, u""},
      {u"0000", kTagV2_3, 0, FrameKind::Other, u""},
      {u"ZZZZ", kTagV2_4, 0, FrameKind::Other, u""},
      // Only v2.3 and v2.4 have frames.
      {u"TIT2", kTagV2_3, 68, FrameKind::Text, u"Title/songname/content description"},
      {u"TIT2", kTagV2_2, 0, FrameKind::Other, u""},
      {u"TIT2", kTagUnknown, 0, FrameKind::Other, u""},
      {u"TIT2", kTagV1_1, 0, FrameKind::Other, u""},
      {u"TIT2", 7, 0, FrameKind::Other, u""},
      {u"TIT2", -1, 0, FrameKind::Other, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.id) + " version " + std::to_string(c.version));
    const FrameDef def = catalogue_.ById(c.id, c.version);
    EXPECT_EQ(def.column, c.column);
    EXPECT_EQ(def.kind, c.kind);
    EXPECT_EQ(def.description, c.description);
    // The ID is given back only when a frame was found.
    EXPECT_EQ(def.id, c.column == 0 ? u"" : c.id);
  }
}

// Columns below 22 or above 113, including the extremes of int32_t, find no frame through any of
// the lookups.
TEST_P(FrameCatalogueTest, LookupByColumnOutsideFramesIsEmpty) {
  for (int32_t column : {INT_MIN, -1, 0, 1, 21, 114, 115, INT_MAX}) {
    SCOPED_TRACE(column);
    const FrameDef def = catalogue_.ByColumn(column);
    EXPECT_EQ(def.column, 0);
    EXPECT_TRUE(def.id.empty());
    EXPECT_EQ(def.kind, FrameKind::Other);
    EXPECT_TRUE(def.description.empty());
    EXPECT_TRUE(catalogue_.ByColumnForVersion(column, kTagV2_3).id.empty());
    EXPECT_FALSE(catalogue_.ValidIn(column, kTagV2_4));
    EXPECT_EQ(catalogue_.FindByColumn(column), nullptr);
  }
  const FrameDef last = catalogue_.ByColumn(113);
  EXPECT_EQ(last.id, u"WXXX");
  EXPECT_EQ(last.kind, FrameKind::DescUrl);
  // Lookup by column ignores versions; the version form does not.
  EXPECT_EQ(catalogue_.ByColumn(101).id, u"TYER");
  EXPECT_TRUE(catalogue_.ByColumnForVersion(101, kTagV2_4).id.empty());
  EXPECT_TRUE(catalogue_.ByColumnForVersion(68, kTagV2_2).id.empty());
  EXPECT_TRUE(catalogue_.ByColumnForVersion(68, kTagUnknown).id.empty());
}

// A caption is the ID followed by the versions it belongs to, written v2.30 and v2.40 and
// separated by a comma. Columns outside 22..113 give an empty caption and description.
TEST_P(FrameCatalogueTest, ColumnCaptions) {
  struct Case {
    int32_t column;
    std::u16string_view caption, description;
  };
  const Case cases[] = {
      {24, u"ASPI v2.40", u"Audio seek point index"},
      {29, u"EQUA v2.30", u"Equalization"},
      {25, u"COMM v2.30, v2.40", u"Comments"},
      {50, u"TALB v2.30, v2.40", u"Album/Movie/Show title"},
      {101, u"TYER v2.30", u"Year"},
      {59, u"TDRC v2.40", u"Recording time"},
      {22, u"AENC v2.30, v2.40", u"Audio encryption"},
      {113, u"WXXX v2.30, v2.40", u"User defined URL link frame"},
      {21, u"", u""},
      {114, u"", u""},
      {0, u"", u""},
      {-5, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const auto caption = catalogue_.ColumnCaption(c.column);
    EXPECT_EQ(caption.caption, c.caption);
    EXPECT_EQ(caption.description, c.description);
  }
}

TEST_P(FrameCatalogueTest, FillsFrameColumnNamesOnly) {
  // With 115 entries, index 114 lies past the frames and shows that nothing beyond column 113 is
  // written.
  std::vector<std::u16string> names(115, u"untouched");
  catalogue_.FillColumnNames(names);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    if (i < 22 || i > 113) {
      EXPECT_EQ(names[i], u"untouched");
    } else {
      EXPECT_EQ(names[i], u"v2_" + std::u16string(kFrames[i - 22].id));
    }
  }
  EXPECT_EQ(names[68], u"v2_TIT2");

  // A shorter table is filled as far as it reaches.
  std::vector<std::u16string> shortNames(30);
  // Only indexes 22 to 29 exist here, so the call must stop at the end of the table.
  catalogue_.FillColumnNames(shortNames);
  EXPECT_EQ(shortNames[22], u"v2_AENC");
  EXPECT_EQ(shortNames[29], u"v2_EQUA");
}

TEST_P(FrameCatalogueTest, CodePageList) {
  // The upper index is N, one less than the 138 entries in the list.
  EXPECT_EQ(catalogue_.CodePageUpperIndex(), 137u);
  const auto list = catalogue_.CodePageList();
  ASSERT_EQ(list.size(), 138u);
  EXPECT_TRUE(std::equal(list.begin(), list.end(), std::begin(kCodePages)));
  // "Unicode" (1200) leads the list and occurs once more further on.
  EXPECT_EQ(list[0], 1200u);
  EXPECT_EQ(std::count(list.begin(), list.end(), 1200u), 2);
}

TEST(FrameCatalogue, ProcessWideCatalogueIsLoadedOnFirstUse) {
  // Catalogue() gives back the same loaded object on every call.
  FrameCatalogue& catalogue = Catalogue();
  ASSERT_TRUE(catalogue.Loaded());
  EXPECT_EQ(&catalogue, &Catalogue());
  EXPECT_EQ(catalogue.ById(u"TIT2", kTagV2_4).column, 68);
}

TEST(FrameCatalogue, UnloadedCatalogueAnswersNoFrame) {
  // A catalogue that was never loaded answers every lookup as though no frame matched, and fills
  // in no names.
  const FrameCatalogue catalogue;
  EXPECT_FALSE(catalogue.Loaded());
  EXPECT_EQ(catalogue.ById(u"TIT2", kTagV2_3).column, 0);
  EXPECT_TRUE(catalogue.ByColumn(68).id.empty());
  EXPECT_TRUE(catalogue.ByColumnForVersion(68, kTagV2_3).id.empty());
  EXPECT_FALSE(catalogue.ValidIn(68, kTagV2_3));
  EXPECT_TRUE(catalogue.ColumnCaption(68).caption.empty());
  EXPECT_TRUE(catalogue.CodePageList().empty());
  std::vector<std::u16string> names(115);
  catalogue.FillColumnNames(names);
  EXPECT_TRUE(names[68].empty());
}

// One way of spoiling a block. The parts function edits the pieces before assembly, so the lengths
// stay consistent with the text; the bytes function edits the assembled block, which can make a
// count or length disagree with what follows it.
struct Damage {
  const char* name;
  std::function<void(CatalogueParts&)> parts;           // edits before assembly
  std::function<void(std::vector<uint8_t>&)> bytes;     // edits after assembly
};

void Swap(std::vector<std::string>& v, size_t a, size_t b) { std::swap(v[a], v[b]); }

TEST(FrameCatalogueBlock, DamagedBlocksAreRejected) {
  // N must be exactly 137, so both 136 and 138 fail. 0x3FFFFFFF is the count for which (N + 1) × 4
  // = 2^32, which is 0 in 32-bit arithmetic; the block is rejected all the same.
  const Damage damages[] = {
      {"empty", nullptr, [](auto& b) { b.clear(); }},
      {"three bytes", nullptr, [](auto& b) { b.resize(3); }},
      {"N one less", nullptr, [](auto& b) { PatchLe32(b, 0, 136); }},
      {"N one more", nullptr, [](auto& b) { PatchLe32(b, 0, 138); }},
      {"N huge", nullptr, [](auto& b) { PatchLe32(b, 0, 0xFFFFFFFFu); }},
      {"N wraps 32-bit size", nullptr, [](auto& b) { PatchLe32(b, 0, 0x3FFFFFFFu); }},
      {"L1 past end", nullptr, [](auto& b) { PatchLe32(b, kOffL1, 0xFFFFFFFFu); }},
      {"L2 past end", nullptr, [](auto& b) { PatchLe32(b, kOffL2, 0xFFFFFFFFu); }},
      {"L1 + L2 wrap 32 bits", nullptr,
       [](auto& b) {
         // 0x80000000 + 0x80000000 = 2^32 also wraps to 0 in 32 bits, and the block is still
         // rejected.
         PatchLe32(b, kOffL1, 0x80000000u);
         PatchLe32(b, kOffL2, 0x80000000u);
       }},
      {"L1 one short", nullptr, [](auto& b) { PatchLe32(b, kOffL1, 458); }},
      {"L1 one long", nullptr, [](auto& b) { PatchLe32(b, kOffL1, 460); }},
      {"L2 one long", nullptr, [](auto& b) { PatchLe32(b, kOffL2, 1947); }},
      {"L2 zero", nullptr, [](auto& b) { PatchLe32(b, kOffL2, 0); }},
      {"kind 7", [](auto& p) { p.kinds[40] = 7; }, nullptr},
      {"kind 255", [](auto& p) { p.kinds[0] = 255; }, nullptr},
      {"IDs out of order", [](auto& p) { Swap(p.ids, 10, 11); }, nullptr},
      {"duplicate ID", [](auto& p) { p.ids[47] = p.ids[46]; }, nullptr},
      {"lower-case ID", [](auto& p) { p.ids[46] = "Tit2"; }, nullptr},
      {"five-character ID", [](auto& p) { p.ids[91] = "WXXXX"; }, nullptr},
      {"91 IDs", [](auto& p) { p.ids.pop_back(); }, nullptr},
      {"93 IDs", [](auto& p) { p.ids.push_back("ZZZZ"); }, nullptr},
      {"91 descriptions", [](auto& p) { p.descriptions.pop_back(); }, nullptr},
      {"non-ASCII description", [](auto& p) { p.descriptions[7] = "Equalizaci\xF3n"; }, nullptr},
      {"first v2.3 column zero", nullptr, [](auto& b) { PatchLe32(b, kOffNotInV23, 0); }},
      {"v2.3 list not ascending", [](auto& p) { std::swap(p.notInV23[3], p.notInV23[4]); }, nullptr},
      {"v2.4 list column 21", [](auto& p) { p.notInV24[0] = 21; }, nullptr},
      {"v2.4 list column 114", [](auto& p) { p.notInV24[8] = 114; }, nullptr},
      {"frame in both lists", [](auto& p) { p.notInV24[0] = 28; }, nullptr},
  };
  // Taken together, the cases show what a block must meet: lengths that fit exactly, known kind
  // bytes, exactly 92 IDs that are ascending, unique, upper-case and four characters long, 92
  // ASCII descriptions, and ascending column lists that stay within 22..113 and share no column.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    CatalogueParts parts;
    // Each case sets only one of the two edits.
    if (d.parts) d.parts(parts);
    auto block = AssembleCatalogue(parts);
    if (d.bytes) d.bytes(block);
    FrameCatalogue fresh;
    // Every kind of damage gives kSystemError and leaves the fresh catalogue unloaded, so it
    // answers no frame.
    EXPECT_EQ(fresh.LoadFrom(block), status::kSystemError);
    EXPECT_FALSE(fresh.Loaded());
    EXPECT_EQ(fresh.ById(u"TIT2", kTagV2_3).column, 0);

    // A loaded catalogue keeps its frames when a damaged block is offered.
    FrameCatalogue loaded;
    ASSERT_EQ(loaded.LoadFrom(AssembleCatalogue(CatalogueParts{})), status::kOk);
    // The failed load leaves the earlier frames in place, so TIT2 still maps to column 68.
    EXPECT_EQ(loaded.LoadFrom(block), status::kSystemError);
    EXPECT_EQ(loaded.ById(u"TIT2", kTagV2_3).column, 68);
  }
}

TEST(FrameCatalogueBlock, EveryTruncationBeforeTheReservedTailIsRejected) {
  const auto block = AssembleCatalogue(CatalogueParts{});
  // readEnd = 870 + 459 + 1946 = 3275, the end of the description text; every shorter prefix, down
  // to an empty one, must be rejected.
  const size_t readEnd = kOffText + 459 + 1946;
  for (size_t length = 0; length < readEnd; ++length) {
    FrameCatalogue catalogue;
    // std::span(...).first(length) offers only the first length bytes of the block, without
    // copying it.
    ASSERT_EQ(catalogue.LoadFrom(std::span(block).first(length)), status::kSystemError) << length;
  }
  // The trailing reserved sections are never read.
  FrameCatalogue catalogue;
  // All 580 + 96 reserved bytes can be missing, and the load still succeeds.
  EXPECT_EQ(catalogue.LoadFrom(std::span(block).first(readEnd)), status::kOk);
}

}  // namespace
}  // namespace tagwell
