// Tests of the merge of a new ID3v2 tag with the old tag's frames across the tag
// structures that real taggers write: every frame the new tag does not name keeps
// its content, the audio keeps its start, and damage is refused, not lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/id3_builder.h"
#include "support/text.h"
#include "tags/id3v2_reader.h"
#include "tags/id3v2_writer.h"
#include "tags/mutagen_oracle.h"

namespace tagwell {
namespace {

using test::Bytes;
using test::Cat;
using test::Id3Builder;
using test::Latin1Text;
using test::Str;
using test::Unsynchronise;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A new value for a frame column, as the write path hands it over.
TagFrame NewValue(std::u16string_view id, int32_t version, std::u16string value) {
  TagFrame frame;
  const FrameDef* def = Catalogue().FindById(id, version);
  frame.column = def != nullptr ? def->column : 0;
  frame.frameId = std::u16string(id);
  frame.values = {std::move(value)};
  return frame;
}

// The values our reader shows, one "ID=value|value" line per kept frame, sorted.
std::vector<std::string> ReaderLines(const Bytes& file) {
  TagBuffer buffer;
  Id3v2TagInfo info;
  ReadId3v2TagFromBytes(file, u"TIT2_TPE1_TALB_TCON", buffer, info, TagReadOptions{.codePage = 1252});
  std::vector<std::string> lines;
  for (const TagFrame& frame : info.frames) lines.push_back(test::ValueLine(frame.frameId, frame.values));
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string Hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

// 10 + the syncsafe size of the header at the start of `file`.
size_t TagExtent(const Bytes& file) {
  size_t size = 0;
  for (size_t i = 6; i < 10; ++i) size = size * 128 + file[i];
  return size + 10;
}

class Id3v2MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.codePage = 1252;
    options_.defaultEncodingV23 = kEncodingUtf16BomLE;
    options_.defaultEncodingV24 = kEncodingUtf8;
    options_.keepOtherFrames = true;
  }

  struct Outcome {
    StatusCode status = status::kOk;
    Bytes bytes;
  };
  Outcome Write(const Bytes& before, Id3v2TagInfo info) {
    const auto path = folder_.Write("song.mp3", before);
    Outcome out;
    out.status = WriteId3v2(FromUtf8(path.string()), info, options_, buffer_).status;
    out.bytes = ReadFile(path);
    return out;
  }

