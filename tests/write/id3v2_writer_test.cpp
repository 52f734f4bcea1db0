// Tests of the ID3v2 writer: padding table and side names, the choice between
// in-place writing and rewrite with its padding, removal, the merge with the old
// tag's frames, every refusal and the state it leaves, times and outputs, and the
// ID3v1 trailer that a rewrite carries.

#include "tags/id3v2_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/addin_state.h"
#include "core/settings.h"
#include "support/paths.h"
#include "support/text.h"
#include "tags/id3v1_writer.h"
#include "tags/id3v2_encoder.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

using namespace std::string_literals;
using testing::Frame;
using testing::ReadBytes;
using testing::Tag;
using testing::Value;
using testing::WriteBytes;

// Modification time of the file; a failed stat leaves the zeroed struct.
timespec ModifyTime(const testing::fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

void SetOldTimes(const testing::fs::path& path) {
  // Access time 1000000000 s + 5 ns and modification time 1000000000 s + 123456789 ns; the
  // distinct nanoseconds let tests see whether times were restored or carried over to a new file.
  const timespec old[2] = {{1000000000, 5}, {1000000000, 123456789}};
  ::utimensat(AT_FDCWD, path.c_str(), old, 0);
}

// A title frame value whose tag (header + one TIT2 frame, 8-bit text) is `length` bytes.
Id3v2TagInfo TagOfLength(int32_t version, size_t length) {
  Id3v2TagInfo info;
  info.version = version;
  // 21 bytes go to the ten-byte tag header, the ten-byte frame header and the encoding byte, so
  // length 3000 asks for 2979 characters; length must be at least 21.
  info.frames = {Value(u"TIT2", {std::u16string(length - 21, u't')})};
  return info;
}

class Id3v2WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetWriterState(); }

  // A WriteOutcome plus the file's bytes as read back after the write.
  struct Outcome : WriteOutcome {
    std::string bytes;
  };
  Outcome Write(const std::string& before, Id3v2TagInfo info) {
    // The file is written fresh and given the old times before every call, so each outcome starts
    // from the same state.
    WriteBytes(Path(), before);
    SetOldTimes(Path());
    Outcome out;
    // Only the WriteOutcome part of out is assigned here; bytes is filled in after the file is
    // read back.
    static_cast<WriteOutcome&>(out) =
        WriteId3v2(FromUtf8(Path().string()), info, testing::WriterOptions(), testing::WriterBuffer());
    out.bytes = ReadBytes(Path());
    return out;
  }
  testing::fs::path Path() const { return folder_ / "song.mp3"; }

  testing::TempFolder folder_;
};

TEST(PaddingTest, TableAndRewritePadding) {
  // Entries pair a granule with the largest leftover space that still counts as fitting; the level
  // setting minus 1 indexes this table.
  const PaddingTable& t = Padding();
  EXPECT_EQ(t[0].granule, 0);
  EXPECT_EQ(t[1].granule, 1);
  EXPECT_EQ(t[1].largestLeftover, 2048);
  EXPECT_EQ(t[3].granule, 2048);
  EXPECT_EQ(t[3].largestLeftover, 6144);
  EXPECT_EQ(t[5].largestLeftover, 32768);
  // RewritePadding gives the padding after a rewritten tag. With granule 1024, audio 1000 and tag
  // 100, the 1100 bytes are 76 over a multiple of 1024, so padding 2048 - 76 = 1972 makes 3072.
  // With granule 2048, an already aligned 4095 + 1 still gets a full 4096. Granule 1 turns 1100
  // into 2048 with 948 bytes, and granule 0 or an empty tag gives none.
  struct Case {
    int32_t granule;
    int64_t audio, tag, padding;
  } cases[] = {
      {0, 1000, 100, 0},        {1, 1000, 100, 948},     {1, 1948, 100, 2048},
      {1024, 1000, 100, 1972},  {2048, 5000, 4097, 3191}, {2048, 4095, 1, 4096},
      {2048, 1000, 0, 0},       {8192, 1, 1, 16382},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewritePadding(c.granule, c.audio, c.tag), c.padding) << c.granule << " " << c.audio;
  }
}

