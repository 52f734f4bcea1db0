// Tests of the ID3v2 tag reader: the header outcomes with the handle and file
// position they leave, the frame walk (WantedFrames, padding, broken frames,
// compression) and how frames of the same ID are kept or merged per kind.

#include "tags/id3v2_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/id3_builder.h"
#include "tags/mutagen_oracle.h"
#include "support/text.h"

namespace tagwell {
namespace {

using test::Bytes;
using test::Cat;
using test::Id3Builder;
using test::Latin1Text;
using test::Str;

// Every catalogue frame ID joined by "_", as a list with all frame columns has it.
std::u16string AllFrames() {
  std::u16string wanted;
  // The IDs are joined across the inclusive column range, with "_" only before the second and
  // later IDs, so two columns holding TIT2 and TPE1 give "TIT2_TPE1" with no leading or trailing
  // separator.
  for (int32_t column = FrameCatalogue::kFirstColumn; column <= FrameCatalogue::kLastColumn; ++column) {
    if (!wanted.empty()) wanted += u'_';
    wanted += Catalogue().ByColumn(column).id;
  }
  return wanted;
}

// Only the ID and the values take part in the defaulted comparison, so column, flags and kind
// never make two Kept entries differ; the tests that need those read info_.frames directly.
struct Kept {
  std::u16string id;
  FrameValues values;
  bool operator==(const Kept&) const = default;
};

// Copies the frames in the order the reader left them, so comparing against an expected vector
// also checks file order.
std::vector<Kept> KeptFrames(const Id3v2TagInfo& info) {
  std::vector<Kept> kept;
  for (const TagFrame& frame : info.frames) kept.push_back({frame.frameId, frame.values});
  return kept;
}

// Renders each frame as ID["v1""v2"] followed by a space, for failure messages: {TIT2, {"a", "b"}}
// prints TIT2["a""b"] so that empty values still show as "".
std::string Show(const std::vector<Kept>& frames) {
  std::string out;
  for (const Kept& k : frames) {
    out += ToUtf8(k.id) + "[";
    for (const auto& v : k.values) out += "\"" + ToUtf8(v) + "\"";
    out += "] ";
  }
  return out;
}

class Id3v2ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // AllFrames and the FindById lookups below depend on the catalogue, so nothing in this fixture
    // can run without it.
    ASSERT_TRUE(Catalogue().Loaded());
    options_.codePage = 1252;
  }

  // Reads a tag from memory with every frame wanted.
  std::vector<Kept> Walk(const Bytes& tag, std::u16string_view wanted = {}) {
    // An empty list is replaced by every catalogue ID here, so a test that needs a read with no
    // frames wanted must call ReadId3v2TagFromBytes itself.
    const std::u16string all = AllFrames();
    // buffer_ and info_ are reused by every Walk in a test; size_ keeps the tag size this call
    // returned for later checks.
    size_ = ReadId3v2TagFromBytes(tag, wanted.empty() ? std::u16string_view(all) : wanted, buffer_, info_, options_);
    return KeptFrames(info_);
  }

  TagReadOptions options_;
  TagBuffer buffer_;
  Id3v2TagInfo info_;
  int64_t size_ = 0;
};

// ---- header outcomes through a real file -----------------------------------

TEST_F(Id3v2ReaderTest, HeaderOutcomesLeaveHandleAndPositionAsPromised) {
  // The bytes start with an MPEG frame header (FF FB 90 00), so whatever the handle reads behind a
  // tag is recognisable as the audio.
  const Bytes audio = Str("\xFF\xFB\x90\x00 audio follows");
  // A v2.3 tag with one TIT2 frame and 20 bytes of padding, used both followed by audio and as the
  // whole file.
  const Bytes oneFrame = Id3Builder(3).Frame("TIT2", Latin1Text("Title")).Padding(20).Build();
  struct Case {
    const char* name;
    Bytes file;
    std::u16string wanted;
    // The tag size ReadId3v2Tag is expected to return: 10 plus the declared size, even when the
    // file is shorter.
    int64_t size;
    int32_t version;
    bool open;
    int64_t position;  // when open
    size_t frames;
  };
  const std::u16string all = AllFrames();
  // Too short to hold a header gives kTagUnknown with the handle closed; no "ID3" gives kTagNone
  // with the handle open at 0; an unsupported version (major 5, or 3 with revision 1) leaves it
  // open behind the 10-byte header with size 0; a tag declaring more than the file holds reports
  // 10 plus the declared size, e.g. 5000 gives 5010, and closes the handle, except v2.2, which is
  // only measured and skipped.
  const Case cases[] = {
      {"empty file", {}, all, 0, kTagUnknown, false, 0, 0},
      {"9 bytes", Str("ID3\x03\x00\x00\x00\x00\x00"), all, 0, kTagUnknown, false, 0, 0},
      {"no tag", Cat({audio, Str("0123456789")}), all, 0, kTagNone, true, 0, 0},
      {"major version 5", Cat({Str("ID3\x05"), Bytes(6), audio}), all, 0, kTagUnknown, true, 10, 0},
      {"version 3 revision 1", Cat({Id3Builder(3, 1).Frame("TIT2", Latin1Text("x")).Build(), audio}), all, 0,
       kTagUnknown, true, 10, 0},
      // Declared 1000 bytes, the file is much shorter: only measured and skipped.
      {"v2.2", Cat({Id3Builder(2).DeclaredSize(1000).Raw(Str("TT2\x00\x00\x02\x00x")).Build(), audio}), all, 1010,
       kTagV2_2, true, 1010, 0},
      {"v2.3 larger than the file", Id3Builder(3).DeclaredSize(5000).Frame("TIT2", Latin1Text("x")).Build(), all,
       5010, kTagV2_3, false, 0, 0},
      {"v2.3 larger than the buffer and the file", Id3Builder(3).DeclaredSize(0x0FFFFFFF).Build(), all,
       0x0FFFFFFF + 10, kTagV2_3, false, 0, 0},
      {"frames read", Cat({oneFrame, audio}), all, static_cast<int64_t>(oneFrame.size()), kTagV2_3, true,
       static_cast<int64_t>(oneFrame.size()), 1},
      {"no frames wanted", Cat({oneFrame, audio}), u"", static_cast<int64_t>(oneFrame.size()), kTagV2_3, true,
       static_cast<int64_t>(oneFrame.size()), 0},
      {"tag of 20 bytes", Cat({Id3Builder(4).Frame("TIT2", Bytes{}).Build(), audio}), all, 20, kTagV2_4, true, 20,
       0},
      {"tag exactly the file", oneFrame, all, static_cast<int64_t>(oneFrame.size()), kTagV2_3, true,
       static_cast<int64_t>(oneFrame.size()), 1},
  };
  // One folder for all cases; each case rewrites case.mp3 before it is read.
  test::TempFolder folder;
  for (const Case& c : cases) {
    const auto path = folder.Write("case.mp3", c.file);
    FileHandle file;
    Id3v2TagInfo info;
    // Three stale entries go in before each read, so the expected frame count shows the reader
    // replaces the list on every outcome, failures included.
    info.frames.resize(3);  // left over from an earlier file
    EXPECT_EQ(ReadId3v2Tag(FromUtf8(path.string()), c.wanted, file, info, buffer_, options_), c.size) << c.name;
    EXPECT_EQ(info.version, c.version) << c.name;
    EXPECT_EQ(file.Valid(), c.open) << c.name;
    // The position is compared only where the handle should be open and is; a mismatch in Valid()
    // has already failed above.
    if (c.open && file.Valid()) {
      EXPECT_EQ(file.Position(), c.position) << c.name;
    }
    EXPECT_EQ(info.frames.size(), c.frames) << c.name;
  }
}