  TagWriteOptions options_;
  TagBuffer buffer_;
  test::TempFolder folder_;
};

// Audio as it follows a tag: an MPEG frame header and bytes that show any shift.
Bytes Audio() {
  Bytes audio{0xFF, 0xFB, 0x90, 0x00};
  for (int i = 0; i < 1500; ++i) audio.push_back(static_cast<uint8_t>(i * 7 + 3));
  return audio;
}

TEST_F(Id3v2MergeTest, FramesTheNewTagDoesNotNameKeepTheirContent) {
  // 8-bit text and private data with bytes that unsynchronisation changes.
  const Bytes artist = Latin1Text("a\xFF\xE9z");
  const Bytes privData = Cat({Str("owner"), {0}, {0xFF, 0xE0, 0xFF, 0x00, 0x01, 0xFF}});
  const Bytes oldTitle = Latin1Text("old title, longer than the new one");
  // A frame neither reader shows, grouped (its first data byte is the group).
  const Bytes grouped = Cat({{0x07, 0}, Str("application/x-test"), {0}, Str("f"), {0}, Str("d"), {0}, Str("data")});
  const std::string longAlbum(300, 'L');
  const std::vector<std::string> values{"TIT2=new", "TPE1=a\u00FF\u00E9z"};
  const std::string privLine = "PRIV:owner=" + Hex({0xFF, 0xE0, 0xFF, 0x00, 0x01, 0xFF});
  struct Case {
    const char* name;
    int32_t version;
    Bytes old;   // the old tag, footer included
    Bytes kept;  // the kept frames as the new tag must hold them
    std::vector<std::string> shown;  // what the reader shows of the written tag
  };
  const Case cases[] = {
      {"v2.3 plain", kTagV2_3,
       Id3Builder(3).Frame("TIT2", oldTitle).Frame("TPE1", artist).Frame("PRIV", privData).Padding(40).Build(),
       Id3Builder(3).Frame("TPE1", artist).Frame("PRIV", privData).Body(), values},
      // Kept resynchronised: the new tag is written without unsynchronisation.
      {"v2.3 unsynchronised as a whole", kTagV2_3,
       Id3Builder(3).Frame("TIT2", oldTitle).Frame("TPE1", artist).Frame("PRIV", privData).Padding(40)
           .UnsynchroniseBody().Build(),
       Id3Builder(3).Frame("TPE1", artist).Frame("PRIV", privData).Body(), values},
      {"v2.3 extended header", kTagV2_3,
       Id3Builder(3).HeaderFlags(0x40).Raw(Cat({test::BigEndian32(10), {0x80, 0}, Bytes(8, 0x11)}))
           .Frame("TIT2", oldTitle).Frame("TPE1", artist).Frame("PRIV", privData).Build(),
       Id3Builder(3).Frame("TPE1", artist).Frame("PRIV", privData).Body(), values},
      {"v2.3 compressed, grouped and encrypted frames", kTagV2_3,
       Id3Builder(3).Frame("TIT2", oldTitle).CompressedFrame("TPE1", artist).Frame("GEOB", grouped, 0, 0x20)
           .Frame("TALB", Cat({{0x80}, Str("secret")}), 0, 0x40).Frame("PRIV", privData).Build(),
       Id3Builder(3).CompressedFrame("TPE1", artist).Frame("GEOB", grouped, 0, 0x20)
           .Frame("TALB", Cat({{0x80}, Str("secret")}), 0, 0x40).Frame("PRIV", privData).Body(),
       values},
      {"v2.4 plain", kTagV2_4,
       Id3Builder(4).Frame("TIT2", oldTitle).Frame("TPE1", artist).Frame("PRIV", privData).Padding(40).Build(),
       Id3Builder(4).Frame("TPE1", artist).Frame("PRIV", privData).Body(), values},
      // Each kept frame says for itself that its data is unsynchronised (0x02);
      // one that said so already stays as it was.
      {"v2.4 unsynchronisation flag for all frames", kTagV2_4,
       Id3Builder(4).HeaderFlags(0x80).Frame("TIT2", Unsynchronise(oldTitle)).Frame("TPE1", Unsynchronise(artist))
           .Frame("PRIV", Unsynchronise(privData), 0, 0x02).Padding(40).Build(),
       Id3Builder(4).Frame("TPE1", Unsynchronise(artist), 0, 0x02).Frame("PRIV", Unsynchronise(privData), 0, 0x02).Body(),
       values},
      {"v2.4 unsynchronisation flag and grouped frames", kTagV2_4,
       Id3Builder(4).HeaderFlags(0x80).Frame("TIT2", Unsynchronise(oldTitle)).Frame("GEOB", Unsynchronise(grouped), 0x40, 0x40)
           .Frame("TPE1", Unsynchronise(artist)).Frame("PRIV", Unsynchronise(privData)).Build(),
       Id3Builder(4).Frame("GEOB", Unsynchronise(grouped), 0x40, 0x42).Frame("TPE1", Unsynchronise(artist), 0, 0x02)
           .Frame("PRIV", Unsynchronise(privData), 0, 0x02).Body(),
       values},
      // Sizes written as plain numbers are rewritten syncsafe; the data stays.
      {"v2.4 sizes as plain numbers", kTagV2_4,
       Id3Builder(4).PlainFrameSizes().Frame("TIT2", oldTitle).Frame("TALB", Latin1Text(longAlbum))
           .Frame("TPE1", artist).Frame("PRIV", privData).Build(),
       Id3Builder(4).Frame("TALB", Latin1Text(longAlbum)).Frame("TPE1", artist).Frame("PRIV", privData).Body(),
       {"TALB=" + longAlbum, "TIT2=new", "TPE1=a\u00FF\u00E9z"}},
      {"v2.4 extended header", kTagV2_4,
       Id3Builder(4).HeaderFlags(0x40).Raw(Cat({test::Syncsafe32(6), {1, 0}})).Frame("TIT2", oldTitle)
           .Frame("TPE1", artist).Frame("PRIV", privData).Padding(40).Build(),
       Id3Builder(4).Frame("TPE1", artist).Frame("PRIV", privData).Body(), values},
      // The footer goes with the old tag: it is neither kept nor left before the audio.
      {"v2.4 footer", kTagV2_4,
       Id3Builder(4).Frame("TIT2", oldTitle).Frame("TPE1", artist).Frame("PRIV", privData).WithFooter().Build(),
       Id3Builder(4).Frame("TPE1", artist).Frame("PRIV", privData).Body(), values},
      {"v2.4 compressed frames with and without length", kTagV2_4,
       Id3Builder(4).Frame("TIT2", oldTitle).CompressedFrame("TPE1", artist)
           .Frame("TALB", test::Deflate(Latin1Text("packed")), 0, 0x08).Frame("PRIV", privData).Build(),
       Id3Builder(4).CompressedFrame("TPE1", artist).Frame("TALB", test::Deflate(Latin1Text("packed")), 0, 0x08)
           .Frame("PRIV", privData).Body(),
       {"TALB=packed", "TIT2=new", "TPE1=a\u00FF\u00E9z"}},
  };
  const Bytes audio = Audio();
  for (const Case& c : cases) {
    // Level 4 leaves room to write in place; level 1 rewrites the file unless the
    // new tag is exactly as long as the old one.
    for (int32_t level : {4, 1}) {
      const std::string what = std::string(c.name) + (level == 4 ? ", in place" : ", rewritten");
      options_.paddingLevel = level;
      Id3v2TagInfo info;
      info.version = c.version;
      info.frames = {NewValue(u"TIT2", c.version, u"new")};
      const Outcome out = Write(Cat({c.old, audio}), info);
      ASSERT_EQ(out.status, status::kOk) << what;
      ASSERT_GT(out.bytes.size(), 10u) << what;
      EXPECT_EQ(out.bytes[5], 0) << what << ": the new tag has no unsynchronisation, extended header or footer";
      const Bytes newTitle = Id3Builder(c.version == kTagV2_3 ? 3 : 4).Frame("TIT2", Latin1Text("new")).Body();
      const Bytes frames = Cat({newTitle, c.kept});
      ASSERT_GE(out.bytes.size(), 10 + frames.size()) << what;
      EXPECT_EQ(Bytes(out.bytes.begin() + 10, out.bytes.begin() + 10 + static_cast<ptrdiff_t>(frames.size())), frames)
          << what;
      const size_t extent = TagExtent(out.bytes);
      ASSERT_LE(extent, out.bytes.size()) << what;
      EXPECT_EQ(Bytes(out.bytes.begin() + static_cast<ptrdiff_t>(extent), out.bytes.end()), audio)
          << what << ": the audio starts right behind the new tag";
      if (level == 4) {
        EXPECT_EQ(extent, c.old.size()) << what << ": in place, the new tag takes the old one's extent";
      }
      EXPECT_EQ(ReaderLines(out.bytes), c.shown) << what;

      const auto path = folder_.Write("written.mp3", out.bytes);
      if (const auto mutagen = test::MutagenFrames(folder_, path)) {
        std::vector<std::string> expected = c.shown;
        expected.push_back(privLine);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(*mutagen, expected) << what << ": mutagen reads the written tag otherwise";
      }
    }
  }
}

// A damaged old tag is refused (status 24) and the file stays as it was: the
// frames that the merge cannot place would otherwise be lost.
TEST_F(Id3v2MergeTest, DamageIsRefusedAndTheFileStaysAsItWas) {
  const Bytes title = Latin1Text("title");
  const Bytes audio = Audio();
  Bytes pastTag = Id3Builder(4).Frame("TIT2", title).Frame("PRIV", Bytes(300, 'p')).Build();
  pastTag[9] = static_cast<uint8_t>(pastTag[9] - 50);  // the tag now ends inside the PRIV frame
  struct Case {
    const char* name;
    int32_t version;
    Bytes old;
  };
  const Case cases[] = {
      {"v2.4 extended header larger than the tag", kTagV2_4,
       Id3Builder(4).HeaderFlags(0x40).Raw(Cat({test::Syncsafe32(500), {1, 0}})).Frame("TPE1", title).Build()},
      // Size 0 would start the frames inside the extended header, at its zero
      // bytes, where the walk would end at once and lose every frame.
      {"v2.4 extended header of size 0", kTagV2_4,
       Id3Builder(4).HeaderFlags(0x40).Raw(Cat({test::Syncsafe32(0), {1, 0}})).Frame("TPE1", title).Build()},
      {"v2.3 extended header larger than the tag", kTagV2_3,
       Id3Builder(3).HeaderFlags(0x40).Raw(Cat({test::BigEndian32(0xFFFFFFF0), Bytes(6)})).Frame("TPE1", title).Build()},
      {"kept frame past the tag", kTagV2_4, pastTag},
      {"v2.3 unsynchronised, kept frame past the tag", kTagV2_3,
       Id3Builder(3).Frame("TIT2", title).FrameWithSize("PRIV", 40, Str("owner\xFF\xE0")).UnsynchroniseBody().Build()},
  };
  for (const Case& c : cases) {
    Id3v2TagInfo info;
    info.version = c.version;
    info.frames = {NewValue(u"TIT2", c.version, u"new")};
    const Bytes before = Cat({c.old, audio});
    const Outcome out = Write(before, info);
    EXPECT_EQ(out.status, status::kUnexpectedEnd) << c.name;
    EXPECT_EQ(out.bytes, before) << c.name;
  }
}

// Odd old tags that lose nothing when written over: the write goes ahead.
TEST_F(Id3v2MergeTest, OddTagsThatLoseNothingAreWritten) {
  struct Case {
    const char* name;
    Bytes old;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      // The new tag replaces the frame, so its running past the end of the old
      // tag loses nothing.
      {"named frame past the tag",
       Id3Builder(4).Frame("TPE1", Latin1Text("artist")).FrameWithSize("TIT2", 90, Latin1Text("cut")).Build(),
       {"TIT2=new", "TPE1=artist"}},
      {"extended header flag over padding only", Id3Builder(4).HeaderFlags(0x40).Padding(100).Build(), {"TIT2=new"}},
      {"extended header flag without an extended header",
       Id3Builder(4).HeaderFlags(0x40).Frame("TPE1", Latin1Text("artist")).Padding(20).Build(),
       {"TIT2=new", "TPE1=artist"}},
  };
  for (const Case& c : cases) {
    Id3v2TagInfo info;
    info.version = kTagV2_4;
    info.frames = {NewValue(u"TIT2", kTagV2_4, u"new")};
    const Outcome out = Write(Cat({c.old, Audio()}), info);
    ASSERT_EQ(out.status, status::kOk) << c.name;
    EXPECT_EQ(ReaderLines(out.bytes), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace tagwell
