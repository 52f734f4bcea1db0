// Tests of the ID3v2 frame encoder: the number routines, the text encodings with
// their byte-order marks and terminators, the bodies of every writable kind, the
// refusals (statuses 9, 10, 21, 25), compression and its gain rule, and tags that
// our own reader reads back value for value.

#include "tags/id3v2_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/addin_state.h"
#include "core/settings.h"
#include "tags/id3v2_reader.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

using namespace std::string_literals;
using testing::Value;

// One frame parsed back out of built bytes: its four-character id, the two flag bytes after the
// size field, and the body that the size field covers.
struct BuiltFrame {
  std::string id;
  uint8_t statusFlags = 0;
  uint8_t formatFlags = 0;
  std::string body;
};

// The frames of a tag in the buffer (header included, `length` bytes).
std::vector<BuiltFrame> FramesOf(const uint8_t* tag, size_t length) {
  std::vector<BuiltFrame> frames;
  // Byte 3 of the tag header is the major version; only 4 makes the frame sizes syncsafe, and any
  // other value reads them as plain 32-bit numbers.
  const bool syncsafe = tag[3] == 4;
  // Frames start right after the ten-byte tag header.
  size_t pos = 10;
  // The walk ends at a zero byte where an id would start, or when fewer than ten bytes are left
  // for a frame header.
  while (pos + 10 <= length && tag[pos] != 0) {
    const size_t size = static_cast<size_t>(ReadTagNumber(tag, pos + 4, syncsafe));
    EXPECT_LE(pos + 10 + size, length) << "frame runs past the tag";
    // Stopping here keeps the string copy below from reading past the buffer once the size check
    // above has already failed.
    if (pos + 10 + size > length) break;
    frames.push_back({std::string(reinterpret_cast<const char*>(tag + pos), 4), tag[pos + 8], tag[pos + 9],
                      std::string(reinterpret_cast<const char*>(tag + pos + 10), size)});
    pos += 10 + size;
  }
  // Reaching exactly the end means the encoder wrote no padding after the last frame.
  EXPECT_EQ(pos, length) << "tag ends with its last frame";
  return frames;
}

class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writer state and options are shared, so each test starts again from the fixture defaults
    // before it changes any of them.
    testing::ResetWriterState();
    options_ = testing::WriterOptions();
  }

  // Builds the tag; returns its bytes ("" on error) and leaves the status.
  std::string Build(Id3v2TagInfo& info, int32_t defaultEncoding, StatusCode& status) {
    // BuildTag reports the index of the last byte it wrote, so the tag is last + 1 bytes long; a
    // tag of 26 bytes leaves last at 25.
    int32_t last = -1;
    BuildTag(info, defaultEncoding, options_, buffer_, last, status);
    if (IsError(status)) {
      // An empty tag is refused with last set to 0, and the expectation checks that value.
      if (status == status::kEmptyTag) {
        EXPECT_EQ(last, 0);
      }
      return {};
    }
    return std::string(reinterpret_cast<const char*>(buffer_.data()), static_cast<size_t>(last) + 1);
  }
  // Builds a tag of the given version from the entries and splits it back into frames; a failed
  // build fails the status check and returns no frames.
  std::vector<BuiltFrame> BuildFrames(int32_t version, std::vector<TagFrame> frames, int32_t defaultEncoding) {
    Id3v2TagInfo info;
    info.version = version;
    info.frames = std::move(frames);
    StatusCode status = status::kOk;
    const std::string tag = Build(info, defaultEncoding, status);
    EXPECT_EQ(status, status::kOk);
    if (tag.empty()) return {};
    return FramesOf(reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
  }

  TagWriteOptions options_;
  TagBuffer buffer_;
};