TEST_F(Id3v2ReaderTest, PositionIsRightBehindTheTagForTheAudio) {
  struct Case {
    const char* name;
    Bytes tag;  // with footer when it has one: the whole extent
    uint8_t flags;
    bool wanted;  // frames are read
  };
  // A v2.4 footer adds 10 bytes behind the declared size and so belongs to the extent returned;
  // with no frames wanted the footer is still skipped; in v2.3 the same flag bit adds nothing.
  const Case cases[] = {
      {"padding", Id3Builder(4).Frame("TALB", Latin1Text("Album")).Padding(100).Build(), 0, true},
      // The 10-byte footer of ID3v2.4 lies behind the size the header gives.
      {"footer", Id3Builder(4).Frame("TALB", Latin1Text("Album")).WithFooter().Build(), 0x10, true},
      {"footer, no frames wanted", Id3Builder(4).Frame("TALB", Latin1Text("Album")).WithFooter().Build(), 0x10, false},
      // 0x10 has no meaning in ID3v2.3: nothing follows the tag.
      {"v2.3 flag 0x10", Id3Builder(3).HeaderFlags(0x10).Frame("TALB", Latin1Text("Album")).Build(), 0x10, true},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    // "AUDIO" sits directly behind the tag's full extent, so reading five bytes from where the
    // reader left the handle proves the position.
    const auto path = folder.Write("a.mp3", Cat({c.tag, Str("AUDIO")}));
    FileHandle file;
    Id3v2TagInfo info;
    ASSERT_EQ(ReadId3v2Tag(FromUtf8(path.string()), c.wanted ? AllFrames() : u"", file, info, buffer_, options_),
              static_cast<int64_t>(c.tag.size()))
        << c.name;
    char next[5];
    ASSERT_EQ(file.Read(next, 5), 5) << c.name;
    EXPECT_EQ(std::string(next, 5), "AUDIO") << c.name;
    // The header flags come back as they stand in the file, 0x10 included for v2.3 where it means
    // nothing.
    EXPECT_EQ(info.headerFlags, c.flags) << c.name;
    const std::vector<Kept> expected = c.wanted ? std::vector<Kept>{{u"TALB", {u"Album"}}} : std::vector<Kept>{};
    EXPECT_EQ(KeptFrames(info), expected) << c.name;
  }
}

TEST_F(Id3v2ReaderTest, ClosesAnEarlierHandleAndReportsAMissingFile) {
  test::TempFolder folder;
  const auto first = folder.Write("first.mp3", Str("no tag here at all"));
  FileHandle file;
  ASSERT_TRUE(file.OpenUtf8(first.string(), FileAccess::Read));
  // The descriptor number is kept to check below that the reader closed it before failing on the
  // missing path.
  const int earlier = file.fd();
  Id3v2TagInfo info;
  // A path that cannot be opened gives size 0 and kTagUnknown, and the handle passed in ends up
  // invalid.
  EXPECT_EQ(
      ReadId3v2Tag(FromUtf8((folder.path() / "missing.mp3").string()), AllFrames(), file, info, buffer_, options_), 0);
  EXPECT_FALSE(file.Valid());
  EXPECT_EQ(info.version, kTagUnknown);
  // The earlier descriptor was closed (the number is free again).
  FileHandle probe;
  // Descriptors are handed out lowest free number first, so getting the same number back shows the
  // earlier one was released.
  ASSERT_TRUE(probe.OpenUtf8(first.string(), FileAccess::Read));
  EXPECT_EQ(probe.fd(), earlier);
}