// The extension after the last dot of the file name is replaced and the result is UTF-8; a dot in
// a folder name or at the start of the name does not count, and such names get the new extension
// appended.
TEST(SideNameTest, ExtensionIsReplaced) {
  EXPECT_EQ(SideFileName(u"/m/a.mp3", u"OLD"), "/m/a.OLD");
  EXPECT_EQ(SideFileName(u"/m/a.MP3", u"KZR"), "/m/a.KZR");
  EXPECT_EQ(SideFileName(u"/m/\u00e9.mp3", u"KZR"), "/m/\xC3\xA9.KZR");
  EXPECT_EQ(SideFileName(u"/m/noext", u"OLD"), "/m/noext.OLD");
  EXPECT_EQ(SideFileName(u"/m.d/x", u"OLD"), "/m.d/x.OLD");
  EXPECT_EQ(SideFileName(u"/m/.mp3", u"OLD"), "/m/.mp3.OLD");
}

TEST_F(Id3v2WriterTest, InPlaceWhenTheNewTagFits) {
  const std::string audio = testing::MpegAudio(10);
  // The old tag is 4096 bytes: a 10-byte header, a 14-byte TIT2 frame and 4072 bytes of padding.
  const std::string old = Tag(3, {Frame(3, "TIT2", "\0old"s)}, 4096 - 10 - 14);
  ASSERT_EQ(old.size(), 4096u);
  // A 3000-byte tag fits in the old 4096 bytes, so the file keeps its size and the ID3v1 trailer
  // stays after the audio.
  const Outcome out = Write(old + audio + testing::V1Tag("v1"), TagOfLength(5, 3000));
  EXPECT_EQ(out.status, status::kOk);
  ASSERT_EQ(out.bytes.size(), old.size() + audio.size() + 128) << "file size unchanged";
  // The size field counts everything after the ten-byte header: 4096 - 10 = 4086, syncsafe 00 00
  // 1F 76.
  EXPECT_EQ(out.bytes.substr(6, 4), "\0\0\x1F\x76"s) << "size field 4086";
  EXPECT_EQ(out.bytes.substr(10, 4), "TIT2");
  // The 1096 bytes between the new tag's end and the old tag's end are zeroed padding.
  EXPECT_EQ(out.bytes.substr(3000, 1096), std::string(1096, '\0'));
  EXPECT_TRUE(testing::SameBytes(out.bytes.substr(4096), audio + testing::V1Tag("v1")));
  EXPECT_EQ(ModifyTime(Path()).tv_sec, 1000000000) << "times restored";
  // With times restored the outcome reports modified as false, and size is 0 for an in-place
  // write.
  EXPECT_FALSE(out.modified);
  EXPECT_EQ(out.size, 0);
}

TEST_F(Id3v2WriterTest, RewriteWithPaddingToRoundSizes) {
  // The extra "odd" bytes make the audio length uneven, so the padding has to make up the
  // difference.
  const std::string audio = testing::MpegAudio(10) + "odd";
  const std::string old = Tag(3, {Frame(3, "TIT2", "\0old"s)}, 4096 - 10 - 14);
  const int64_t a = static_cast<int64_t>(audio.size());
  // 4097 bytes is one more than the old tag holds, which forces a rewrite.
  const Outcome out = Write(old + audio, TagOfLength(5, 4097));
  EXPECT_EQ(out.status, status::kOk);
  // With the default granule 2048, if a + 4097 is 905 over a multiple of 2048, the padding is 4096
  // - 905 = 3191 and the file ends on a multiple of 2048.
  const int64_t padding = 4096 - ((a + 4097) % 2048);
  ASSERT_EQ(static_cast<int64_t>(out.bytes.size()), 4097 + padding + a);
  EXPECT_EQ(out.bytes.size() % 2048, 0u);
  EXPECT_EQ(testing::TagExtent(out.bytes), 4097 + padding);
  EXPECT_EQ(out.bytes.substr(4097, static_cast<size_t>(padding)), std::string(static_cast<size_t>(padding), '\0'));
  EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(out.bytes), audio));
  // A rewrite reports the new file size.
  EXPECT_EQ(out.size, static_cast<int64_t>(out.bytes.size()));
  // The nanoseconds of the old modification time survive on the new file.
  EXPECT_EQ(ModifyTime(Path()).tv_nsec, 123456789) << "times carried to the new file";
  // Neither side file remains after a successful rewrite.
  EXPECT_FALSE(testing::fs::exists(folder_ / "song.OLD"));
  EXPECT_FALSE(testing::fs::exists(folder_ / "song.KZR"));
}