// In syncsafe form each of the four bytes holds seven bits: 128 becomes 00 00 01 00, 4086 = 31 *
// 128 + 118 becomes 00 00 1F 76, and 0x0FFFFFFF is the largest value that fits; plain form is
// big-endian, so 1000 is 00 00 03 E8.
TEST(TagNumberTest, SyncsafeAndPlainBothWays) {
  struct Case {
    int64_t value;
    bool syncsafe;
    std::string bytes;
  } cases[] = {
      {0, true, "\0\0\0\0"s},          {127, true, "\0\0\0\x7F"s},
      {128, true, "\0\0\x01\0"s},      {4086, true, "\0\0\x1F\x76"s},
      {0x0FFFFFFF, true, "\x7F\x7F\x7F\x7F"s}, {1000, false, "\0\0\x03\xE8"s},
      {0xFFFFFFFF, false, "\xFF\xFF\xFF\xFF"s},
  };
  for (const Case& c : cases) {
    // Guard bytes of 0xAA on both sides show that writing at offset 1 touches exactly four bytes.
    uint8_t bytes[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    WriteTagNumber(bytes, c.value, 1, c.syncsafe);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 1), 4), c.bytes) << c.value;
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[5], 0xAA);
    EXPECT_EQ(ReadTagNumber(bytes, 1, c.syncsafe), c.value);
  }
  uint8_t untouched[4] = {1, 2, 3, 4};
  // Bytes 1 to 4 sum to 10, so an unchanged sum shows that nothing was written for -1.
  WriteTagNumber(untouched, -1, 0, true);
  EXPECT_EQ(untouched[0] + untouched[1] + untouched[2] + untouched[3], 10) << "a negative value is not written";
}

TEST_F(EncoderTest, TagHeaderAndSize) {
  for (int32_t version : {5, 6}) {
    Id3v2TagInfo info;
    info.version = version;
    info.frames = {Value(u"TIT2", {u"Title"})};
    StatusCode status = status::kOk;
    const std::string tag = Build(info, 3, status);
    ASSERT_EQ(status, status::kOk);
    // The size field 0x10 is 16 bytes: a ten-byte TIT2 header plus the six-byte body of encoding
    // byte 0 and "Title"; 6 is under 128, so the syncsafe and plain frame sizes are the same bytes
    // in both versions.
    const std::string expected = "ID3"s + static_cast<char>(version == 5 ? 3 : 4) + "\0\0"s + "\0\0\0\x10"s +
                                 "TIT2"s + (version == 5 ? "\0\0\0\x06"s : "\0\0\0\x06"s) + "\0\0"s + "\0Title"s;
    EXPECT_EQ(tag, expected);
    EXPECT_EQ(info.frames[0].frameId, u"TIT2");
    EXPECT_EQ(info.frames[0].textEncoding, 3) << "the default is stored into the entry";
  }
}

TEST_F(EncoderTest, TextBodiesInEveryEncoding) {
  // Each case gives the encoding asked for the TPE1 entry and the exact body expected; the default
  // passed with it is 3 for version 5 and 5 for version 6.
  struct Case {
    int32_t version;
    std::vector<std::u16string> values;
    int32_t encoding;  // 0: the default (3 in v2.3, 5 in v2.4)
    std::string body;
  } cases[] = {
      {5, {u"abc"}, 0, "\0abc"s},                                  // plain ASCII falls back to 8-bit
      {6, {u"abc"}, 0, "\0abc"s},
      {5, {u""}, 0, "\0"s},                                        // empty text is plain ASCII too
      {5, {u"\u00e9"}, 0, "\x01\xFF\xFE\xE9\x00"s},                // UTF-16 LE with BOM, no terminator
      {5, {u"\u00e9"}, 2, "\x01\xFE\xFF\x00\xE9"s},                // UTF-16 BE with BOM
      {6, {u"\u00e9"}, 4, "\x02\x00\xE9"s},                        // UTF-16 BE without BOM
      {6, {u"\u00e9"}, 0, "\x03\xC3\xA9"s},                        // UTF-8
      {6, {u"\U0001F600"}, 5, "\x03\xF0\x9F\x98\x80"s},            // a surrogate pair is one character
      {5, {u"\u00e9"}, 1, "\x00\xE9"s},                            // 8-bit in code page 1252
      {5, {u"\u4e2d"}, 1, "\x00?"s},                               // not in 1252: its default character
      {6, {u"\u00e9"}, 6, "\x80+AOk-"s},                           // UTF-7
      {6, {u"A", u"B"}, 0, "\0A\0B\0"s},                           // several strings: NUL between, one terminator
      {6, {u"\u00e9", u"B"}, 3, "\x01\xFF\xFE\xE9\x00\x00\x00\xFF\xFE\x42\x00\x00\x00"s},  // a BOM for each string
      {6, {u"\u00e9", u""}, 4, "\x02\x00\xE9\x00\x00\x00\x00"s},
  };
  for (const Case& c : cases) {
    // The TALB frame after TPE1 means FramesOf must find the next header exactly where the TPE1
    // size says the body ends.
    const auto frames = BuildFrames(c.version, {Value(u"TPE1", c.values, c.encoding), Value(u"TALB", {u"x"})}, c.version == 5 ? 3 : 5);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, "TPE1");
    EXPECT_EQ(frames[0].body, c.body) << "case with encoding " << c.encoding << " and " << c.values.size() << " values";
  }
}