TEST_F(Id3v2ReaderTest, GrowsTheBufferForALargeTag) {
  // 5 MiB of padding behind one frame: larger than the fresh 4 MiB buffer.
  const Bytes tag = Id3Builder(3).Frame("TIT2", Latin1Text("Big")).Padding(size_t{5} << 20).Build();
  test::TempFolder folder;
  // The file holds only the tag, about 5 MiB plus the frame and header, with no audio behind it.
  const auto path = folder.Write("big.mp3", tag);
  FileHandle file;
  Id3v2TagInfo info;
  EXPECT_EQ(ReadId3v2Tag(FromUtf8(path.string()), AllFrames(), file, info, buffer_, options_),
            static_cast<int64_t>(tag.size()));
  // The buffer must have grown to at least the whole tag, since it was read in one piece.
  EXPECT_GE(buffer_.size(), tag.size());
  EXPECT_EQ(KeptFrames(info), (std::vector<Kept>{{u"TIT2", {u"Big"}}}));
}

// ---- header parsing -------------------------------------------------------

TEST_F(Id3v2ReaderTest, HeaderSizeBytesAreNotMasked) {
  const uint8_t header[10] = {'I', 'D', '3', 4, 0, 0x50, 0, 0, 0x01, 0x80};
  // The span fixes the input at exactly the 10 header bytes.
  const Id3v2Header parsed = ParseId3v2Header(std::span<const uint8_t, 10>(header, 10));
  EXPECT_EQ(parsed.version, kTagV2_4);
  // Header flags are passed through unchanged, both the extended-header (0x40) and the footer
  // (0x10) bit.
  EXPECT_EQ(parsed.flags, 0x50);
  // The third size byte 0x01 is worth 128 and the last byte 0x80 counts its full 128 instead of
  // being masked to 0, plus the 10-byte header: 266; masking would give 138.
  EXPECT_EQ(parsed.tagSize, 128 + 128 + 10);
}

// ---- the frame walk -------------------------------------------------------

// An extended header is skipped: in ID3v2.3 its size leaves out its own 4 bytes,
// in ID3v2.4 it is syncsafe and counts them. A size that does not fit the tag
// leaves no frames; a flag without an extended header behind it is ignored.
TEST_F(Id3v2ReaderTest, ExtendedHeaderIsSkipped) {
  const Bytes title = Latin1Text("Title");
  const std::vector<Kept> shown{{u"TIT2", {u"Title"}}};
  struct Case {
    const char* name;
    uint8_t major;
    Bytes extended;
    std::vector<Kept> expected;
  };
  // In v2.3, 6 covers the 2 flag bytes and 4 padding-size bytes, and 10 adds a 4-byte CRC; in
  // v2.4, 6 is the 4 size bytes, the flag-byte count 1 and one flag byte, and 12 adds a length
  // byte 5 and five CRC bytes; sizes beyond the tag, 0 or 0xFFFFFFFF keep no frames.
  const Case cases[] = {
      {"v2.3, 6 bytes after the size", 3, Cat({test::BigEndian32(6), Bytes(6)}), shown},
      {"v2.3 with CRC, 10 bytes after the size", 3, Cat({test::BigEndian32(10), {0x80, 0}, Bytes(8, 0x11)}), shown},
      {"v2.4, 6 bytes in all", 4, Cat({test::Syncsafe32(6), {1, 0}}), shown},
      {"v2.4 with a CRC of 5 syncsafe bytes", 4, Cat({test::Syncsafe32(12), {1, 0x20, 5}, Bytes(5, 0x7F)}), shown},
      {"flag set, but the frames start at once", 3, {}, shown},
      {"v2.3 size beyond the tag", 3, Cat({test::BigEndian32(4000), Bytes(6)}), {}},
      {"v2.4 size beyond the tag", 4, Cat({test::Syncsafe32(4000), {1, 0}}), {}},
      {"v2.4 size too small to be one", 4, Cat({test::Syncsafe32(0), {1, 0}}), {}},
      {"v2.3 size field of 4 GiB", 3, Cat({test::BigEndian32(0xFFFFFFFF), Bytes(6)}), {}},
  };
  for (const Case& c : cases) {
    // Every case sets header flag 0x40 and puts the extended bytes raw between the header and
    // TIT2, with 8 padding bytes behind.
    const Bytes tag = Id3Builder(c.major).HeaderFlags(0x40).Raw(c.extended).Frame("TIT2", title).Padding(8).Build();
    const std::vector<Kept> got = Walk(tag);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got);
    // The flag is reported as read even where the extended header was rejected and no frame kept.
    EXPECT_EQ(info_.headerFlags, 0x40) << c.name;
    // The tag size is reported whole whether or not any frames came out of it.
    EXPECT_EQ(size_, static_cast<int64_t>(tag.size())) << c.name;
  }
}