TEST_F(Id3v2WriterTest, InPlaceOrRewriteByLevel) {
  const std::string audio = testing::MpegAudio(4);
  // 10000 bytes: a 10-byte header, a 14-byte frame and 9976 bytes of padding.
  const std::string old = Tag(3, {Frame(3, "TIT2", "\0old"s)}, 10000 - 24);  // 10000 bytes in all
  // Level 4 allows 6144 bytes left over, so a 3856-byte tag fits and a 3855-byte one does not. A
  // tag 7000 bytes smaller is rewritten so the file shrinks. Level 2 allows 2048. Level 6 allows
  // 32768, more than the whole old tag, so even the smallest 22-byte tag fits. Level 1 fits only
  // the exact 10000.
  struct Case {
    int32_t level;
    size_t newLength;
    bool inPlace;
  } cases[] = {
      {4, 10000 - 6144, true}, {4, 10000 - 6145, false}, {4, 3000, false},  // 7000 smaller: shrinks
      {4, 10001, false},       {2, 10000 - 2048, true},  {2, 10000 - 2049, false},
      {6, 10000 - 32768 > 0 ? 22 : 22, true},            {1, 10000, true},
      {1, 9999, false},
  };
  for (const Case& c : cases) {
    // The level goes into the shared settings, and index level - 1 of the padding table decides
    // what counts as fitting.
    State().settings[WRITE_PaddSize] = c.level;
    const Outcome out = Write(old + audio, TagOfLength(5, c.newLength));
    ASSERT_EQ(out.status, status::kOk);
    EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(out.bytes), audio));
    if (c.inPlace) {
      EXPECT_EQ(out.bytes.size(), old.size() + audio.size()) << c.level << " " << c.newLength;
      EXPECT_EQ(out.size, 0);
    } else {
      // A rewrite's padding comes from the granule of the chosen level.
      const int64_t expectedPadding =
          RewritePadding(Padding()[static_cast<size_t>(c.level - 1)].granule, static_cast<int64_t>(audio.size()),
                         static_cast<int64_t>(c.newLength));
      EXPECT_EQ(testing::TagExtent(out.bytes), static_cast<int64_t>(c.newLength) + expectedPadding)
          << c.level << " " << c.newLength;
      EXPECT_EQ(out.size, static_cast<int64_t>(out.bytes.size()));
    }
  }
}

TEST_F(Id3v2WriterTest, Removal) {
  const std::string audio = testing::MpegAudio(3);
  Id3v2TagInfo none;
  // kTagNone asks for removal.
  none.version = kTagNone;
  // With no ID3v2 tag there is nothing to remove, so the file, its ID3v1 trailer included, stays
  // as it was and size stays 0.
  Outcome out = Write(audio + testing::V1Tag("x"), none);
  EXPECT_EQ(out.status, status::kOk);
  EXPECT_TRUE(testing::SameBytes(out.bytes, audio + testing::V1Tag("x")));
  EXPECT_EQ(out.size, 0);
  EXPECT_FALSE(out.modified);
  // Removing a tag with 500 bytes of padding rewrites the file to the audio alone and reports that
  // size.
  out = Write(Tag(4, {Frame(4, "TIT2", "\0t"s)}, 500) + audio, none);
  EXPECT_EQ(out.status, status::kOk);
  EXPECT_TRUE(testing::SameBytes(out.bytes, audio)) << "no tag and no padding";
  EXPECT_EQ(out.size, static_cast<int64_t>(audio.size()));
}

TEST_F(Id3v2WriterTest, FileOfOnlyATagKeepsItsPadding) {
  // Without kept frames the version may change, here from major 3 to 4.
  State().settings[WRITE_KeepExistingOtherFrames] = false;
  const Outcome out = Write(Tag(3, {Frame(3, "TIT2", "\0t"s)}, 100), TagOfLength(6, 8000));
  EXPECT_EQ(out.status, status::kOk);
  ASSERT_EQ(out.bytes.size(), 10240u) << "8000 + 4096 - (8000 mod 2048)";
  EXPECT_EQ(out.bytes[3], 4);
  // Everything after the 8000-byte tag is padding, since no audio follows.
  EXPECT_EQ(out.bytes.substr(8000), std::string(2240, '\0'));
}