TEST_F(EncoderTest, GroupBodies) {
  // COMM: 6 strings give two frames; a group with empty description and text gives none.
  auto frames = BuildFrames(5, {Value(u"COMM", {u"eng", u"d", u"text", u"ger", u"", u"zwei", u"fra", u"", u""})}, 3);
  // COMM values are taken three at a time as language, description and text; the last of the three
  // groups here has an empty description and text, so it is dropped.
  ASSERT_EQ(frames.size(), 2u);
  // Encoding byte 0, the three language bytes, the description with its NUL, then the text with no
  // terminator.
  EXPECT_EQ(frames[0].body, "\0engd\0text"s);
  // An empty description still keeps its NUL terminator.
  EXPECT_EQ(frames[1].body, "\0ger\0zwei"s);

  // Non-ASCII text: the default encoding, BOM for each string, language stays 8-bit;
  // a short language is filled with zero bytes.
  frames = BuildFrames(5, {Value(u"USLT", {u"en", u"", u"\u00e9"})}, 3);
  ASSERT_EQ(frames.size(), 1u);
  // Encoding byte 1 (UTF-16 LE), "en" plus one zero byte as the language, the empty description as
  // a BOM and a two-byte terminator, then the text as a BOM and E9 00 with no terminator.
  EXPECT_EQ(frames[0].body, "\x01" "en\0" "\xFF\xFE\0\0" "\xFF\xFE\xE9\0"s);

  // TXXX: description with terminator, value without.
  frames = BuildFrames(6, {Value(u"TXXX", {u"key", u"val", u"\u00e9", u"v"})}, 5);
  // TXXX values pair up as description and value, and each pair becomes a frame of its own.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].body, "\0key\0val"s);
  // The encoding is chosen per frame: the ASCII pair stays at byte 0, and the pair with é is
  // written in UTF-8, whose byte is 3, under the default 5.
  EXPECT_EQ(frames[1].body, "\x03\xC3\xA9\0v"s);

  // WXXX with a non-ASCII description: UTF-16 LE description, 8-bit URL.
  frames = BuildFrames(5, {Value(u"WXXX", {u"\u00e9", u"http://x/\u00e9"})}, 3);
  ASSERT_EQ(frames.size(), 1u);
  // The URL stays 8-bit, so é in it is the single byte E9 even though the description is UTF-16.
  EXPECT_EQ(frames[0].body, "\x01\xFF\xFE\xE9\x00\x00\x00http://x/\xE9"s);

  // WCOM with 3 URLs gives 3 frames; an empty URL gives none; Url frames carry no encoding byte.
  frames = BuildFrames(5, {Value(u"WCOM", {u"http://a", u"", u"http://b", u"http://c"}), Value(u"WOAF", {u"u"})}, 3);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].body, "http://a");
  EXPECT_EQ(frames[2].body, "http://c");
  EXPECT_EQ(frames[3].id, "WOAF");
  EXPECT_EQ(frames[3].body, "u");
}

TEST_F(EncoderTest, EntriesOutsideTheColumnsArePassedOver) {
  TagFrame unused;  // column 0
  // Neither the default entry nor the dropped TALB gives a frame, and the TIT2 after them is still
  // written.
  TagFrame dropped = testing::Dropped(u"TALB");
  auto frames = BuildFrames(5, {unused, dropped, Value(u"TIT2", {u"t"})}, 3);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].id, "TIT2");
}