TEST_F(Id3v2ReaderTest, WalkStopsAtPaddingOrAtTheTagEnd) {
  // Both layouts must yield exactly TIT2 then TPE1, nothing from beyond.
  const std::vector<Kept> two{{u"TIT2", {u"T"}}, {u"TPE1", {u"A"}}};
  // After the padding something that looks like a frame is never reached.
  EXPECT_EQ(Walk(Id3Builder(3)
                     .Frame("TIT2", Latin1Text("T"))
                     .Frame("TPE1", Latin1Text("A"))
                     .Padding(4)
                     .Frame("TALB", Latin1Text("after padding"))
                     .Build()),
            two);
  // With no padding the walk has to end cleanly where the last frame meets the declared tag end.
  EXPECT_EQ(Walk(Id3Builder(4).Frame("TIT2", Latin1Text("T")).Frame("TPE1", Latin1Text("A")).Build()), two);
}

TEST_F(Id3v2ReaderTest, FramesOfTheSameIdAreKeptOrMergedByKind) {
  struct Case {
    const char* name;
    uint8_t major;
    std::vector<std::pair<std::string, Bytes>> frames;
    std::vector<Kept> expected;
  };
  // A single zero byte, the terminator between a description and its value.
  const Bytes nul{0};
  // Plain text frames of one ID stay separate in file order; COMM appends language, description
  // and text triples to the first COMM, skipping frames with nothing to say; TXXX and WXXX append
  // pairs the same way, yet a WXXX with only a URL is still appended; WCOM merges while WOAF stays
  // separate; a date frame of the other version is not kept.
  const Case cases[] = {
      {"two TIT2 in file order", 3, {{"TIT2", Latin1Text("one")}, {"TIT2", Latin1Text("two")}},
       {{u"TIT2", {u"one"}}, {u"TIT2", {u"two"}}}},
      {"two COMM with different descriptions", 3,
       {{"COMM", test::Comment8("eng", "a", "x")}, {"COMM", test::Comment16("deu", u"b", u"y")}},
       {{u"COMM", {u"eng", u"a", u"x", u"deu", u"b", u"y"}}}},
      {"COMM with nothing to say is not kept or appended", 3,
       {{"COMM", test::Comment8("eng", "", "")}, {"COMM", test::Comment8("eng", "d", "t")},
        {"COMM", test::Comment8("eng", "", "")}},
       {{u"COMM", {u"eng", u"d", u"t"}}}},
      // Taggers write several values NUL-separated in ID3v2.3 too: all are kept.
      {"TPE1 A NUL B in v2.3 keeps both", 3, {{"TPE1", Latin1Text(std::string("A\0B", 3))}},
       {{u"TPE1", {u"A", u"B"}}}},
      {"TPE1 A NUL B in v2.4 keeps both", 4, {{"TPE1", Latin1Text(std::string("A\0B", 3))}},
       {{u"TPE1", {u"A", u"B"}}}},
      {"IPLS in v2.3 keeps every value", 3, {{"IPLS", Latin1Text(std::string("role\0name", 9))}},
       {{u"IPLS", {u"role", u"name"}}}},
      {"v2.3 frame whose first value is empty keeps the second", 3, {{"TPE2", Latin1Text(std::string("\0B", 2))}},
       {{u"TPE2", {u"", u"B"}}}},
      {"v2.4 frame of empty values", 4, {{"TPE2", Latin1Text(std::string("\0\0\0", 3))}}, {}},
      {"TYER in v2.4 and TDRC in v2.3 are not kept", 4,
       {{"TYER", Latin1Text("1999")}, {"TDRC", Latin1Text("2001")}}, {{u"TDRC", {u"2001"}}}},
      {"TDRC in v2.3 is not kept", 3, {{"TDRC", Latin1Text("2001")}, {"TYER", Latin1Text("1999")}},
       {{u"TYER", {u"1999"}}}},
      {"two TXXX", 4,
       {{"TXXX", Cat({{0}, Str("k1"), nul, Str("v1")})}, {"TXXX", Cat({{0}, nul, nul})},
        {"TXXX", Cat({{0}, Str("k2"), nul, Str("v2")})}},
       {{u"TXXX", {u"k1", u"v1", u"k2", u"v2"}}}},
      {"two WXXX", 3,
       {{"WXXX", Cat({{0}, Str("d"), nul, Str("http://a")})}, {"WXXX", Cat({{0}, nul, Str("http://b")})}},
       {{u"WXXX", {u"d", u"http://a", u"", u"http://b"}}}},
      {"two WCOM are one frame", 3, {{"WCOM", Str("http://a")}, {"WCOM", Bytes{}}, {"WCOM", Str("http://b")}},
       {{u"WCOM", {u"http://a", u"http://b"}}}},
      {"two WOAF are two frames", 3, {{"WOAF", Str("http://a")}, {"WOAF", Str("http://b")}},
       {{u"WOAF", {u"http://a"}}, {u"WOAF", {u"http://b"}}}},
      {"empty URL not kept", 4, {{"WOAR", Bytes{0}}, {"WPUB", Bytes{}}}, {}},
      {"frames the list cannot show", 3,
       {{"APIC", Cat({{0}, Str("image/png"), Bytes(10, 1)})}, {"XYZW", Latin1Text("x")}, {"tit2", Latin1Text("x")},
        {"TIT2", Latin1Text("shown")}},
       {{u"TIT2", {u"shown"}}}},
      {"unreadable encodings are dropped", 4,
       {{"TIT2", Cat({{1}, test::Utf16LE(u"AB")})}, {"TIT3", Cat({{4}, Str("x")})}, {"TALB", Latin1Text("ok")}},
       {{u"TALB", {u"ok"}}}},
      {"zero-size frame is skipped and the walk goes on", 3, {{"TIT2", Bytes{}}, {"TALB", Latin1Text("ok")}},
       {{u"TALB", {u"ok"}}}},
      {"non-ASCII ID is skipped", 4, {{"T\xC9T2", Latin1Text("x")}, {"TALB", Latin1Text("ok")}},
       {{u"TALB", {u"ok"}}}},
  };
  for (const Case& c : cases) {
    Id3Builder builder(c.major);
    // Frames go into the builder in the listed order, followed by 10 padding bytes where the walk
    // stops.
    for (const auto& [id, content] : c.frames) builder.Frame(id, content);
    const std::vector<Kept> got = Walk(builder.Padding(10).Build());
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got);
  }
}