TEST_F(Id3v2WriterTest, MergeKeepsFramesTheListDoesNotShow) {
  const std::string audio = testing::MpegAudio(3);
  // APIC and XYZW are not in the list, and PRIV carries status flag 0x40; all three must be copied
  // byte for byte.
  const std::string apic = Frame(3, "APIC", "\0image/png\0\x03\0PNGDATA"s);
  const std::string priv = Frame(3, "PRIV", "owner\0\x01\x02"s, 0x40, 0x00);
  const std::string unknown = Frame(3, "XYZW", "???");
  const std::string old = Tag(3, {Frame(3, "TIT2", "\0old title"s), Frame(3, "TALB", "\0album"s), apic, priv,
                                  Frame(3, "TIT2", "\0second"s), unknown},
                              200);
  Id3v2TagInfo info;
  info.version = kTagV2_3;
  // The new TIT2 replaces both old TIT2 frames, and the dropped TALB removes the album.
  info.frames = {Value(u"TIT2", {u"new"}), testing::Dropped(u"TALB")};
  const Outcome out = Write(old + audio, info);
  ASSERT_EQ(out.status, status::kOk);
  // The new TIT2 comes first, then the kept frames in their old order.
  const std::string frames = Frame(3, "TIT2", "\0new"s) + apic + priv + unknown;
  EXPECT_EQ(out.bytes.substr(10, frames.size()), frames);
  // The merged tag is smaller than the old one, so it stays in place with zeroed padding after it.
  EXPECT_EQ(out.bytes.size(), old.size() + audio.size()) << "fits in place";
  EXPECT_EQ(out.bytes.substr(10 + frames.size(), old.size() - 10 - frames.size()),
            std::string(old.size() - 10 - frames.size(), '\0'));
  EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(out.bytes), audio));
}

TEST_F(Id3v2WriterTest, MergeOfAnID3v24TagWithCompressedFrames) {
  const std::string audio = testing::MpegAudio(3);
  // Flags 0x09 mark this v2.4 TXXX frame as compressed, so its body is not read as text; it is
  // kept as stored.
  const std::string packed = Frame(4, "TXXX", "\0\0\0\x20garbage-but-kept"s, 0, 0x09);
  const std::string big(300, 'b');
  // 302 = 2 * 128 + 46, so the syncsafe size is 00 00 02 2E where a plain size would be 00 00 01
  // 2E; this checks that kept v2.4 frames are sized as syncsafe.
  const std::string large = Frame(4, "PRIV", "o\0"s + big);  // syncsafe size 302 = 02 2E
  ASSERT_EQ(large.substr(4, 4), "\0\0\x02\x2E"s);
  // The old tag has no padding.
  const std::string old = Tag(4, {Frame(4, "TIT2", "\0x"s), packed, large}, 0);
  Id3v2TagInfo info;
  info.version = kTagV2_4;
  info.frames = {Value(u"TIT2", {u"y"})};
  const Outcome out = Write(old + audio, info);
  ASSERT_EQ(out.status, status::kOk);
  const std::string frames = Frame(4, "TIT2", "\0y"s) + packed + large;
  // Both frames come through unchanged behind the new TIT2.
  EXPECT_EQ(out.bytes.substr(10, frames.size()), frames);
  EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(out.bytes), audio));
}

TEST_F(Id3v2WriterTest, MergeSkipsAnExtendedHeaderAndUndoesUnsynchronisation) {
  const std::string audio = testing::MpegAudio(3);
  // FF E0 in the PRIV body is a byte pair that unsynchronisation alters, so the unsynchronised
  // case shows that the change is undone.
  const std::string priv = Frame(3, "PRIV", "o\0\xFF\xE0\x01"s);
  struct Case {
    const char* what;
    std::string old;
    int32_t version;
    std::string kept;
  } cases[] = {
      // ID3v2.3: extended header size 6 leaves out its own 4 bytes.
      {"v2.3 extended header", Tag(3, {"\0\0\0\x06\0\0\0\0\0\0"s + Frame(3, "TIT2", "\0x"s) + priv}, 50, 0x40), 5, priv},
      // ID3v2.4: the size (6, syncsafe) counts the whole extended header.
      {"v2.4 extended header", Tag(4, {"\0\0\0\x06\x01\0"s + Frame(4, "TIT2", "\0x"s) + Frame(4, "PRIV", "o\0\xFF\xE0\x01"s)}, 50, 0x40), 6,
       Frame(4, "PRIV", "o\0\xFF\xE0\x01"s)},
      // ID3v2.3 unsynchronised as a whole: FF E0 is stored as FF 00 E0.
      {"v2.3 unsynchronised", Tag(3, {Frame(3, "TIT2", "\0x"s) + "PRIV\0\0\0\x05\0\0o\0\xFF\0\xE0\x01"s}, 50, 0x80), 5, priv},
  };
  for (const Case& c : cases) {
    Id3v2TagInfo info;
    info.version = c.version;
    info.frames = {Value(u"TIT2", {u"new"})};
    const Outcome out = Write(c.old + audio, info);
    ASSERT_EQ(out.status, status::kOk) << c.what;
    // The new tag sets no header flags, so neither an extended header nor unsynchronisation
    // carries over.
    EXPECT_EQ(static_cast<uint8_t>(out.bytes[5]), 0) << c.what << ": header flags of the new tag";
    // Version 5 writes major-3 frames and version 6 writes major-4 frames.
    const std::string frames = Frame(c.version == 5 ? 3 : 4, "TIT2", "\0new"s) + c.kept;
    EXPECT_EQ(out.bytes.substr(10, frames.size()), frames) << c.what;
    EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(out.bytes), audio)) << c.what;
  }
}

