// Tests of the shared frame walk on its own: resynchronisation, how a walk ends,
// where the frames start behind an extended header, and which reading of ID3v2.4
// frame sizes (syncsafe or plain) it takes.

#include "tags/frame_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/id3_builder.h"

namespace tagwell {
namespace {

using test::Bytes;
using test::Cat;
using test::Id3Builder;
using test::Latin1Text;
using test::Str;

TEST(FrameWalkTest, Resynchronise) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;
  };
  const Case cases[] = {
      {"FF 00 E0 back to FF E0", {0x01, 0xFF, 0x00, 0xE0, 0x02}, {0x01, 0xFF, 0xE0, 0x02}},
      {"FF 00 00 back to FF 00", {0xFF, 0x00, 0x00}, {0xFF, 0x00}},
      {"FF 00 at the end", {0x41, 0xFF, 0x00}, {0x41, 0xFF}},
      {"FF before a low byte stays", {0xFF, 0x12, 0xFF, 0x00, 0x41}, {0xFF, 0x12, 0xFF, 0x41}},
      // Bytes unsynchronisation cannot have produced: left as they are.
      {"FF E0 was never unsynchronised", {0xFF, 0x00, 0x41, 0xFF, 0xE0}, {0xFF, 0x00, 0x41, 0xFF, 0xE0}},
      {"FF FF was never unsynchronised", {0xFF, 0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF, 0xFF}},
      {"FF at the end was never unsynchronised", {0xFF, 0x00, 0x00, 0xFF}, {0xFF, 0x00, 0x00, 0xFF}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.in;
    bytes.resize(Resynchronise(bytes));
    EXPECT_EQ(bytes, c.out) << c.name;
  }
}

TEST(FrameWalkTest, FramesEndsAndSizeReadings) {
  const Bytes longText = Latin1Text(std::string(300, 'x'));  // 301 bytes: syncsafe 00 00 02 2D, plain 00 00 01 2D
  struct Case {
    const char* name;
    Bytes tag;
    std::vector<std::string> ids;
    WalkEnd end;
    bool plainSizes;
  };
  const Case cases[] = {
      {"padding ends the walk", Id3Builder(3).Frame("TIT2", Latin1Text("a")).Padding(5).Frame("TALB", {}).Build(),
       {"TIT2"}, WalkEnd::Clean, false},
      {"exactly at the tag end", Id3Builder(4).Frame("TIT2", Latin1Text("a")).Frame("XYZ!", {}).Build(),
       {"TIT2", "XYZ!"}, WalkEnd::Clean, false},
      {"header cut", Id3Builder(3).Frame("TIT2", Latin1Text("a")).Raw(Str("TALB\x00")).Build(), {"TIT2"},
       WalkEnd::HeaderCut, false},
      {"data past the end", Id3Builder(3).Frame("TIT2", Latin1Text("a")).FrameWithSize("TALB", 9, Latin1Text("b")).Build(),
       {"TIT2"}, WalkEnd::PastEnd, false},
      {"extended header too large", Id3Builder(3).HeaderFlags(0x40).Raw(Cat({test::BigEndian32(90), Bytes(6)})).Build(), {},
       WalkEnd::BadExtendedHeader, false},
      {"syncsafe sizes", Id3Builder(4).Frame("TIT2", longText).Frame("TALB", Latin1Text("b")).Build(), {"TIT2", "TALB"},
       WalkEnd::Clean, false},
      {"plain sizes find more frames", Id3Builder(4).PlainFrameSizes().Frame("TIT2", longText).Frame("TALB", Latin1Text("b"))
                                           .Frame("TPE1", Latin1Text("c")).Padding(10).Build(),
       {"TIT2", "TALB", "TPE1"}, WalkEnd::Clean, true},
      {"plain sizes end cleanly", Id3Builder(4).PlainFrameSizes().Frame("TIT2", longText).Build(), {"TIT2"}, WalkEnd::Clean,
       true},
      // Read plainly, the first size lands in the padding: as clean, but fewer frames.
      {"syncsafe sizes before much padding", Id3Builder(4).Frame("TIT2", longText).Frame("TALB", Latin1Text("b")).Padding(600).Build(),
       {"TIT2", "TALB"}, WalkEnd::Clean, false},
      // v2.3 sizes are plain whatever they look like.
      {"v2.3 never syncsafe", Id3Builder(3).Frame("TIT2", longText).Frame("TALB", Latin1Text("b")).Build(), {"TIT2", "TALB"},
       WalkEnd::Clean, false},
  };
  for (const Case& c : cases) {
    Bytes tag = c.tag;
    const FrameWalk walk = WalkFrames(tag);
    std::vector<std::string> ids;
    for (const WalkedFrame& f : walk.frames) {
      ids.emplace_back(f.id.begin(), f.id.end());
      EXPECT_EQ(f.dataAt, f.headerAt + kFrameHeaderSize) << c.name;
      EXPECT_LE(f.End(), walk.tagEnd) << c.name;
    }
    EXPECT_EQ(ids, c.ids) << c.name;
    EXPECT_EQ(walk.end, c.end) << c.name;
    EXPECT_EQ(walk.plainSizes, c.plainSizes) << c.name;
  }
}

TEST(FrameWalkTest, TagLevelUnsynchronisation) {
  const Bytes data{0x00, 0x61, 0xFF, 0xE9};  // 8-bit text with FF E9
  // ID3v2.3: the whole body is resynchronised in place, and the sizes fit again.
  Bytes v23 = Id3Builder(3).Frame("TIT2", data).Frame("TPE1", Latin1Text("b")).UnsynchroniseBody().Build();
  const FrameWalk walk3 = WalkFrames(v23);
  ASSERT_EQ(walk3.frames.size(), 2u);
  EXPECT_EQ(walk3.tagEnd, v23.size() - 1) << "one zero byte fewer";
  EXPECT_EQ(Bytes(v23.begin() + 20, v23.begin() + 24), data);
  EXPECT_FALSE(walk3.unsynchronisedFrames);
  // ID3v2.4: frames are left as they stand; each one's data is to be resynchronised.
  Bytes v24 = Id3Builder(4).HeaderFlags(0x80).Frame("TIT2", test::Unsynchronise(data)).Build();
  const Bytes before = v24;
  const FrameWalk walk4 = WalkFrames(v24);
  ASSERT_EQ(walk4.frames.size(), 1u);
  EXPECT_EQ(walk4.frames[0].dataSize, 5u);
  EXPECT_TRUE(walk4.unsynchronisedFrames);
  EXPECT_EQ(v24, before);
}

TEST(FrameWalkTest, UnknownVersionsAreNotWalked) {
  for (Bytes tag : {Id3Builder(2).Raw(Str("TT2\x00\x00\x02\x00x")).Build(), Id3Builder(3, 1).Frame("TIT2", {}).Build(),
                    Str("ID3"), Bytes{}}) {
    const FrameWalk walk = WalkFrames(tag);
    EXPECT_EQ(walk.version, kTagUnknown);
    EXPECT_TRUE(walk.frames.empty());
  }
}

}  // namespace
}  // namespace tagwell