TEST_F(EncoderTest, FlagBytesOfATransformedBodyAreNotCopied) {
  TagFrame frame = Value(u"TIT2", {u"t"});
  frame.statusFlags = 0x40;
  frame.formatFlags = 0xE0;  // v2.3 compression, encryption, grouping
  auto frames = BuildFrames(5, {frame}, 3);
  ASSERT_EQ(frames.size(), 1u);
  // Status flags are copied as given, while the format byte is cleared because the body written is
  // plain text.
  EXPECT_EQ(frames[0].statusFlags, 0x40);
  EXPECT_EQ(frames[0].formatFlags, 0);
}

TEST_F(EncoderTest, Refusals) {
  // Each case names the version, the entries and the status the build must stop with; the default
  // encoding is 3 in every case.
  struct Case {
    int32_t version;
    std::vector<TagFrame> frames;
    StatusCode expected;
  } cases[] = {
      {4, {Value(u"TIT2", {u"t"})}, status::kUnsupportedVersion},
      {1, {Value(u"TIT2", {u"t"})}, status::kUnsupportedVersion},
      {6, {Value(u"TYER", {u"1999"})}, status::kFrameNotWritable},
      {5, {Value(u"TDRC", {u"1999"})}, status::kFrameNotWritable},
      {5, {Value(u"TIT2", {u"t"}), Value(u"APIC", {u"x"})}, status::kFrameNotWritable},
      {5, {Value(u"TIT2", {u"\u00e9"}, 7)}, status::kEncodingNotWritable},
      {6, {Value(u"COMM", {u"eng", u"", u"x"}, 255)}, status::kEncodingNotWritable},
      {5, {Value(u"TIT2", {u""})}, status::kEmptyTag},  // 21 bytes in all
      {5, {}, status::kEmptyTag},
      {5, {Value(u"COMM", {u"eng", u"", u""}), Value(u"WOAF", {u""})}, status::kEmptyTag},
  };
  for (Case& c : cases) {
    Id3v2TagInfo info;
    info.version = c.version;
    info.frames = c.frames;
    StatusCode status = status::kOk;
    // Only the status matters here, since Build returns no bytes on error.
    Build(info, 3, status);
    EXPECT_EQ(status, c.expected) << "version " << c.version;
  }
  Id3v2TagInfo info;
  info.version = 5;
  info.frames = {Value(u"TIT2", {u"t"})};
  StatusCode status = status::kWriteFailed;  // an earlier error: nothing happens
  int32_t last = 77;
  // BuildTag returns at once when the status passed in is already an error, and it leaves both
  // outputs untouched.
  BuildTag(info, 3, options_, buffer_, last, status);
  EXPECT_EQ(status, status::kWriteFailed);
  EXPECT_EQ(last, 77);
}

TEST_F(EncoderTest, CompressionOnRequest) {
  options_.compress = true;
  const std::u16string text(999, u'a');  // body of 1000 bytes: encoding byte + 999
  for (int32_t version : {5, 6}) {
    auto frames = BuildFrames(version, {Value(u"TIT2", {text}), Value(u"TALB", {u"short text 15b"})}, 3);
    ASSERT_EQ(frames.size(), 2u);
    const BuiltFrame& packed = frames[0];
    // In v2.3 the format byte 0x80 marks compression; in v2.4, 0x09 marks compression together
    // with a data length indicator, as the ID3v2.4 frame flags define.
    EXPECT_EQ(packed.formatFlags, version == 5 ? 0x80 : 0x09);
    // The body opens with the unpacked length 1000: plain 00 00 03 E8 in v2.3, and syncsafe 7 *
    // 128 + 104 as 00 00 07 68 in v2.4.
    const std::string size = version == 5 ? "\0\0\x03\xE8"s : "\0\0\x07\x68"s;
    EXPECT_EQ(packed.body.substr(0, 4), size);
    // The rest of the body must be a zlib stream that inflates to exactly the original 1000 bytes.
    std::string plain(1000, '\0');
    uLongf plainSize = plain.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainSize,
                         reinterpret_cast<const Bytef*>(packed.body.data() + 4), packed.body.size() - 4),
              Z_OK);
    EXPECT_EQ(plainSize, 1000u);
    EXPECT_EQ(plain, "\0"s + std::string(999, 'a'));
    EXPECT_EQ(frames[1].formatFlags, 0) << "a body under 16 bytes is never compressed";
    // "short text 15b" is 14 characters, so its 15-byte body stays plain with encoding byte 0.
    EXPECT_EQ(frames[1].body, "\0short text 15b"s);
  }
}

