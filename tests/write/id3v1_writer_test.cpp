// Tests of the ID3v1 writer: the 128-byte layout with its cut fields, year and
// track rules, the trailer search (Lyrics3 blocks, "TAG" inside audio), and what
// writing, replacing and removing do to a file, its size and times.

#include "tags/id3v1_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/addin_state.h"
#include "core/settings.h"
#include "support/paths.h"
#include "support/text.h"
#include "tags/write_io.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

using namespace std::string_literals;
using testing::ReadBytes;
using testing::WriteBytes;

// Every field but title and track is fixed. With the default track of 0, version 2 is the tag
// without a track byte. Version 3 stores the track, as the layout cases below show.
Id3v1Tag MakeTag(int32_t version, std::u16string title = u"Title", uint8_t track = 0) {
  Id3v1Tag tag;
  tag.version = version;
  tag.title = std::move(title);
  tag.artist = u"Artist";
  tag.album = u"Album";
  tag.comment = u"Comment";
  tag.year = 1999;
  tag.track = track;
  tag.genre = 17;
  return tag;
}

// A Lyrics3 v2 block: start marker, one field, size of the block, end marker.
std::string Lyrics3Block(size_t lyricsLength) {
  // The LYR field is its three letters, then a five-digit length padded with zeros, then the text.
  // For 40 it is "LYR00040" followed by 40 'l'.
  std::string fields = "LYR" + std::string(5 - std::to_string(lyricsLength).size(), '0') +
                       std::to_string(lyricsLength) + std::string(lyricsLength, 'l');
  std::string block = "LYRICSBEGIN" + fields;
  std::string size = std::to_string(block.size());
  // The block size counts LYRICSBEGIN and the fields, padded to six digits. For 40 that is 11 + 48
  // = 59, written "000059", and then the end marker.
  return block + std::string(6 - size.size(), '0') + size + "LYRICS200";
}

timespec ModifyTime(const testing::fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}
void SetOldTimes(const testing::fs::path& path) {
  // Access and modify times differ in their nanoseconds, so a check can tell whether each one was
  // put back exactly.
  const timespec old[2] = {{1000000000, 5}, {1000000000, 123456789}};
  ::utimensat(AT_FDCWD, path.c_str(), old, 0);
}

class Id3v1WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetWriterState(); }
  testing::TempFolder folder_;
};

TEST_F(Id3v1WriterTest, LayoutOfTheTag) {
  struct Case {
    Id3v1Tag tag;
    size_t at;
    std::string bytes;
  };
  Id3v1Tag longTitle = MakeTag(2, std::u16string(31, u't'));
  Id3v1Tag withTrack = MakeTag(3, u"T", 7);
  withTrack.comment = std::u16string(29, u'c');
  Id3v1Tag noTrack = MakeTag(2);
  noTrack.comment = std::u16string(31, u'c');
  Id3v1Tag year85 = MakeTag(2);
  year85.year = 85;
  Id3v1Tag year0 = MakeTag(2);
  year0.year = 0;
  Id3v1Tag bigYear = MakeTag(2);
  bigYear.year = 12345;
  Id3v1Tag accented = MakeTag(2, u"Caf\u00e9 \u4e2d");
  Id3v1Tag empty = MakeTag(2, u"");
  // Offsets in the 128 bytes: "TAG" at 0, then title at 3, artist at 33, album at 63, each 30
  // bytes. Year is 4 bytes at 93, comment 30 bytes at 97, genre at 127. Version 3 gives 28 comment
  // bytes, a zero and the track. Text is cut or padded with zeros. Year 85 is written "85", 0
  // writes nothing, 12345 becomes "9999". A character the code page lacks becomes '?'.
  const Case cases[] = {
      {longTitle, 0, "TAG" + std::string(30, 't') + "Artist" + std::string(24, '\0')},
      {withTrack, 97, std::string(28, 'c') + "\0\x07\x11"s},
      {noTrack, 97, std::string(30, 'c') + "\x11"s},
      {year85, 93, "85\0\0"s},
      {year0, 93, "\0\0\0\0"s},
      {bigYear, 93, "9999"s},
      {accented, 3, "Caf\xE9 ?" + std::string(24, '\0')},
      {empty, 3, std::string(30, '\0')},
  };
  for (const Case& c : cases) {
    const auto bytes = BuildId3v1Bytes(c.tag, 1252);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + c.at, c.bytes.size()), c.bytes)
        << ToUtf8(c.tag.title) << " at " << c.at;
  }
}

