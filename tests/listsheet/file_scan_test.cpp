// Tests of the per-file step: the record's directory facts (name, read-only
// code, local date numbers), and ID3v2, audio and ID3v1 read through one open
// file for tagged, untagged, unreadable and truncated files.

#include "listsheet/file_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fifo_deadline.h"
#include "common/id3_builder.h"
#include "common/id3v1_builder.h"
#include "common/mpeg_builder.h"
#include "common/scoped_time_zone.h"
#include "tags/genres.h"
#include "support/text.h"

namespace tagwell {
namespace {

using test::Bytes;
using test::Cat;
using test::ScopedTimeZone;

constexpr double kSecondsPerDay = 86400;

TEST(NameOnlyTest, CutsTheLastFourCharactersOfLongerNames) {
  EXPECT_EQ(NameOnly(u"song.mp3"), u"song");
  EXPECT_EQ(NameOnly(u"a.MP3"), u"a");
  EXPECT_EQ(NameOnly(u".mp3"), u".mp3");
  EXPECT_EQ(NameOnly(u"ab"), u"ab");
  EXPECT_EQ(NameOnly(u"\u00e9t\u00e9.mp3"), u"\u00e9t\u00e9");
}

class FileScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(genres_.Load(), status::kOk);
    options_.codePage = 1252;
    options_.genres = &genres_;
  }

  // Scans folder_/name with facts read from the file system.
  FileScanRecord Scan(const std::string& name, std::u16string_view wanted = u"TIT2_TPE1_COMM") {
    FileEntryFacts facts;
    EXPECT_TRUE(ReadFileEntryFacts((folder_.path() / name).string(), facts));
    FileScanRecord record;
    // Every file here opens, short or damaged ones too: no failure to report.
    EXPECT_EQ(ScanFile(FromUtf8(folder_.path().string() + "/"), FromUtf8(name), facts, wanted, file_, record, buffer_,
                       options_),
              0)
        << name;
    EXPECT_FALSE(file_.Valid()) << "the file must be closed at the end";
    return record;
  }

  test::TempFolder folder_;
  FileHandle file_;
  GenreTable genres_;
  TagReadOptions options_;
  TagBuffer buffer_;
  const test::MpegHeader cbr_{};  // 128 kbit/s, 44100 Hz, joint stereo m/s
};

TEST_F(FileScanTest, TaggedFileGivesTheWholeRecord) {
  const Bytes tag = test::Id3Builder(3)
                        .Frame("TIT2", test::Latin1Text("Title"))
                        .Frame("TPE1", test::Latin1Text("Artist"))
                        .Frame("TALB", test::Latin1Text("not wanted"))
                        .Frame("COMM", test::Comment8("eng", "d", "text"))
                        .Padding(300)
                        .Build();
  const Bytes audio = test::MpegStream(cbr_, 50);
  const Bytes v1 = test::Id3v1Trailer({.title = "V1 title", .year = "1999", .track = 4, .genre = 17});
  const Bytes bytes = Cat({tag, audio, v1});
  folder_.Write("track.mp3", bytes);

  const FileScanRecord r = Scan("track.mp3");
  EXPECT_EQ(r.fullPath, FromUtf8(folder_.path().string() + "/track.mp3"));
  EXPECT_EQ(r.nameOnly, u"track");
  EXPECT_EQ(r.size, bytes.size());
  EXPECT_EQ(r.resultCode, status::kOk);

  EXPECT_EQ(r.id3v2.version, kTagV2_3);
  EXPECT_EQ(r.id3v2TagSize, static_cast<int64_t>(tag.size()));
  ASSERT_EQ(r.id3v2.frames.size(), 3u);
  EXPECT_EQ(r.id3v2.frames[0].frameId, u"TIT2");
  EXPECT_EQ(r.id3v2.frames[0].values, FrameValues{u"Title"});
  EXPECT_EQ(r.id3v2.frames[2].values, (FrameValues{u"eng", u"d", u"text"}));

  EXPECT_EQ(r.audio.bitRate, 128);
  EXPECT_EQ(r.audio.sampleRateCode, 12);
  EXPECT_EQ(r.audio.modeCode, 5);
  // The play time counts every byte behind the tag, the ID3v1 trailer included.
  EXPECT_NEAR(r.audio.duration * kSecondsPerDay, (audio.size() + v1.size()) * 8 / 128000.0, 1e-9);

  EXPECT_EQ(r.id3v1.version, kTagV1_1);
  EXPECT_EQ(r.id3v1.title, u"V1 title");
  EXPECT_EQ(r.id3v1.track, 4);
  EXPECT_EQ(r.id3v1.genreText, u"Rock");
}