TEST_F(EncoderTest, CompressionMustSaveItsFourBytes) {
  // A body of pseudo-random bytes: find what zlib makes of it at level 9, then ask
  // for exactly that gain and one byte more.
  std::string body(1000, '\0');
  // A fixed linear congruential generator makes the same bytes on every run; keeping only values 0
  // to 19 lets zlib shrink them somewhat.
  uint32_t s = 7;
  for (size_t i = 0; i < body.size(); ++i) {
    s = s * 1103515245u + 12345u;
    body[i] = static_cast<char>((s >> 24) % 20);  // compressible, but not by much
  }
  std::string out(compressBound(1000), '\0');
  uLongf packedSize = out.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(body.data()), body.size(), 9),
            Z_OK);
  // exactGain is what zlib at level 9 saves on this body, and it must exceed 4 for the checks
  // below to mean anything.
  const size_t exactGain = body.size() - packedSize;
  ASSERT_GT(exactGain, 4u);
  // The last argument of CompressFrame is the saving it demands: asking for exactly what zlib
  // saves packs the body, and asking for one byte more leaves it unpacked.
  for (size_t gain : {exactGain, exactGain + 1}) {
    TagBuffer buffer;
    ASSERT_TRUE(buffer.EnlargeKeeping(4096));
    // The body sits at offset 10 after a ten-byte frame header, whose last byte, at offset 9, is
    // the format flags byte that CompressFrame sets.
    buffer.data()[9] = 0;  // format flags
    std::memcpy(buffer.data() + 10, body.data(), body.size());
    size_t size = body.size();
    const bool packed = CompressFrame(5, buffer, 10, size, gain);
    EXPECT_EQ(packed, gain == exactGain);
    // A packed body is the zlib output plus the four-byte length in front of it.
    EXPECT_EQ(size, packed ? packedSize + 4 : body.size());
    EXPECT_EQ(buffer.data()[9], packed ? 0x80 : 0);
    if (!packed) {
      // A refused compression leaves the original body in place, byte for byte.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data() + 10), body.size()), body);
    }
  }
  // Random bytes that do not shrink stay as they are.
  TagBuffer buffer;
  ASSERT_TRUE(buffer.EnlargeKeeping(4096));
  // Full-range bytes from the same generator, continuing its sequence, do not shrink by even the
  // four bytes asked for.
  for (size_t i = 0; i < 1000; ++i) {
    s = s * 1103515245u + 12345u;
    buffer.data()[10 + i] = static_cast<uint8_t>(s >> 24);
  }
  size_t size = 1000;
  EXPECT_FALSE(CompressFrame(6, buffer, 10, size, 4));
  EXPECT_EQ(size, 1000u);
}

TEST_F(EncoderTest, BufferGrowsForLongTexts) {
  // The buffer starts at 64 bytes, far smaller than the 200000-byte bodies, so the build must
  // enlarge it while keeping what it has already written.
  ASSERT_TRUE(buffer_.EnlargeKeeping(64));
  const std::u16string big(100000, u'\u00e9');
  auto frames = BuildFrames(5, {Value(u"TIT2", {big}), Value(u"COMM", {u"eng", u"", big})}, 3);
  ASSERT_EQ(frames.size(), 2u);
  // é forces UTF-16 LE: the encoding byte, a BOM, then two bytes per character.
  EXPECT_EQ(frames[0].body.size(), 1 + 2 + 200000u);
  // COMM adds three language bytes and four bytes for the empty description (BOM plus terminator)
  // before the text's BOM.
  EXPECT_EQ(frames[1].body.size(), 1 + 3 + 4 + 2 + 200000u);
}