TEST_F(Id3v1WriterTest, OurReaderReadsBackWhatWasWritten) {
  for (int32_t version : {2, 3}) {
    // Only version 3 stores a track, so version 2 is read back with track 0.
    Id3v1Tag tag = MakeTag(version, u"Caf\u00e9", version == 3 ? 12 : 0);
    const auto bytes = BuildId3v1Bytes(tag, 1252);
    Id3v1Tag back;
    ParseId3v1Trailer(bytes, back, TagReadOptions{.codePage = 1252});
    EXPECT_EQ(back.version, version);
    EXPECT_EQ(back.title, u"Caf\u00e9");
    EXPECT_EQ(back.artist, u"Artist");
    EXPECT_EQ(back.album, u"Album");
    EXPECT_EQ(back.comment, u"Comment");
    EXPECT_EQ(back.year, 1999);
    EXPECT_EQ(back.track, tag.track);
    EXPECT_EQ(back.genre, 17);
  }
}

TEST_F(Id3v1WriterTest, TextNeedingMoreBytesThanItsFieldIsLeftEmpty) {
  constexpr uint32_t kJapanese = 932;  // two bytes per Japanese character
  // 16 characters of two bytes each need 32 bytes, more than the 30-byte field. The whole field is
  // left empty rather than cut inside a character.
  Id3v1Tag tag = MakeTag(2, std::u16string(16, u'\u65e5'));  // 32 bytes
  auto bytes = BuildId3v1Bytes(tag, kJapanese);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 3, 30), std::string(30, '\0'));
  tag.title = std::u16string(15, u'\u65e5');  // 30 bytes fit
  bytes = BuildId3v1Bytes(tag, kJapanese);
  // At 15 characters the text fills all 30 bytes, so both the field's first byte and its last byte
  // at 3 + 29 hold the text.
  EXPECT_EQ(bytes[3], 0x93);
  EXPECT_EQ(bytes[3 + 29], 0xFA);
}

TEST(TrailerSearchTest, WhereTheTrailerBegins) {
  const std::string audio = testing::MpegAudio(2);
  const std::string lyrics = Lyrics3Block(40);
  struct Case {
    std::string tail;  // the last bytes of a file (audio before them fills up to 256)
    int64_t cut;
  } cases[] = {
      {"", 0},
      {testing::V1Tag("t"), -128},
      {"TAG is in the audio" + std::string(100, 'x') + testing::V1Tag("t"), -128},  // the tag that ends the file wins
      {"TAG" + std::string(200, 'x'), 0},                                           // no tag ends the file: none
      // A Lyrics3 block before the tag is not part of what a write replaces.
      {lyrics + testing::V1Tag("t"), -128},
      {"LYRICSBEGIN" + std::string(40, 'x') + testing::V1Tag("t"), -128},  // no end marker: not a Lyrics3 block
      {"LYRICSBEGIN" + std::string(40, 'x') + "LYRICSEND" + testing::V1Tag("t"), -128},
  };
  for (const Case& c : cases) {
    std::string file = audio + c.tail;
    // FindTrailerCut looks only at the last 256 bytes. It returns how far before the end the
    // replaced part starts: -128 for a tag, 0 for none.
    std::array<uint8_t, 256> tail{};
    std::memcpy(tail.data(), file.data() + file.size() - 256, 256);
    EXPECT_EQ(FindTrailerCut(tail), c.cut) << c.tail.substr(0, 20);
  }
}

TEST_F(Id3v1WriterTest, WritingReplacingAndRemoving) {
  const std::string audio = testing::MpegAudio(3);
  const std::string lyrics = Lyrics3Block(40);
  const std::string newTag(reinterpret_cast<const char*>(BuildId3v1Bytes(MakeTag(2), 1252).data()), 128);
  const std::string newTag11(reinterpret_cast<const char*>(BuildId3v1Bytes(MakeTag(3, u"Title", 5), 1252).data()), 128);
  struct Case {
    const char* what;
    std::string before;
    int32_t version;
    std::string after;
    bool sizeChanges;
  } cases[] = {
      {"append", audio, 2, audio + newTag, true},
      {"replace", audio + testing::V1Tag("old"), 2, audio + newTag, false},
      {"replace with v1.1", audio + testing::V1Tag("old"), 3, audio + newTag11, false},
      // Only the 128 bytes of the tag change; a Lyrics3 block before it stays.
      {"replace behind lyrics", audio + lyrics + testing::V1Tag("old"), 2, audio + lyrics + newTag, false},
      {"replace behind Lyrics3 v1", audio + "LYRICSBEGINla la LYRICSEND" + testing::V1Tag("old"), 2,
       audio + "LYRICSBEGINla la LYRICSEND" + newTag, false},
      {"remove", audio + testing::V1Tag("old"), 1, audio, true},
      {"remove behind lyrics", audio + lyrics + testing::V1Tag("old"), 1, audio + lyrics, true},
      {"remove nothing", audio, 1, audio, false},
      {"no action", audio + testing::V1Tag("old"), 0, audio + testing::V1Tag("old"), false},
      {"tiny file", std::string(200, 'x'), 2, std::string(200, 'x'), false},
  };
  // With times not preserved, modified can be compared with whether the bytes changed.
  State().settings[WRITE_PreserveFileTimes] = false;
  for (const Case& c : cases) {
    const auto path = folder_ / "a.mp3";
    WriteBytes(path, c.before);
    const WriteOutcome out = WriteId3v1(FromUtf8(path.string()),
                                        c.version == 3 ? MakeTag(3, u"Title", 5) : MakeTag(c.version),
                                        testing::WriterOptions());
    EXPECT_EQ(out.status, status::kOk) << c.what;
    EXPECT_TRUE(testing::SameBytes(ReadBytes(path), c.after)) << c.what;
    // out.size is the file's new size only when writing grew or shrank the file, and 0 when the
    // size stayed the same.
    EXPECT_EQ(out.size, c.sizeChanges ? static_cast<int64_t>(c.after.size()) : 0) << c.what;
    // Version 1 removes a tag and version 0 leaves the file alone. A 200-byte file is too short to
    // hold a tag and stays as it was.
    EXPECT_EQ(out.modified, c.before != c.after) << c.what;
  }
}