TEST_F(FileScanTest, UntaggedAndUnknownVersionFiles) {
  const Bytes audio = test::MpegStream(cbr_, 10);
  folder_.Write("plain.mp3", audio);
  const FileScanRecord plain = Scan("plain.mp3");
  EXPECT_EQ(plain.id3v2.version, kTagNone);
  EXPECT_EQ(plain.id3v2TagSize, 0);
  EXPECT_EQ(plain.id3v1.version, kTagNone);
  EXPECT_NEAR(plain.audio.duration * kSecondsPerDay, audio.size() * 8 / 128000.0, 1e-9);

  // "ID3" of major version 5: the analysis starts at offset 10 with the whole
  // size as its byte count, so the sync found 10 bytes in counts 10 bytes extra.
  const Bytes unknown = Cat({test::Id3Builder(5).Build(), audio});
  folder_.Write("v25.mp3", unknown);
  const FileScanRecord r = Scan("v25.mp3");
  EXPECT_EQ(r.id3v2.version, kTagUnknown);
  EXPECT_EQ(r.audio.bitRate, 128);
  EXPECT_NEAR(r.audio.duration * kSecondsPerDay, unknown.size() * 8 / 128000.0, 1e-9);
}

TEST_F(FileScanTest, TruncatedTagOrTinyFileLeavesOnlyDirectoryFacts) {
  const Bytes bigTag = test::Id3Builder(3).Frame("TIT2", test::Latin1Text("x")).DeclaredSize(100000).Build();
  const Bytes v1 = test::Id3v1Trailer({.title = "unseen"});
  folder_.Write("cut.mp3", Cat({bigTag, test::MpegStream(cbr_, 3), v1}));
  folder_.Write("nine.mp3", Bytes(9, 0xFF));
  for (const char* name : {"cut.mp3", "nine.mp3"}) {
    SCOPED_TRACE(name);
    const FileScanRecord r = Scan(name);
    EXPECT_GT(r.size, 0u);
    EXPECT_TRUE(r.id3v2.frames.empty());
    EXPECT_EQ(r.audio, AudioProperties{});
    EXPECT_EQ(r.id3v1.version, kTagUnknown);
  }
}

TEST_F(FileScanTest, UnopenableFileKeepsItsFactsAndAStaleHandleIsClosed) {
  FileEntryFacts facts;
  facts.size = 1234;
  facts.readOnly = true;
  facts.timeCreated = 40000.25;
  facts.timeModified = 40001.5;
  FileScanRecord record;
  record.audio.bitRate = 99;  // leftovers of an earlier file
  record.id3v1.version = kTagV1_1;
  folder_.Write("other.mp3", test::MpegStream(cbr_, 2));
  ASSERT_TRUE(file_.OpenUtf8((folder_.path() / "other.mp3").string(), FileAccess::Read));

  // The open's reason comes back, for the Read to report.
  EXPECT_EQ(ScanFile(FromUtf8(folder_.path().string() + "/"), u"gone.mp3", facts, u"TIT2", file_, record, buffer_,
                     options_),
            ENOENT);
  EXPECT_FALSE(file_.Valid());
  EXPECT_EQ(record.nameOnly, u"gone");
  EXPECT_EQ(record.size, 1234u);
  EXPECT_EQ(record.resultCode, status::kReadOnlyFile);
  EXPECT_EQ(record.timeCreated, 40000.25);
  EXPECT_EQ(record.timeModified, 40001.5);
  EXPECT_EQ(record.audio, AudioProperties{});
  EXPECT_EQ(record.id3v1.version, kTagUnknown);
  EXPECT_EQ(record.id3v2.version, kTagUnknown);
}

