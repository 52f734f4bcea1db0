// Tests of the ID3v1 reader: v1.0/v1.1 detection, control bytes and trimming,
// the 8-bit code page, year parsing, genre text, and the file outcomes (no
// trailer, short file, invalid handle).

#include "tags/id3v1_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/id3_builder.h"
#include "common/id3v1_builder.h"
#include "tags/genres.h"

namespace tagwell {
namespace {

using test::Id3v1Fields;
using test::Id3v1Trailer;

// Each test reads with the library's genre table and code page 1252. options_ keeps a pointer to
// genres_, so both live in the same fixture.
class Id3v1ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(genres_.Load(), status::kOk);
    options_.codePage = 1252;
    options_.genres = &genres_;
  }
  Id3v1Tag Parse(const std::vector<uint8_t>& bytes) const {
    // The title is preset to "stale", so cases that expect it empty show that the parser clears
    // fields it does not fill.
    Id3v1Tag tag;
    tag.title = u"stale";
    ParseId3v1Trailer(bytes, tag, options_);
    return tag;
  }

  GenreTable genres_;
  TagReadOptions options_;
};

TEST_F(Id3v1ReaderTest, VersionTrackAndComment) {
  struct Case {
    std::string name;
    std::vector<uint8_t> trailer;
    int version, track;
    std::u16string comment;
  };
  std::vector<uint8_t> zeroZero = Id3v1Trailer({.comment = "note"});
  std::vector<uint8_t> spaceFive = Id3v1Trailer({.comment = "ABCDEFGHIJKLMNOPQRSTUVWXYZab"});
  // These are the last two bytes of the comment field. A space and a 5 are not the zero-then-track
  // pattern of v1.1, so both are read as text and trimmed away.
  spaceFive[125] = 0x20, spaceFive[126] = 5;
  std::vector<uint8_t> letters = Id3v1Trailer({.comment = "ABCDEFGHIJKLMNOPQRSTUVWXYZabQR"});
  std::vector<uint8_t> nonZeroThenZero = Id3v1Trailer({.comment = "xyz"});
  // Between "xyz" and 'Q' lie 25 zero bytes. They turn into spaces because a non-space character
  // follows them, giving "xyz", 25 spaces, then "Q".
  nonZeroThenZero[125] = 'Q';  // byte 126 stays 0
  const std::vector<Case> cases = {
      {"125 and 126 zero: v1.0", zeroZero, kTagV1_0, 0, u"note"},
      {"125 space, 126 = 5: v1.0", spaceFive, kTagV1_0, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZab"},
      {"125 and 126 text: v1.0 keeps them", letters, kTagV1_0, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabQR"},
      {"125 text, 126 zero: v1.0", nonZeroThenZero, kTagV1_0, 0, u"xyz" + std::u16string(25, u' ') + u"Q"},
      {"125 zero, 126 = 7: v1.1", Id3v1Trailer({.comment = "ABCDEFGHIJKLMNOPQRSTUVWXYZab", .track = 7}),
       kTagV1_1, 7, u"ABCDEFGHIJKLMNOPQRSTUVWXYZab"},
      {"track 255", Id3v1Trailer({.comment = "c", .track = 255}), kTagV1_1, 255, u"c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Id3v1Tag tag = Parse(c.trailer);
    EXPECT_EQ(tag.version, c.version);
    EXPECT_EQ(tag.track, c.track);
    EXPECT_EQ(tag.comment, c.comment);
  }
}

TEST_F(Id3v1ReaderTest, TextFieldsAreTrimmedWithControlBytesAsSpaces) {
  // Control bytes become spaces before trimming. Only the ends are trimmed, so the inner run of
  // two spaces in the artist survives.
  const Id3v1Tag tag = Parse(Id3v1Trailer(
      {.title = "Abc", .artist = "  two  words ", .album = "a\tb\x01" "c", .comment = "\x1f"}));
  EXPECT_EQ(tag.title, u"Abc");  // followed by 27 zero bytes
  EXPECT_EQ(tag.artist, u"two  words");
  EXPECT_EQ(tag.album, u"a b c");
  EXPECT_EQ(tag.comment, u"");
}

TEST_F(Id3v1ReaderTest, EightBitTextUsesTheCodePageInForce) {
  const std::vector<uint8_t> trailer = Id3v1Trailer({.title = "\xE9"});
  // The code page is read from options_ at each parse, so the same byte E9 decodes differently
  // once options_.codePage changes.
  EXPECT_EQ(Parse(trailer).title, u"\u00E9");  // é in 1252
  options_.codePage = 1251;
  EXPECT_EQ(Parse(trailer).title, u"\u0439");  // й in 1251
}

TEST_F(Id3v1ReaderTest, Year) {
  struct Case {
    std::string_view bytes;
    int year;
  };
  const Case cases[] = {
      {"1999", 1999}, {std::string_view("19\0\0", 4), 19}, {"abcd", 0}, {"-999", 999}, {"", 0},
      {" 42 ", 42},   {"12.5", 12},                       {"13.5", 14}, {"9e99", 0},  {"1e3", 1000},
      {"(12)", 12},   {"19a9", 0},
  };
  for (const Case& c : cases) {
    Id3v1Fields fields;
    fields.year = c.bytes;
    EXPECT_EQ(Parse(Id3v1Trailer(fields)).year, c.year) << "year bytes \"" << c.bytes << "\"";
  }
}

TEST_F(Id3v1ReaderTest, Genre) {
  const Id3v1Tag rock = Parse(Id3v1Trailer({.genre = 17}));
  EXPECT_EQ(rock.genre, 17);
  EXPECT_EQ(rock.genreText, u"Rock");
  EXPECT_EQ(Parse(Id3v1Trailer({.genre = 125})).genreText, u"Dance Hall");
  const Id3v1Tag none = Parse(Id3v1Trailer({.genre = 255}));
  // Code 255 is kept as the genre but has no text. Code 126 likewise gets empty text because it
  // lies past the table.
  EXPECT_EQ(none.genre, 255);
  EXPECT_EQ(none.genreText, u"");
  EXPECT_EQ(Parse(Id3v1Trailer({.genre = 126})).genreText, u"");
}

TEST_F(Id3v1ReaderTest, NoTrailer) {
  std::vector<uint8_t> lowercase = Id3v1Trailer({.title = "x"});
  lowercase[0] = 't';
  std::vector<uint8_t> short127 = Id3v1Trailer({.title = "x"});
  short127.pop_back();
  // A lower-case marker, a 127-byte buffer and an empty buffer all count as no trailer. The tag is
  // reset rather than left "stale".
  for (const auto& bytes : {lowercase, short127, std::vector<uint8_t>{}}) {
    const Id3v1Tag tag = Parse(bytes);
    EXPECT_EQ(tag.version, kTagNone);
    EXPECT_EQ(tag.title, u"");
    EXPECT_EQ(tag.genre, 0);
  }
}

TEST_F(Id3v1ReaderTest, ThroughTheFileHandle) {
  test::TempFolder folder;
  std::vector<uint8_t> bytes(5000, 0xAA);
  const std::vector<uint8_t> trailer = Id3v1Trailer({.title = "Song", .year = "2001", .track = 3, .genre = 0});
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());

  FileHandle file;
  ASSERT_TRUE(file.OpenUtf8(folder.Write("t.mp3", bytes).string(), FileAccess::Read));
  // Moving away from the start first shows that the reader finds the trailer at the end of the
  // file whatever the current position is.
  ASSERT_EQ(file.Seek(10), 10);  // wherever the audio analysis left it
  Id3v1Tag tag;
  ReadId3v1Tag(file, tag, options_);
  EXPECT_EQ(tag.version, kTagV1_1);
  EXPECT_EQ(tag.title, u"Song");
  EXPECT_EQ(tag.year, 2001);
  EXPECT_EQ(tag.track, 3);
  EXPECT_EQ(tag.genreText, u"Blues");

  // A file of 100 bytes cannot hold a trailer; neither can exactly "TAG" alone.
  ASSERT_TRUE(file.OpenUtf8(folder.Write("small.mp3", std::vector<uint8_t>(100, 0)).string(), FileAccess::Read));
  ReadId3v1Tag(file, tag, options_);
  EXPECT_EQ(tag.version, kTagNone);
  ASSERT_TRUE(file.OpenUtf8(folder.Write("tag.mp3", {'T', 'A', 'G'}).string(), FileAccess::Read));
  ReadId3v1Tag(file, tag, options_);
  EXPECT_EQ(tag.version, kTagNone);

  // Exactly 128 bytes: the trailer is the whole file.
  ASSERT_TRUE(file.OpenUtf8(folder.Write("only.mp3", trailer).string(), FileAccess::Read));
  ReadId3v1Tag(file, tag, options_);
  EXPECT_EQ(tag.version, kTagV1_1);

  // Reading through a handle that was never opened resets the whole tag to its defaults, clearing
  // the "stale" title.
  FileHandle closed;
  tag.title = u"stale";
  ReadId3v1Tag(closed, tag, options_);
  EXPECT_EQ(tag, Id3v1Tag{});
}

}  // namespace
}  // namespace tagwell