TEST_F(Id3v2WriterTest, RewriteKeepsPermissionsAndWritesThroughLinks) {
  const std::string before = Tag(3, {Frame(3, "TIT2", "\0t"s)}) + testing::MpegAudio(3);
  testing::WriteBytes(Path(), before);
  ::chmod(Path().c_str(), 0640);
  const auto link = folder_ / "link.mp3";
  testing::fs::create_symlink(Path(), link);
  // 3000 bytes cannot fit in the small old tag, so the file is rewritten.
  Id3v2TagInfo info = TagOfLength(5, 3000);  // no room: rewrite
  StatusCode status = status::kOk;
  status = WriteId3v2(FromUtf8(link.string()), info, testing::WriterOptions(), testing::WriterBuffer()).status;
  ASSERT_EQ(status, status::kOk);
  // The new content goes to the link's target, and the link itself is not replaced by a file.
  EXPECT_TRUE(testing::fs::is_symlink(link)) << "the link stays a link";
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const std::string after = ReadBytes(Path());
  // The padding is computed with the three audio frames taken as 3 * 417 bytes.
  EXPECT_EQ(testing::TagExtent(after), 3000 + RewritePadding(2048, 3 * 417, 3000));
  EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(after), testing::MpegAudio(3)));
  EXPECT_FALSE(testing::fs::exists(folder_ / "link.KZR"));
  EXPECT_FALSE(testing::fs::exists(folder_ / "song.KZR"));
}

TEST_F(Id3v2WriterTest, RefusalsLeaveTheFileUnchanged) {
  const std::string audio = testing::MpegAudio(3);
  const std::string goodOld = Tag(3, {Frame(3, "TIT2", "\0t"s), Frame(3, "APIC", "picture")}, 64);
  std::string pastFile = goodOld;
  // Byte 8 of the header carries weight 128 in the syncsafe size, so 0x7F there declares 16256
  // more bytes than the tag has.
  pastFile[8] = 0x7F;  // declared size far beyond the file
  const std::string keptPastTag = Tag(3, {Frame(3, "TIT2", "\0t"s)}, 0) + Frame(3, "APIC", std::string(50, 'p'));
  std::string keptPast = keptPastTag;
  // The header now declares 42 bytes: the 12-byte TIT2 frame and 30 of the 60 bytes of the APIC
  // frame.
  keptPast[9] = 12 + 60 - 30;  // the tag now ends inside the APIC frame
  std::string audioAsFrames = keptPastTag;
  // 127 bytes are declared against 72 bytes of frames, so 55 bytes of audio fall inside the tag.
  audioAsFrames[9] = 0x7F;  // the tag claims part of the audio, whose bytes are no frames
  std::string headerPast = Tag(3, {Frame(3, "TIT2", "\0t"s)}, 0);
  headerPast += "APIC";  // a frame header cut by the end of the tag
  // The four extra bytes hold only "APIC", not a full ten-byte frame header.
  headerPast[9] = static_cast<char>(headerPast[9] + 4);
  // 32 bytes of 0xEE serve as frame data.
  const std::string garbage = "ID3\x03\x00\x00\x00\x00\x00\x20"s + std::string(32, '\xEE');
  // Versions 4 and 7 are not supported, 6 against this v2.3 tag is a version change while frames
  // are kept, the version 1 case removes, and version 0 asks for nothing.
  struct Case {
    const char* what;
    std::string before;
    int32_t version;
    StatusCode expected;
  } cases[] = {
      {"tiny", "ID3\x03\0"s, 5, status::kFileTooSmall},
      {"v2.2 asked", goodOld + audio, 4, status::kUnsupportedVersion},
      {"version 7", goodOld + audio, 7, status::kUnsupportedVersion},
      {"version change", goodOld + audio, 6, status::kVersionChange},
      {"tag past the file", pastFile + audio, 5, status::kUnexpectedEnd},
      {"removal, tag past the file", pastFile + audio, 1, status::kUnexpectedEnd},
      {"kept frame past the tag", keptPast + audio, 5, status::kUnexpectedEnd},
      {"audio inside the tag", audioAsFrames + audio, 5, status::kUnexpectedEnd},
      {"frame header past the tag", headerPast + audio, 5, status::kUnexpectedEnd},
      {"garbage frames", garbage + audio, 5, status::kUnexpectedEnd},
      {"no action", goodOld + audio, 0, status::kOk},
  };
  for (const Case& c : cases) {
    Id3v2TagInfo info = TagOfLength(c.version, 40);
    const Outcome out = Write(c.before, info);
    EXPECT_EQ(out.status, c.expected) << c.what;
    // A refusal leaves the bytes, the times and the outcome fields as they were.
    EXPECT_TRUE(testing::SameBytes(out.bytes, c.before)) << c.what;
    EXPECT_FALSE(out.modified) << c.what;
    EXPECT_EQ(out.size, 0) << c.what;
    EXPECT_EQ(ModifyTime(Path()).tv_sec, 1000000000) << c.what;
  }
  // Without the merge a version change is allowed.
  State().settings[WRITE_KeepExistingOtherFrames] = false;
  // With merging off, the v2.3 tag is replaced by a v2.4 one.
  const Outcome out = Write(goodOld + audio, TagOfLength(6, 40));
  EXPECT_EQ(out.status, status::kOk);
  EXPECT_EQ(out.bytes[3], 4);
  EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(out.bytes), audio));
}

