// Tests of the MPEG audio analysis: header search in one block, bit-rate and
// sampling-rate codes, channel modes, Xing headers at their offsets, play time,
// and the file wrapper's single read from the current position.

#include "audio/mpeg_audio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/id3_builder.h"
#include "common/mpeg_builder.h"

namespace tagwell {
namespace {

using test::MpegBytes;
using test::MpegFrame;
using test::MpegHeader;
using test::XingFields;

constexpr double kSecondsPerDay = 86400;

MpegHeader Mpeg1Layer3JointMs() { return MpegHeader{}; }  // 128 kbit/s, 44100 Hz, joint stereo, ext 2

// Takes the prefix by value so that it can append to its own copy and return it. The tests use it
// to put bytes before a frame, which the header search must then skip.
MpegBytes Prefixed(MpegBytes prefix, const MpegBytes& rest) {
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  return prefix;
}

TEST(MpegBitRateTest, StandardTableEntries) {
  struct Case {
    int versionId, layer, index, kbps;
  };
  const Case cases[] = {
      {3, 1, 9, 128},  {3, 1, 14, 320}, {3, 1, 1, 32},   {3, 2, 14, 384},  {3, 3, 14, 448},
      {3, 3, 1, 32},   {2, 1, 9, 80},   {2, 1, 14, 160}, {2, 2, 8, 64},    {2, 3, 14, 256},
      {0, 1, 1, 8},    {0, 3, 12, 192}, {3, 1, 0, 0},    {3, 1, 15, 0},    {1, 1, 9, 0},
      {3, 0, 9, 0},    {2, 3, 0, 0},
  };
  // The streamed message names the failing case, because the loop reports every case under the
  // same test.
  for (const Case& c : cases)
    EXPECT_EQ(MpegBitRate(c.versionId, c.layer, c.index), c.kbps)
        << "version " << c.versionId << " layer " << c.layer << " index " << c.index;
}

// One block, one expected outcome.
struct BlockCase {
  std::string name;
  MpegBytes block;
  // The length of the audio in bytes that is passed in. It sets the play time unless a usable Xing
  // header gives its own byte count.
  int64_t audioBytes;
  int bitRate;
  // The expected codes fit versionId × 4 + rate index: MPEG 1 at index 0 is 3×4+0 = 12, and the
  // reserved index 3 gives 15. 3 stands for no header at all.
  int sampleRateCode;
  // Stereo is 1. Joint stereo with extension 0, 1, 3 and 2 gives 2, 3, 4 and 5. Dual channel is 6
  // and mono is 0. A recognised Xing header adds 7, so joint extension 2 gives 12, mono 7 and MPEG
  // 2 stereo 8.
  int modeCode;
  double seconds;
};

TEST(AnalyseAudioBlockTest, Table) {
  const MpegHeader cbr = Mpeg1Layer3JointMs();
  const XingFields vbr10000{3, 10000, 4000000};
  MpegHeader mpeg2 = cbr;
  mpeg2.versionId = 2;  // 22050 Hz with rate index 0
  mpeg2.channelMode = 0;
  MpegHeader reservedRate = cbr;
  reservedRate.rateIndex = 3;
  MpegHeader freeFormat = cbr;
  freeFormat.bitRateIndex = 0;
  MpegHeader badBitRate = cbr;
  badBitRate.bitRateIndex = 15;
  MpegHeader reservedVersion = cbr;
  reservedVersion.versionId = 1;
  MpegHeader mono = cbr;
  mono.channelMode = 3;
  MpegHeader mpeg2Mono = mpeg2;
  mpeg2Mono.channelMode = 3;
  MpegHeader mpeg25 = cbr;
  mpeg25.versionId = 0;  // 11025 Hz
  mpeg25.bitRateIndex = 4;  // 32 kbit/s
  auto withMode = [&cbr](int mode, int extension) {
    MpegHeader h = cbr;
    h.channelMode = mode;
    h.modeExtension = extension;
    return MpegFrame(h);
  };
  XingFields flagsNeither = vbr10000;
  flagsNeither.flags = 4;
  XingFields framesOnly = vbr10000;
  framesOnly.flags = 1;
  framesOnly.bytes = 0;
  XingFields noFrames = vbr10000;
  noFrames.frames = 0;
  XingFields info = vbr10000;
  info.tag = "Info";
  const XingFields halfUp{3, 49, 19760};        // 123.5 kbit/s: rounds to 124
  const XingFields absurd{3, 1, 0xFFFFFFFF};    // far beyond the 16-bit field
  // The MPEG 1 stereo Xing tag sits at offset 36. Its tag, flags, frame count and byte count take
  // 16 bytes, so 36 + 15 cuts it one byte short and the frame reads as plain CBR.
  MpegBytes truncatedXing = MpegFrame(cbr, &vbr10000);
  truncatedXing.resize(36 + 15);
  // The Xing data is laid out at the mono offset 21, but byte 3 is rewritten to joint stereo. The
  // analysis then looks at 36, finds no tag and falls back to the table rate.
  MpegBytes xingAtMonoOffsetInStereo = MpegFrame(mono, &vbr10000);
  xingAtMonoOffsetInStereo[3] = cbr.channelMode << 6 | cbr.modeExtension << 4;  // header says stereo

  const std::vector<BlockCase> cases = {
      {"cbr 128 joint m/s", MpegFrame(cbr), 4000000, 128, 12, 5, 250},
      {"xing 10000 frames", MpegFrame(cbr, &vbr10000), 4000000, 122, 12, 12, 10000 * 1152.0 / 44100},
      {"xing bytes replace the count", MpegFrame(cbr, &vbr10000), 777, 122, 12, 12, 10000 * 1152.0 / 44100},
      {"xing without byte count uses the count", MpegFrame(cbr, &framesOnly), 4000000, 122, 12, 12,
       10000 * 1152.0 / 44100},
      {"xing rounds halves to even (up)", MpegFrame(cbr, &halfUp), 0, 124, 12, 12, 49 * 1152.0 / 44100},
      {"xing bit rate capped at 16 bits", MpegFrame(cbr, &absurd), 0, 32767, 12, 12, 1152.0 / 44100},
      {"xing with zero frames", MpegFrame(cbr, &noFrames), 4000000, 128, 12, 5, 250},
      {"xing flags without bits 0 and 1", MpegFrame(cbr, &flagsNeither), 4000000, 128, 12, 5, 250},
      {"Info header is not Xing", MpegFrame(cbr, &info), 4000000, 128, 12, 5, 250},
      {"xing cut short by the block end", truncatedXing, 4000000, 128, 12, 5, 250},
      {"xing at the wrong offset", xingAtMonoOffsetInStereo, 4000000, 128, 12, 5, 250},
      {"mono MPEG 1 xing at 21", MpegFrame(mono, &vbr10000), 0, 122, 12, 7, 10000 * 1152.0 / 44100},
      {"mono MPEG 2 xing at 13", MpegFrame(mpeg2Mono, &vbr10000), 0, 122, 8, 7, 10000 * 576.0 / 22050},
      {"MPEG 2 stereo xing at 21", MpegFrame(mpeg2, &vbr10000), 0, 122, 8, 8, 10000 * 576.0 / 22050},
      {"MPEG 2 layer III index 9", MpegFrame(mpeg2), 80000, 80, 8, 1, 8},
      {"MPEG 2.5 32 kbit/s", MpegFrame(mpeg25), 40000, 32, 0, 5, 10},
      // The Xing byte count (4,000,000) still replaces the count at the table rate.
      {"reserved rate with xing: table rate", MpegFrame(reservedRate, &vbr10000), 16000, 128, 15, 12, 250},
      {"free format", MpegFrame(freeFormat), 4000000, 0, 12, 5, 0},
      {"bit-rate index 15", MpegFrame(badBitRate), 4000000, 0, 12, 5, 0},
      {"reserved version", MpegFrame(reservedVersion), 4000000, 0, 4, 5, 0},
      {"stereo", withMode(0, 3), 16000, 128, 12, 1, 1},
      {"joint ext 0", withMode(1, 0), 16000, 128, 12, 2, 1},
      {"joint ext 1", withMode(1, 1), 16000, 128, 12, 3, 1},
      {"joint ext 3", withMode(1, 3), 16000, 128, 12, 4, 1},
      {"dual channel", withMode(2, 1), 16000, 128, 12, 6, 1},
      {"single channel ignores the extension", withMode(3, 2), 16000, 128, 12, 0, 1},
      {"garbage before the sync", Prefixed({0x00, 0xFF, 0x12, 0xE0}, MpegFrame(cbr)), 16004, 128, 12, 5, 1},
      {"first candidate FF FF: no header", Prefixed({0xFF, 0xFF}, MpegFrame(cbr)), 4000000, 0, 3, 0, 0},
      {"no sync at all", MpegBytes(2048, 0x55), 4000000, 0, 3, 0, 0},
      {"sync in the last three bytes", {0x00, 0xFF, 0xFB, 0x90}, 4, 0, 3, 0, 0},
      {"header filling the block", {0xFF, 0xFB, 0x90, 0x64}, 16000, 128, 12, 5, 1},
      {"empty block", {}, 0, 0, 3, 0, 0},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AudioProperties a = AnalyseAudioBlock(c.block, c.audioBytes);
    EXPECT_EQ(a.bitRate, c.bitRate);
    EXPECT_EQ(a.sampleRateCode, c.sampleRateCode);
    EXPECT_EQ(a.modeCode, c.modeCode);
    // Duration is held as a fraction of a day, so it is scaled to seconds before comparing.
    EXPECT_NEAR(a.duration * kSecondsPerDay, c.seconds, 1e-6);
  }
}

TEST(AnalyseAudioBlockTest, SpecimenXingValuesExactly) {
  const XingFields vbr{3, 10000, 4000000};
  // The audio length of 123 bytes plays no part, because the Xing byte count replaces it.
  const AudioProperties a = AnalyseAudioBlock(MpegFrame(MpegHeader{}, &vbr), 123);
  // 4,000,000 x 8 x 44100 / (10000 x 1152) = 122,500 bit/s: half goes to the even 122.
  EXPECT_EQ(a.bitRate, 122);
  EXPECT_NEAR(a.duration * kSecondsPerDay, 261.2245, 1e-4);
}

class AnalyseAudioFileTest : public ::testing::Test {
 protected:
  test::TempFolder folder_;
};

TEST_F(AnalyseAudioFileTest, ReadsFromTheCurrentPosition) {
  // 100 bytes that must be skipped, then the stream.
  const MpegBytes stream = test::MpegStream(MpegHeader{}, 20);
  // With 0xFF bytes from the start, a search from offset 0 would meet FF FF first and give up.
  // Finding the frame therefore proves the read began at the seek position.
  MpegBytes bytes(100, 0xFF);  // FF FF everywhere: a header search from 0 would give up
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  const auto path = folder_.Write("a.mp3", bytes);
  FileHandle file;
  ASSERT_TRUE(file.OpenUtf8(path.string(), FileAccess::Read));
  ASSERT_EQ(file.Seek(100), 100);
  const AudioProperties a = AnalyseAudio(file, static_cast<int64_t>(stream.size()));
  EXPECT_EQ(a.bitRate, 128);
  // The whole stream length passed in sets the duration, even though only one block is read.
  EXPECT_NEAR(a.duration * kSecondsPerDay, stream.size() * 8 / 128000.0, 1e-9);
  // Exactly one block is read from position 100, and the handle is left just after it.
  EXPECT_EQ(file.Position(), 100 + static_cast<int64_t>(kAudioBlockSize));
}

TEST_F(AnalyseAudioFileTest, ExaminesAtMost2048Bytes) {
  // A full block of zeros pushes the frame past the single block that is examined, so the result
  // is the default.
  MpegBytes bytes(kAudioBlockSize, 0);
  const MpegBytes frame = MpegFrame(MpegHeader{});
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  FileHandle file;
  ASSERT_TRUE(file.OpenUtf8(folder_.Write("late.mp3", bytes).string(), FileAccess::Read));
  EXPECT_EQ(AnalyseAudio(file, static_cast<int64_t>(bytes.size())), AudioProperties{});
}

TEST_F(AnalyseAudioFileTest, ShortFileAndInvalidHandle) {
  const MpegBytes frame = MpegFrame(MpegHeader{});  // 417 bytes, less than a block
  FileHandle file;
  ASSERT_TRUE(file.OpenUtf8(folder_.Write("short.mp3", frame).string(), FileAccess::Read));
  // A read shorter than a block still yields the frame's rate.
  EXPECT_EQ(AnalyseAudio(file, static_cast<int64_t>(frame.size())).bitRate, 128);

  FileHandle closed;
  // A handle that was never opened gives the default properties.
  EXPECT_EQ(AnalyseAudio(closed, 1000), AudioProperties{});
}

}  // namespace
}  // namespace tagwell