TEST_F(EncoderTest, OurReaderReadsBackWhatWasWritten) {
  for (bool compress : {false, true}) {
    options_.compress = compress;
    for (int32_t version : {5, 6}) {
      for (int32_t encoding : {1, 2, 3, 4, 5}) {
        // Encodings 4 and 5 are tried only with version 6.
        if (version == 5 && encoding > 3) continue;
        // The 40 repeated characters make the title body long and repetitive, so with compression
        // on it is big enough to be packed.
        const std::u16string title = u"Caf\u00e9 " + std::u16string(40, u'x');
        Id3v2TagInfo info;
        info.version = version;
        info.frames = {Value(u"TIT2", {title}, encoding),
                       Value(u"COMM", {u"eng", u"desc\u00e9", u"comment text", u"deu", u"d2", u"zwei"}, encoding),
                       Value(u"TXXX", {u"k\u00e9y", u"value"}, encoding),
                       Value(u"WXXX", {u"link", u"http://example.org/"}, encoding),
                       Value(u"WCOM", {u"http://a/", u"http://b/"}, encoding)};
        // A text frame with several strings is tried only in v2.4.
        if (version == 6) info.frames.push_back(Value(u"TPE1", {u"One", u"Tw\u00f6"}, encoding));
        StatusCode status = status::kOk;
        const std::string tag = Build(info, 3, status);
        ASSERT_EQ(status, status::kOk);
        TagBuffer readBuffer;
        Id3v2TagInfo back;
        const std::vector<uint8_t> bytes(tag.begin(), tag.end());
        // The underscore-joined id list selects the frames to read, and the reader must consume
        // the whole tag; code page 1252 matches the one used for encoding 1.
        EXPECT_EQ(ReadId3v2TagFromBytes(bytes, u"TIT2_COMM_TXXX_WXXX_WCOM_TPE1", readBuffer, back,
                                        TagReadOptions{.codePage = 1252}),
                  static_cast<int64_t>(tag.size()));
        ASSERT_EQ(back.version, version);
        ASSERT_EQ(back.frames.size(), version == 6 ? 6u : 5u) << "encoding " << encoding;
        EXPECT_EQ(back.frames[0].values, FrameValues{title});
        // The two COMM frames come back as one entry, with both groups of three in order.
        EXPECT_EQ(back.frames[1].values, (FrameValues{u"eng", u"desc\u00e9", u"comment text", u"deu", u"d2", u"zwei"}));
        EXPECT_EQ(back.frames[2].values, (FrameValues{u"k\u00e9y", u"value"}));
        EXPECT_EQ(back.frames[3].values, (FrameValues{u"link", u"http://example.org/"}));
        EXPECT_EQ(back.frames[4].values, (FrameValues{u"http://a/", u"http://b/"}));
        if (version == 6) {
          EXPECT_EQ(back.frames[5].values, (FrameValues{u"One", u"Tw\u00f6"}));
        }
      }
    }
  }
}

// Empty comment groups and URLs make no frame here; other writers do make frames
// of size 0, and the reader must walk past them to the frames that follow.
TEST_F(EncoderTest, ReaderWalksPastFramesOfSizeZero) {
  for (int major : {3, 4}) {
    // The frames of size 0 come first, so TIT2 is found only if the reader steps over their
    // ten-byte headers; the last argument gives the tag 20 bytes of padding.
    const std::string tag = testing::Tag(major, {testing::Frame(major, "COMM", ""), testing::Frame(major, "WOAF", ""),
                                                 testing::Frame(major, "TIT2", "\0after"s)},
                                         20);
    const std::vector<uint8_t> bytes(tag.begin(), tag.end());
    TagBuffer readBuffer;
    Id3v2TagInfo back;
    EXPECT_EQ(ReadId3v2TagFromBytes(bytes, u"COMM_WOAF_TIT2", readBuffer, back, TagReadOptions{.codePage = 1252}),
              static_cast<int64_t>(tag.size()));
    // Frames of size 0 give no entries at all.
    ASSERT_EQ(back.frames.size(), 1u) << major;
    EXPECT_EQ(back.frames[0].frameId, u"TIT2");
    EXPECT_EQ(back.frames[0].values, FrameValues{u"after"});
  }
}

}  // namespace
}  // namespace tagwell
