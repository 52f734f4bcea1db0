// MPEG audio analysis: finds the first frame sync in one block, decodes the
// header, and takes bit rate and play time from a Xing header when one follows
// (variable bit rate), else from the header's bit-rate table entry.

#include "audio/mpeg_audio.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>

#include "audio/mpeg_tables.h"

namespace tagwell {
namespace {

// Bit rates in kbit/s by bit-rate index 0..15 (ISO/IEC 11172-3 table for MPEG 1,
// ISO/IEC 13818-3 for MPEG 2, whose values also serve MPEG 2.5).
constexpr std::array<int16_t, 16> kMpeg1Layer1 = {0, 32, 64, 96, 128, 160, 192, 224,
                                                  256, 288, 320, 352, 384, 416, 448, 0};
constexpr std::array<int16_t, 16> kMpeg1Layer2 = {0, 32, 48, 56, 64, 80, 96, 112,
                                                  128, 160, 192, 224, 256, 320, 384, 0};
constexpr std::array<int16_t, 16> kMpeg1Layer3 = {0, 32, 40, 48, 56, 64, 80, 96,
                                                  112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<int16_t, 16> kMpeg2Layer1 = {0, 32, 48, 56, 64, 80, 96, 112,
                                                  128, 144, 160, 176, 192, 224, 256, 0};
constexpr std::array<int16_t, 16> kMpeg2Layer23 = {0, 8, 16, 24, 32, 40, 48, 56,
                                                   64, 80, 96, 112, 128, 144, 160, 0};

constexpr int kVersionMpeg25 = 0;
constexpr int kVersionReserved = 1;
constexpr int kVersionMpeg1 = 3;
constexpr int kLayer3 = 1;
constexpr int kLayer2 = 2;
constexpr int kLayer1 = 3;
constexpr int kModeJointStereo = 1;
constexpr int kModeSingleChannel = 3;

// Mode code by header channel mode (0 stereo, 1 joint stereo, 2 dual channel,
// 3 single channel); joint stereo is refined by the mode extension.
constexpr uint8_t kModeCodeOf[4] = {1, 2, 6, 0};
// Joint-stereo mode code by mode extension 0..3.
constexpr uint8_t kJointModeCode[4] = {2, 3, 5, 4};
// Added to the mode code when a Xing header was used.
constexpr uint8_t kXingModeOffset = 7;

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

int32_t MpegBitRate(int versionId, int layer, int bitRateIndex) {
  if (bitRateIndex < 0 || bitRateIndex > 15 || versionId < 0 || versionId > 3 || versionId == kVersionReserved)
    return 0;
  const bool mpeg1 = versionId == kVersionMpeg1;
  switch (layer) {
    case kLayer1: return (mpeg1 ? kMpeg1Layer1 : kMpeg2Layer1)[bitRateIndex];
    case kLayer2: return (mpeg1 ? kMpeg1Layer2 : kMpeg2Layer23)[bitRateIndex];
    case kLayer3: return (mpeg1 ? kMpeg1Layer3 : kMpeg2Layer23)[bitRateIndex];
    default: return 0;  // reserved layer
  }
}

int32_t MpegSamplesPerFrame(int versionId, int layer) {
  switch (layer) {
    case kLayer1: return 384;
    case kLayer2: return 1152;
    case kLayer3: return versionId == kVersionMpeg1 ? 1152 : 576;
    default: return 0;
  }
}

AudioProperties AnalyseAudioBlock(std::span<const uint8_t> block, int64_t audioByteCount) {
  AudioProperties result;
  const size_t n = block.size();
  const uint8_t* b = block.data();

  // The first frame sync: 0xFF followed by a byte of 0xE0 or more, with the
  // whole 4-byte header inside the block.
  size_t i = 0;
  bool found = false;
  for (; n >= 4 && i <= n - 4; ++i) {
    if (b[i] == 0xFF && b[i + 1] >= 0xE0) {
      found = true;
      break;
    }
  }
  if (!found || b[i + 1] == 0xFF) return result;

  const int versionId = (b[i + 1] >> 3) & 3;
  const int layer = (b[i + 1] >> 1) & 3;
  const int bitRateIndex = b[i + 2] >> 4;
  const int rateIndex = (b[i + 2] >> 2) & 3;
  const int channelMode = b[i + 3] >> 6;
  const int modeExtension = channelMode == kModeJointStereo ? (b[i + 3] >> 4) & 3 : 0;

  static const SampleRateTable kSampleRates = MakeSampleRateTable();
  result.sampleRateCode = static_cast<uint8_t>(rateIndex + 4 * versionId);
  result.modeCode = channelMode == kModeJointStereo ? kJointModeCode[modeExtension] : kModeCodeOf[channelMode];
  const double sampleRate = kSampleRates[result.sampleRateCode];

  double audioBytes = static_cast<double>(audioByteCount - static_cast<int64_t>(i));
  double bitsPerSecond = 0;
  int32_t bitRate = 0;

  // Xing header: behind the side information, whose size depends on the
  // version and on whether the frame is single channel.
  const bool mpeg1 = versionId == kVersionMpeg1;
  const size_t xingOffset = channelMode == kModeSingleChannel ? (mpeg1 ? 21 : 13) : (mpeg1 ? 36 : 21);
  if (n >= i + xingOffset + 16) {
    const uint8_t* x = b + i + xingOffset;
    if (x[0] == 'X' && x[1] == 'i' && x[2] == 'n' && x[3] == 'g' && (x[7] & 0x03) != 0) {
      const uint32_t frames = BigEndian32(x + 8);
      if (frames > 0) {
        const uint32_t bytes = BigEndian32(x + 12);
        if (bytes > 0) audioBytes = bytes;
        const double samples = static_cast<double>(frames) * MpegSamplesPerFrame(versionId, layer);
        if (samples > 0) bitsPerSecond = audioBytes * 8 * sampleRate / samples;
        // Rounded halves to even; a rate beyond the 16-bit field is shown at its
        // maximum, and a negative one (a byte count below the header's offset)
        // counts as none.
        const double kbps = std::nearbyint(bitsPerSecond / 1000);
        bitRate = kbps > INT16_MAX ? INT16_MAX : kbps < 0 ? 0 : static_cast<int32_t>(kbps);
        result.modeCode = static_cast<uint8_t>(result.modeCode + kXingModeOffset);
      }
    }
  }
  if (bitRate == 0) {
    bitRate = MpegBitRate(versionId, layer, bitRateIndex);
    bitsPerSecond = bitRate * 1000.0;
  }
  result.bitRate = static_cast<int16_t>(bitRate);
  if (bitRate != 0 && bitsPerSecond > 0) result.duration = audioBytes * 8 / bitsPerSecond / 86400;
  return result;
}

int64_t ReadAudioBlock(FileHandle& file, std::span<uint8_t, kAudioBlockSize> block) {
  // One read call: a regular file answers in full unless the end comes first,
  // and the end needs no second call to be recognised.
  return file.ReadOnce(block.data(), block.size());
}

AudioProperties AnalyseAudio(FileHandle& file, int64_t audioByteCount) {
  uint8_t block[kAudioBlockSize];
  const int64_t n = ReadAudioBlock(file, block);
  if (n < 0) return {};
  return AnalyseAudioBlock(std::span<const uint8_t>(block, static_cast<size_t>(n)), audioByteCount);
}

}  // namespace tagwell