TEST_F(Id3v2ReaderTest, KeptFrameCarriesColumnFlagsAndKind) {
  // TIT2 carries status flags 0x40 and format flags 0x02, which must come through unchanged on the
  // kept frame.
  Walk(Id3Builder(4).Frame("TIT2", Latin1Text("T"), 0x40, 0x02).Frame("COMM", test::Comment8("eng", "", "c")).Build());
  ASSERT_EQ(info_.frames.size(), 2u);
  const TagFrame& title = info_.frames[0];
  // The column is the catalogue's for the ID under the tag's own version.
  EXPECT_EQ(title.column, Catalogue().FindById(u"TIT2", kTagV2_4)->column);
  EXPECT_EQ(title.statusFlags, 0x40);
  EXPECT_EQ(title.formatFlags, 0x02);
  EXPECT_EQ(title.kind, FrameKind::Text);
  // Latin1Text data is reported with text encoding 0.
  EXPECT_EQ(title.textEncoding, 0);
  EXPECT_EQ(info_.frames[1].kind, FrameKind::LangDescText);
  EXPECT_EQ(info_.frames[1].column, Catalogue().FindById(u"COMM", kTagV2_4)->column);
}

TEST_F(Id3v2ReaderTest, WantedFramesSelectBySubstring) {
  const Bytes tag = Id3Builder(3)
                        .Frame("TIT2", Latin1Text("t"))
                        .Frame("TPE1", Latin1Text("a"))
                        .Frame("TALB", Latin1Text("b"))
                        .Build();
  // The kept order follows the tag, TIT2 before TALB, not the order of the wanted list.
  EXPECT_EQ(Walk(tag, u"TALB_TIT2"), (std::vector<Kept>{{u"TIT2", {u"t"}}, {u"TALB", {u"b"}}}));
  EXPECT_EQ(Walk(tag, u"TPE1"), (std::vector<Kept>{{u"TPE1", {u"a"}}}));
  // A frame is wanted only when its full ID appears in the list; "TIT" contains no four-letter ID,
  // so nothing is kept.
  EXPECT_TRUE(Walk(tag, u"TIT").empty());
  // Empty WantedFrames: no frame at all, but version and size are reported.
  size_ = ReadId3v2TagFromBytes(tag, u"", buffer_, info_, options_);
  EXPECT_EQ(size_, static_cast<int64_t>(tag.size()));
  EXPECT_EQ(info_.version, kTagV2_3);
  EXPECT_TRUE(info_.frames.empty());
}

TEST_F(Id3v2ReaderTest, V24FrameSizesAreSyncsafe) {
  // 200 bytes of text: the size field 00 00 01 48 read plainly would be 328.
  const std::string long_text(199, 'x');
  // Read plainly, TIT2's size would be 328 and run past the tag, so getting TALB too shows the
  // v2.4 frame sizes are decoded as syncsafe.
  EXPECT_EQ(Walk(Id3Builder(4).Frame("TIT2", Latin1Text(long_text)).Frame("TALB", Latin1Text("b")).Build()),
            (std::vector<Kept>{{u"TIT2", {FromUtf8(long_text)}}, {u"TALB", {u"b"}}}));
}

TEST_F(Id3v2ReaderTest, FramesRunningPastTheTagAreDropped) {
  const Bytes title = Latin1Text("T");
  struct Case {
    const char* name;
    Bytes tag;
    std::vector<Kept> expected;
  };
  const std::vector<Kept> titleOnly{{u"TIT2", {u"T"}}};
  // A frame is dropped when its 10-byte header or its declared data does not fit what is left of
  // the tag; the declared tag size 23 ends partway into TALB; bytes that are not a frame ID behind
  // the header yield nothing.
  const Case cases[] = {
      {"header cut by the tag end", Id3Builder(3).Frame("TIT2", title).Raw(Str("TALB\x00\x00")).Build(), titleOnly},
      {"data declared past the tag end",
       Id3Builder(3).Frame("TIT2", title).FrameWithSize("TALB", 50, Latin1Text("short")).Build(), titleOnly},
      {"size field of 4 GiB", Id3Builder(3).Frame("TIT2", title).FrameWithSize("TALB", 0xFFFFFFFF, Latin1Text("a")).Build(),
       titleOnly},
      {"v2.4 size with unmasked high bits",
       Id3Builder(4).Frame("TIT2", title).Raw(Str("TALB\xFF\xFF\xFF\xFF\x00\x00")).Raw(Latin1Text("a")).Build(),
       titleOnly},
      {"tag declared shorter than its frames",
       Id3Builder(3).Frame("TIT2", title).Frame("TALB", Latin1Text("album")).DeclaredSize(11 + 12).Build(),
       titleOnly},
      {"garbage after the header", Id3Builder(3).Raw(Str("\x01\x02garbage that is no frame at all")).Build(), {}},
  };
  for (const Case& c : cases) {
    // Whatever was kept before the broken frame stays; only the broken frame and what follows it
    // are missing.
    const std::vector<Kept> got = Walk(c.tag);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got);
  }
}