TEST_F(Id3v1WriterTest, EqualTagIsNotWrittenAndTimesAreKept) {
  const auto path = folder_ / "a.mp3";
  const std::string tag(reinterpret_cast<const char*>(BuildId3v1Bytes(MakeTag(2), 1252).data()), 128);
  WriteBytes(path, testing::MpegAudio(2) + tag);
  SetOldTimes(path);
  for (bool preserve : {false, true}) {
    State().settings[WRITE_PreserveFileTimes] = preserve;
    const WriteOutcome out = WriteId3v1(FromUtf8(path.string()), MakeTag(2), testing::WriterOptions());
    EXPECT_FALSE(out.modified);
    EXPECT_EQ(out.size, 0);
    // The tag is equal, so the file is not opened for writing and its old times stay, whether or
    // not preserving is on.
    EXPECT_EQ(ModifyTime(path).tv_sec, 1000000000) << "no write happened";
  }
  // A different tag with times kept: written, times put back, not modified now.
  const WriteOutcome out = WriteId3v1(FromUtf8(path.string()), MakeTag(2, u"Other"), testing::WriterOptions());
  // preserve is still true from the loop's last pass. The title starts 3 bytes into the final 128,
  // which is 125 bytes before the end.
  EXPECT_EQ(ReadBytes(path).substr(ReadBytes(path).size() - 125, 5), "Other");
  EXPECT_EQ(ModifyTime(path).tv_sec, 1000000000);
  EXPECT_EQ(ModifyTime(path).tv_nsec, 123456789);
  // With the times put back, the file does not count as modified.
  EXPECT_FALSE(out.modified);
}

TEST_F(Id3v1WriterTest, FailuresLeaveTheFileAsItWas) {
  const auto path = folder_ / "a.mp3";
  const std::string before = testing::MpegAudio(2) + testing::V1Tag("old");
  for (WriteOp failing : {WriteOp::Open, WriteOp::Read, WriteOp::Seek, WriteOp::Write}) {
    WriteBytes(path, before);
    // The hook makes only the chosen kind of call fail, to show that a failure at any step leaves
    // the file intact.
    SetWriteFaultHook([failing](WriteOp op) { return op == failing; });
    const WriteOutcome out = WriteId3v1(FromUtf8(path.string()), MakeTag(2), testing::WriterOptions());
    // Cleared before the checks, so reading the file back and later writes do not fail.
    SetWriteFaultHook({});
    EXPECT_TRUE(testing::SameBytes(ReadBytes(path), before)) << static_cast<int>(failing);
    EXPECT_EQ(out.size, 0);
    // The failed call's reason goes back to the caller, as the system gave it.
    EXPECT_EQ(out.status, status::kWriteFailed) << static_cast<int>(failing);
    // A failed write reports ENOSPC. Every other faulted call reports EIO.
    EXPECT_EQ(out.detail, SystemErrorText(failing == WriteOp::Write ? ENOSPC : EIO)) << static_cast<int>(failing);
  }
  const WriteOutcome missing =
      WriteId3v1(FromUtf8((folder_ / "missing.mp3").string()), MakeTag(2), testing::WriterOptions());
  EXPECT_EQ(missing.status, status::kWriteFailed);
  EXPECT_EQ(missing.detail, SystemErrorText(ENOENT));
  // Writing to a missing file fails with ENOENT and never creates the file.
  EXPECT_FALSE(testing::fs::exists(folder_ / "missing.mp3"));
  // A file too short for a trailer is no failure of the system.
  WriteBytes(path, "short");
  const WriteOutcome tooShort = WriteId3v1(FromUtf8(path.string()), MakeTag(2), testing::WriterOptions());
  // A 5-byte file is left as it is, with kOk and no detail.
  EXPECT_EQ(tooShort.status, status::kOk);
  EXPECT_TRUE(tooShort.detail.empty());
  EXPECT_EQ(ReadBytes(path), "short");
}

}  // namespace
}  // namespace tagwell