TEST_F(FileScanTest, AFileTooShortForATagHeaderOpensWithoutFailure) {
  folder_.Write("tiny.mp3", test::Bytes{0x49, 0x44, 0x33});  // "ID3"
  const FileScanRecord r = Scan("tiny.mp3");  // Scan expects no open failure
  EXPECT_EQ(r.size, 3u);
  EXPECT_EQ(r.audio, AudioProperties{});
}

TEST_F(FileScanTest, AFileSwappedForAFifoAfterItsFactsIsNotWaitedFor) {
  const auto path = folder_.Write("swap.mp3", test::MpegStream(cbr_, 4));
  FileEntryFacts facts;
  ASSERT_TRUE(ReadFileEntryFacts(path.string(), facts));
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  FileScanRecord record;
  EXPECT_TRUE(test::ReturnsWithoutWaiting(path.string(), [&] {
    ScanFile(FromUtf8(folder_.path().string() + "/"), u"swap.mp3", facts, u"TIT2", file_, record, buffer_, options_);
  }));
  EXPECT_FALSE(file_.Valid());
  EXPECT_EQ(record.size, facts.size);  // the facts read before, nothing more
  EXPECT_EQ(record.audio, AudioProperties{});
  EXPECT_EQ(record.id3v2.version, kTagUnknown);
  // The handle itself refuses anything but a regular file, in every mode.
  for (const FileAccess access : {FileAccess::Read, FileAccess::ReadWrite}) {
    bool opened = true;
    int error = 0;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(path.string(), [&] {
      opened = file_.OpenUtf8(path.string(), access);
      error = errno;
    }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, EINVAL);
  }
  EXPECT_FALSE(file_.OpenUtf8(folder_.path().string(), FileAccess::Read));
  EXPECT_EQ(errno, EISDIR);
}

TEST_F(FileScanTest, EntryFacts) {
  ScopedTimeZone utc("UTC");
  const auto path = folder_.Write("ro.mp3", Bytes(777, 1));
  const struct timespec times[2] = {{1000000000, 0}, {1262304000, 250000000}};  // mtime 2010-01-01 00:00:00.25
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);

  FileEntryFacts facts;
  ASSERT_TRUE(ReadFileEntryFacts(path.string(), facts));
  EXPECT_EQ(facts.size, 777u);
  EXPECT_TRUE(facts.readOnly);
  EXPECT_NEAR(facts.timeModified, 40179.0 + 0.25 / kSecondsPerDay, 1e-9);
  // The birth time (when the file system keeps one) is today, long after the
  // modification time set above; otherwise the modification time stands in.
  EXPECT_GE(facts.timeCreated, facts.timeModified);

  const FileScanRecord r = Scan("ro.mp3");
  EXPECT_EQ(r.resultCode, status::kReadOnlyFile);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(Scan("ro.mp3").resultCode, status::kOk);

  EXPECT_FALSE(ReadFileEntryFacts(folder_.path().string(), facts));  // a folder
  const std::string fifo = (folder_.path() / "pipe.mp3").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(ReadFileEntryFacts(fifo, facts));  // opening it would wait for a writer
  EXPECT_EQ(EntryFactsProblem(errno), u"not a regular file");
  EXPECT_FALSE(ReadFileEntryFacts((folder_.path() / "missing.mp3").string(), facts));
}

}  // namespace
}  // namespace tagwell