// Compressed frames are inflated; a frame whose data cannot be inflated shows
// nothing. ID3v2.4 compression (0x08) is inflated with or without a data length
// indicator (0x01), wherever the stream turns out to start.
TEST_F(Id3v2ReaderTest, CompressedFrames) {
  const Bytes hello = Latin1Text("Hello, compressed world");
  const Bytes packed = test::Deflate(hello);
  const std::vector<Kept> inflated{{u"TIT2", {u"Hello, compressed world"}}};
  const std::vector<Kept> nothing;
  struct Case {
    const char* name;
    Bytes tag;
    std::vector<Kept> expected;
  };
  // The 0x08 cases inflate whether or not a 4-byte length sits in front of the stream; a v2.3 size
  // field too small or absurd, a broken or cut stream, or data shorter than the 4-byte size field
  // all keep nothing, while a size field larger than the inflated text still inflates.
  const Case cases[] = {
      {"v2.3 flag 0x80", Id3Builder(3).CompressedFrame("TIT2", hello).Build(), inflated},
      {"v2.4 flags 0x09", Id3Builder(4).CompressedFrame("TIT2", hello).Build(), inflated},
      {"v2.4 flag 0x08 with a length in front but no length flag", Id3Builder(4).CompressedFrame("TIT2", hello, 0x08).Build(),
       inflated},
      {"v2.4 flag 0x08 and the stream alone", Id3Builder(4).Frame("TIT2", packed, 0, 0x08).Build(), inflated},
      {"v2.4 flags 0x09 without the length bytes", Id3Builder(4).Frame("TIT2", packed, 0, 0x09).Build(),
       inflated},
      {"size field too small", Id3Builder(3).CompressedFrame("TIT2", hello, -1, 5).Build(), nothing},
      {"size field larger than the content", Id3Builder(3).CompressedFrame("TIT2", hello, -1, 4000).Build(), inflated},
      {"absurd size field", Id3Builder(3).CompressedFrame("TIT2", hello, -1, 0x1FFFFFF0).Build(), nothing},
      {"broken stream", Id3Builder(3).Frame("TIT2", Cat({test::BigEndian32(10), Str("not zlib data")}), 0, 0x80).Build(),
       nothing},
      {"stream cut short", Id3Builder(4).Frame("TIT2", Bytes(packed.begin(), packed.end() - 6), 0, 0x08).Build(), nothing},
      {"too short for the size field", Id3Builder(3).Frame("TIT2", Bytes{0, 'a'}, 0, 0x80).Build(), nothing},
  };
  for (const Case& c : cases) {
    const std::vector<Kept> got = Walk(c.tag);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got);
  }
  // 0x80 means nothing in ID3v2.4: the bytes are decoded as they stand.
  const std::vector<Kept> stored = Walk(Id3Builder(4).CompressedFrame("TIT2", hello, 0x80).Build());
  EXPECT_NE(stored, inflated);
}

// ---- tag structures of real taggers ---------------------------------------