TEST_F(Id3v2WriterTest, OpenFailures) {
  Id3v2TagInfo info = TagOfLength(5, 40);
  const WriteOutcome missing = WriteId3v2(FromUtf8((folder_ / "missing.mp3").string()), info,
                                          testing::WriterOptions(), testing::WriterBuffer());
  EXPECT_EQ(missing.status, status::kOpenReadWriteFailed);
  EXPECT_EQ(missing.detail, SystemErrorText(ENOENT));
  // A missing file is not created by the write, and the detail carries the system text for ENOENT.
  EXPECT_FALSE(testing::fs::exists(folder_ / "missing.mp3"));

  // Another process (here: another open file) holds the file locked.
  const std::string before = testing::MpegAudio(2);
  WriteBytes(Path(), before);
  const int other = ::open(Path().c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  // A lock held through another descriptor makes the open fail with its own detail text, and the
  // file stays unchanged.
  ASSERT_EQ(::flock(other, LOCK_SH), 0);
  const WriteOutcome locked =
      WriteId3v2(FromUtf8(Path().string()), info, testing::WriterOptions(), testing::WriterBuffer());
  EXPECT_EQ(locked.status, status::kOpenReadWriteFailed);
  EXPECT_EQ(locked.detail, u"another program holds a lock on the file");
  EXPECT_FALSE(locked.modified);
  ::close(other);
  EXPECT_TRUE(testing::SameBytes(ReadBytes(Path()), before));
}

TEST_F(Id3v2WriterTest, AFileUnderTheBackupNameIsLeftAlone) {
  // The exchange swaps the two files in one step and needs no backup name.
  const std::string before = Tag(3, {Frame(3, "TIT2", "\0t"s)}) + testing::MpegAudio(3);
  // A file already named song.OLD must come through the rewrite unchanged.
  WriteBytes(folder_ / "song.OLD", "someone else's file");
  const Outcome out = Write(before, TagOfLength(5, 4000));
  EXPECT_EQ(out.status, status::kOk);
  EXPECT_EQ(testing::TagExtent(out.bytes), 4000 + RewritePadding(2048, 3 * 417, 4000));
  EXPECT_TRUE(testing::SameBytes(testing::AudioSlice(out.bytes), testing::MpegAudio(3)));
  EXPECT_EQ(ReadBytes(folder_ / "song.OLD"), "someone else's file");
  EXPECT_FALSE(testing::fs::exists(folder_ / "song.KZR"));
}

TEST_F(Id3v2WriterTest, TheMp3NameMustStillExistForTheExchange) {
  // A file removed by someone else while its rewrite waits is not brought back
  // under its name; the new content stays beside it.
  const std::string before = Tag(3, {Frame(3, "TIT2", "\0t"s)}) + testing::MpegAudio(3);
  for (const bool noSwap : {false, true}) {
    WriteBytes(Path(), before);
    // A hook that returns true makes that operation fail with the errno it set; false lets the
    // operation go on.
    SetWriteFaultHook([this, noSwap](WriteOp op) {
      if (op == WriteOp::Sync) testing::fs::remove(Path());  // gone while the new file is flushed
      if (noSwap && op == WriteOp::Exchange) {               // a file system that cannot swap
        errno = EINVAL;
        return true;
      }
      return false;
    });
    Id3v2TagInfo info = TagOfLength(5, 4000);
    StatusCode status = status::kOk;
    status = WriteId3v2(FromUtf8(Path().string()), info, testing::WriterOptions(), testing::WriterBuffer()).status;
    // The hook is cleared right after the call so it cannot reach later writes.
    SetWriteFaultHook({});
    // In both paths the exchange is refused, the removed name is not recreated, and the new
    // content remains as song.KZR, which is deleted before the next round.
    EXPECT_EQ(status, status::kMoveFailed) << noSwap;
    EXPECT_FALSE(testing::fs::exists(Path())) << noSwap;
    EXPECT_EQ(testing::TagExtent(ReadBytes(folder_ / "song.KZR")), 4000 + RewritePadding(2048, 3 * 417, 4000));
    testing::fs::remove(folder_ / "song.KZR");
  }
}

TEST_F(Id3v2WriterTest, ARewriteCarriesTheNewTrailer) {
  // WriteTags against the two writers one after the other (trailer in place,
  // then the rewrite): the same bytes, and the ID3v1 rules hold.
  const std::string old = Tag(3, {Frame(3, "TIT2", "\0t"s)});
  const std::string audio = testing::MpegAudio(6, 9);
  // "TAG" 200 bytes before the end lies in the audio: no trailer.
  std::string tagInAudio = audio;
  // A "TAG" 200 bytes before the end is not where a trailer sits, so it counts as audio.
  tagInAudio.replace(audio.size() - 200, 3, "TAG");
  const std::string lyrics = "LYRICSBEGINLYR00005hello000024LYRICS200";
  auto v1 = [](int32_t version, const std::u16string& title) {
    Id3v1Tag tag;
    tag.version = version;
    tag.title = title;
    tag.genre = 255;
    return tag;
  };
  // The expected trailer is built by the same ID3v1 encoder with code page 1252.
  const auto bytes = BuildId3v1Bytes(v1(kTagV1_0, u"new"), 1252);
  const std::string newV1(bytes.begin(), bytes.end());
  const std::string oldV1 = testing::V1Tag("old");
  // Each case gives the audio, what follows it before the write, the trailer asked for, and what
  // must follow it afterwards.
  struct Case {
    const char* name;
    std::string audio;
    std::string oldEnd;  // what follows the audio before
    Id3v1Tag trailer;
    std::string newEnd;  // and after
  };
  const Case cases[] = {
      {"replaced", audio, oldV1, v1(kTagV1_0, u"new"), newV1},
      {"appended", audio, "", v1(kTagV1_0, u"new"), newV1},
      {"equal", audio, newV1, v1(kTagV1_0, u"new"), newV1},
      {"after a Lyrics3 block", audio, lyrics + oldV1, v1(kTagV1_0, u"new"), lyrics + newV1},
      {"removed", audio, oldV1, v1(kTagNone, u""), ""},
      {"removed after a Lyrics3 block", audio, lyrics + oldV1, v1(kTagNone, u""), lyrics},
      {"none to remove", audio, "", v1(kTagNone, u""), ""},
      {"a TAG inside the audio stays, the new one follows", tagInAudio, "", v1(kTagV1_0, u"new"), newV1},
      {"a TAG inside the audio is not removed", tagInAudio, "", v1(kTagNone, u""), ""},
      {"no change asked", audio, oldV1, v1(0, u"ignored"), oldV1},
  };
  for (const Case& c : cases) {
    const std::string before = old + c.audio + c.oldEnd;
    WriteBytes(Path(), before);
    Id3v2TagInfo info = TagOfLength(5, 4000);
    StatusCode status = status::kOk;
    // WriteId3v1 changes the trailer in place, and the ID3v2 rewrite then copies it.
    WriteId3v1(FromUtf8(Path().string()), c.trailer, testing::WriterOptions());
    status = WriteId3v2(FromUtf8(Path().string()), info, testing::WriterOptions(), testing::WriterBuffer()).status;
    ASSERT_EQ(status, status::kOk) << c.name;
    const std::string reference = ReadBytes(Path());

    WriteBytes(Path(), before);
    info = TagOfLength(5, 4000);
    int cuts = 0;
    // The hook only counts truncations and never fails an operation.
    SetWriteFaultHook([&cuts](WriteOp op) {
      cuts += op == WriteOp::Truncate;
      return false;
    });
    const WriteOutcome out =
        WriteTags(FromUtf8(Path().string()), c.trailer, info, testing::WriterOptions(), testing::WriterBuffer());
    status = out.status;
    SetWriteFaultHook({});
    ASSERT_EQ(status, status::kOk) << c.name;
    const std::string after = ReadBytes(Path());
    EXPECT_TRUE(testing::SameBytes(after, reference)) << c.name;
    // The new trailer is written into the rewritten file, so the old file is never cut.
    EXPECT_EQ(cuts, 0) << c.name << ": nothing is cut in place";
    EXPECT_EQ(out.size, static_cast<int64_t>(after.size())) << c.name;
    EXPECT_EQ(after.size() % 2048, 0u) << c.name << ": the padding counts the new trailer";
    // After the tag and its padding come the audio and the expected end.
    const std::string rest = after.substr(static_cast<size_t>(testing::TagExtent(after)));
    EXPECT_TRUE(testing::SameBytes(rest, c.audio + c.newEnd)) << c.name;
  }
}

TEST_F(Id3v2WriterTest, AFailedRewriteLeavesBothTagsOld) {
  const std::string before = Tag(3, {Frame(3, "TIT2", "\0t"s)}) + testing::MpegAudio(6) + testing::V1Tag("old");
  Id3v1Tag trailer;
  trailer.version = kTagV1_1;
  trailer.title = u"new";
  trailer.track = 4;
  struct Case {
    WriteOp failing;
    StatusCode status;
  };
  // Each operation fails on its first use in the rewrite and gives the status listed.
  const Case cases[] = {{WriteOp::Create, status::kCreateFailed},
                        {WriteOp::Write, status::kWriteFailed},
                        {WriteOp::Read, status::kWriteFailed},
                        {WriteOp::Sync, status::kWriteFailed},
                        {WriteOp::Exchange, status::kMoveFailed}};
  for (const Case& c : cases) {
    WriteBytes(Path(), before);
    // A side file left over from the previous round would spoil the next one.
    testing::fs::remove(folder_ / "song.KZR");
    // The first such operation of the rewrite fails (reads: the first after the header).
    int seen = 0;
    SetWriteFaultHook([&](WriteOp op) { return op == c.failing && ++seen == (op == WriteOp::Read ? 2 : 1); });
    Id3v2TagInfo info = TagOfLength(5, 4000);
    StatusCode status = status::kOk;
    status =
        WriteTags(FromUtf8(Path().string()), trailer, info, testing::WriterOptions(), testing::WriterBuffer()).status;
    SetWriteFaultHook({});
    EXPECT_EQ(status, c.status) << static_cast<int>(c.failing);
    // Both the ID3v2 tag and the old ID3v1 trailer remain, since WriteTags leaves the file as it
    // was when the rewrite fails.
    EXPECT_TRUE(testing::SameBytes(ReadBytes(Path()), before)) << static_cast<int>(c.failing);
  }
  // Refused before anything is written (a version change while other frames are
  // kept): both old too.
  WriteBytes(Path(), before);
  // Version 6 against the v2.3 tag while other frames are kept.
  Id3v2TagInfo info = TagOfLength(6, 40);
  StatusCode status = status::kOk;
  status =
      WriteTags(FromUtf8(Path().string()), trailer, info, testing::WriterOptions(), testing::WriterBuffer()).status;
  EXPECT_EQ(status, status::kVersionChange);
  EXPECT_TRUE(testing::SameBytes(ReadBytes(Path()), before));
}

TEST_F(Id3v2WriterTest, OutputsWithoutKeptTimes) {
  // File times are not put back after the write.
  State().settings[WRITE_PreserveFileTimes] = false;
  const std::string before = Tag(3, {Frame(3, "TIT2", "\0t"s)}, 100) + testing::MpegAudio(3);
  // In place: modified is true, size is 0, and the modification time is now later than the one
  // set.
  Outcome out = Write(before, TagOfLength(5, 40));  // in place
  EXPECT_TRUE(out.modified);
  EXPECT_EQ(out.size, 0);
  EXPECT_GT(ModifyTime(Path()).tv_sec, 1000000000);
  // 5000 bytes do not fit in the old tag, so the file is rewritten and its size reported.
  out = Write(before, TagOfLength(5, 5000));  // rewrite
  EXPECT_TRUE(out.modified);
  EXPECT_EQ(out.size, static_cast<int64_t>(out.bytes.size()));
}

}  // namespace
}  // namespace tagwell