std::vector<std::string> TextFrameLines(const std::vector<Kept>& frames) {
  // Sorted ID=value lines, the form in which the mutagen oracle returns its frames, so the two can
  // be compared directly.
  std::vector<std::string> lines;
  for (const Kept& k : frames) lines.push_back(test::ValueLine(k.id, k.values));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What taggers write beyond the plain frame: tag-level and frame-level
// unsynchronisation, grouping, encryption and data length bytes, compression with
// and without a length, ID3v2.4 sizes as plain numbers, footers. Each case is
// read as it means, and mutagen, reading the same bytes, agrees where it knows
// the structure.
TEST_F(Id3v2ReaderTest, TagStructuresOfRealTaggers) {
  // 8-bit text with FF E9 in it: unsynchronisation puts a zero byte between them.
  const Bytes title = Latin1Text("a\xFF\xE9z");
  const Bytes after = Latin1Text("after");
  const std::vector<Kept> both{{u"TIT2", {u"a\u00FF\u00E9z"}}, {u"TPE1", {u"after"}}};
  const std::vector<Kept> afterOnly{{u"TPE1", {u"after"}}};
  // One grouping byte, placed in front of the frame data where grouping flags say one sits.
  const Bytes group{0x07};
  // At 301 bytes with the encoding byte the frame size exceeds 127, where plain and syncsafe size
  // fields differ.
  const std::string longText(300, 'L');
  const std::vector<Kept> longBoth{{u"TIT2", {FromUtf8(longText)}}, {u"TPE1", {u"after"}}};
  // A zlib stream with FF 00 in it, so that its unsynchronised form differs.
  std::string packText;
  // The phrase is repeated so that the deflate stream is short and compressible.
  for (int i = 0; i < 3; ++i) packText += "Compressed and unsynchronised 1181 ";
  const Bytes packable = Latin1Text(packText);
  // The v2.4 data length indicator form: a syncsafe length of the uncompressed text, then the
  // stream.
  const Bytes packed = Cat({test::Syncsafe32(static_cast<uint32_t>(packable.size())), test::Deflate(packable)});
  ASSERT_NE(test::Unsynchronise(packed), packed) << "the stream must hold a byte sequence that unsynchronisation changes";
  const std::vector<Kept> packedBoth{{u"TIT2", {FromUtf8(packText)}}, {u"TPE1", {u"after"}}};
  struct Case {
    const char* name;
    Bytes tag;
    std::vector<Kept> expected;
    bool mutagenKnows = true;  // mutagen skips no grouping byte
  };
  // Encrypted frames are dropped but the walk goes on to TPE1; grouping bytes and length bytes are
  // skipped before decoding; a header unsynchronisation flag over bytes holding FF E9 is read as
  // plain; plain v2.4 sizes are read correctly with or without padding behind.
  const Case cases[] = {
      {"v2.3 unsynchronised as a whole", Id3Builder(3).Frame("TIT2", title).Frame("TPE1", after).UnsynchroniseBody().Build(),
       both},
      {"v2.3 unsynchronised with padding and an extended header",
       Id3Builder(3).Raw(Cat({test::BigEndian32(6), Bytes(6)})).HeaderFlags(0x40).Frame("TIT2", title)
           .Frame("TPE1", after).Padding(30).UnsynchroniseBody().Build(),
       both},
      // The flag is set, but FF E9 shows that the bytes were never unsynchronised.
      {"v2.3 unsynchronisation flag over plain bytes",
       Id3Builder(3).HeaderFlags(0x80).Frame("TIT2", title).Frame("TPE1", after).Build(), both},
      {"v2.4 unsynchronisation flag for all frames",
       Id3Builder(4).HeaderFlags(0x80).Frame("TIT2", test::Unsynchronise(title)).Frame("TPE1", after).Build(), both},
      {"v2.4 frame unsynchronised (0x02)",
       Id3Builder(4).Frame("TIT2", test::Unsynchronise(title), 0, 0x02).Frame("TPE1", after).Build(), both},
      {"v2.4 frame flag 0x02 over plain bytes", Id3Builder(4).Frame("TIT2", title, 0, 0x02).Frame("TPE1", after).Build(),
       both},
      {"v2.4 data length indicator alone (0x01)",
       Id3Builder(4).Frame("TIT2", Cat({test::Syncsafe32(static_cast<uint32_t>(title.size())), title}), 0, 0x01)
           .Frame("TPE1", after).Build(),
       both},
      {"v2.4 grouping byte (0x40)", Id3Builder(4).Frame("TIT2", Cat({group, title}), 0, 0x40).Frame("TPE1", after).Build(),
       both, false},
      {"v2.4 grouping, unsynchronisation and length (0x43)",
       Id3Builder(4).Frame("TIT2", test::Unsynchronise(Cat({group, test::Syncsafe32(static_cast<uint32_t>(title.size())), title})),
                           0, 0x43)
           .Frame("TPE1", after).Build(),
       both, false},
      {"v2.4 compressed and unsynchronised (0x0B)",
       Id3Builder(4).Frame("TIT2", test::Unsynchronise(packed), 0, 0x0B).Frame("TPE1", after).Build(), packedBoth},
      {"v2.4 compressed, tag-level unsynchronisation",
       Id3Builder(4).HeaderFlags(0x80).Frame("TIT2", test::Unsynchronise(packed), 0, 0x09).Frame("TPE1", after).Build(),
       packedBoth},
      {"v2.4 encrypted (0x04)", Id3Builder(4).Frame("TIT2", Cat({{0x80}, title}), 0, 0x04).Frame("TPE1", after).Build(),
       afterOnly},
      {"v2.4 encrypted with length (0x05)",
       Id3Builder(4).Frame("TIT2", Cat({{0x80}, test::Syncsafe32(4), title}), 0, 0x05).Frame("TPE1", after).Build(),
       afterOnly},
      {"v2.3 encrypted (0x40)", Id3Builder(3).Frame("TIT2", Cat({{0x80}, title}), 0, 0x40).Frame("TPE1", after).Build(),
       afterOnly},
      {"v2.3 grouping byte (0x20)", Id3Builder(3).Frame("TIT2", Cat({group, title}), 0, 0x20).Frame("TPE1", after).Build(),
       both, false},
      {"v2.3 compressed and grouped (0xA0)",
       Id3Builder(3).Frame("TIT2", Cat({test::BigEndian32(static_cast<uint32_t>(title.size())), group, test::Deflate(title)}),
                           0, 0xA0)
           .Frame("TPE1", after).Build(),
       both, false},
      {"v2.4 sizes as plain numbers", Id3Builder(4).PlainFrameSizes().Frame("TIT2", Latin1Text(longText))
                                          .Frame("TPE1", after).Padding(20).Build(),
       longBoth},
      {"v2.4 plain sizes, no padding", Id3Builder(4).PlainFrameSizes().Frame("TIT2", Latin1Text(longText))
                                           .Frame("TPE1", after).Build(),
       longBoth},
      // Read plainly, the first size would land in the padding after one frame.
      {"v2.4 syncsafe sizes and much padding",
       Id3Builder(4).Frame("TIT2", Latin1Text(longText)).Frame("TPE1", after).Padding(600).Build(), longBoth},
      {"v2.4 footer", Id3Builder(4).Frame("TIT2", title).Frame("TPE1", after).WithFooter().Build(), both},
      {"v2.4 extended header and unsynchronisation",
       Id3Builder(4).HeaderFlags(0xC0).Raw(Cat({test::Syncsafe32(6), {1, 0}})).Frame("TIT2", test::Unsynchronise(title))
           .Frame("TPE1", after).Build(),
       both},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    const std::vector<Kept> got = Walk(c.tag);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got);
    // The returned size covers the whole tag, footer included, in every structure.
    EXPECT_EQ(size_, static_cast<int64_t>(c.tag.size())) << c.name;
    // Grouping cases are not compared with mutagen, which would decode the grouping byte as part
    // of the text.
    if (!c.mutagenKnows) continue;
    // 64 zero bytes stand in for what follows the tag, so the oracle reads a file with audio space
    // behind the tag.
    const auto path = folder.Write("structure.mp3", Cat({c.tag, Bytes(64, 0)}));
    const auto mutagen = test::MutagenFrames(folder, path);
    // Without the oracle available the case is still checked against the reader alone.
    if (!mutagen) continue;  // an independent reader is a bonus, not a requirement
    EXPECT_EQ(*mutagen, TextFrameLines(c.expected)) << c.name << ": mutagen reads the same bytes otherwise";
  }
}

TEST_F(Id3v2ReaderTest, BogusInflatedSizeTakesNoMemoryBeyondWhatTheDataCanGive) {
  // 100 MB claimed, 24 bytes inside: decompressed, and the fresh buffer suffices.
  buffer_.Release();
  // The v2.3 size field claims 100,000,000 inflated bytes though the stream holds only "Hello" and
  // its encoding byte.
  const Bytes tag = Id3Builder(3).CompressedFrame("TIT2", Latin1Text("Hello"), -1, 100000000).Build();
  EXPECT_EQ(Walk(tag), (std::vector<Kept>{{u"TIT2", {u"Hello"}}}));
  // Still the fresh size: allocation follows what the stream actually inflates to, not the claimed
  // length.
  EXPECT_EQ(buffer_.size(), TagBuffer::kFreshSize);
}

TEST_F(Id3v2ReaderTest, DecompressedFramesDoNotDisturbTheWalk) {
  // Several compressed frames in a row, the buffer growing on the way; later
  // plain frames are read from the tag, not from the inflated bytes.
  const std::string big(6 << 20, 'z');  // inflates beyond the fresh 4 MiB buffer
  buffer_.Release();
  const Bytes tag = Id3Builder(4)
                        .CompressedFrame("TIT2", Latin1Text("one"))
                        .CompressedFrame("TALB", Latin1Text(big))
                        .Frame("TPE1", Latin1Text("plain"))
                        .CompressedFrame("COMM", test::Comment8("eng", "d", "c"))
                        .Build();
  const std::vector<Kept> got = Walk(tag);
  ASSERT_EQ(got.size(), 4u) << Show(got);
  EXPECT_EQ(got[0], (Kept{u"TIT2", {u"one"}}));
  // Only the length of the inflated album is compared, to keep a 6 MiB value out of any failure
  // message.
  EXPECT_EQ(got[1].values.at(0).size(), big.size());
  EXPECT_EQ(got[2], (Kept{u"TPE1", {u"plain"}}));
  EXPECT_EQ(got[3], (Kept{u"COMM", {u"eng", u"d", u"c"}}));
  // The buffer must have held the tag and the inflated album at the same time.
  EXPECT_GE(buffer_.size(), tag.size() + big.size() + 1);
}

// ---- the shared buffer ----------------------------------------------------

TEST(TagBufferTest, StartGrowthAndRelease) {
  TagBuffer buffer;
  // A new buffer holds no memory until one of the start calls asks for it.
  EXPECT_FALSE(buffer.Exists());
  ASSERT_TRUE(buffer.EnsureExists());
  // The first allocation is exactly kFreshSize.
  EXPECT_EQ(buffer.size(), TagBuffer::kFreshSize);

  // Growth keeping the contents (decompression behind the tag).
  buffer.data()[0] = 0xAB;
  buffer.data()[TagBuffer::kFreshSize - 1] = 0xCD;
  // Growth to kRenewAbove keeps the bytes already written, checked at both ends of the old region.
  ASSERT_TRUE(buffer.EnlargeKeeping(TagBuffer::kRenewAbove));
  EXPECT_EQ(buffer.size(), TagBuffer::kRenewAbove);
  EXPECT_EQ(buffer.data()[0], 0xAB);
  EXPECT_EQ(buffer.data()[TagBuffer::kFreshSize - 1], 0xCD);
  // Exactly 16 MiB survives the writers' start rule; smaller requests change nothing.
  ASSERT_TRUE(buffer.Start());
  EXPECT_EQ(buffer.size(), TagBuffer::kRenewAbove);
  // A request smaller than the current size changes nothing.
  ASSERT_TRUE(buffer.EnlargeDiscarding(100));
  EXPECT_EQ(buffer.size(), TagBuffer::kRenewAbove);

  // Above 16 MiB: the reader keeps it, the writers' start rule renews it.
  ASSERT_TRUE(buffer.EnlargeDiscarding(TagBuffer::kRenewAbove + 1));
  EXPECT_EQ(buffer.size(), TagBuffer::kRenewAbove + 1);
  // EnsureExists never shrinks an existing buffer, however large.
  ASSERT_TRUE(buffer.EnsureExists());
  EXPECT_EQ(buffer.size(), TagBuffer::kRenewAbove + 1);
  // Start drops a buffer above kRenewAbove back to kFreshSize.
  ASSERT_TRUE(buffer.Start());
  EXPECT_EQ(buffer.size(), TagBuffer::kFreshSize);

  // Release frees the memory; size reports 0 and Exists false.
  buffer.Release();
  EXPECT_FALSE(buffer.Exists());
  EXPECT_EQ(buffer.size(), 0u);
  // Start after a release allocates a fresh buffer again.
  ASSERT_TRUE(buffer.Start());
  EXPECT_EQ(buffer.size(), TagBuffer::kFreshSize);
}

}  // namespace
}  // namespace tagwell
