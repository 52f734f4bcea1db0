// Builds MPEG audio frames byte by byte for tests: a 4-byte header from its
// fields, frames of the length the header implies, an optional Xing header at
// the offset of the frame's side information, and whole streams of frames.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tagwell::test {

using MpegBytes = std::vector<uint8_t>;

// Header fields as they stand in the bits (ISO/IEC 11172-3 2.4.1.3).
struct MpegHeader {
  int versionId = 3;      // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
  int layer = 1;          // 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
  int bitRateIndex = 9;   // 128 kbit/s for MPEG 1 Layer III
  int rateIndex = 0;      // 44100 Hz for MPEG 1
  int channelMode = 1;    // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 2;  // mid/side stereo
  bool padding = false;
};

inline MpegBytes MpegHeaderBytes(const MpegHeader& h) {
  return {0xFF,
          uint8_t(0xE0 | (h.versionId << 3) | (h.layer << 1) | 1),  // protection bit set: no CRC
          uint8_t((h.bitRateIndex << 4) | (h.rateIndex << 2) | (h.padding ? 2 : 0)),
          uint8_t((h.channelMode << 6) | (h.modeExtension << 4))};
}

// Frame length in bytes of a well-formed header; 4 (the header alone) when the
// header has no length (free format, reserved values).
inline size_t MpegFrameLength(const MpegHeader& h) {
  static constexpr int kRates[4][4] = {{11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0},
                                       {44100, 48000, 32000, 0}};
  static constexpr int kBitRates[2][4][16] = {
      // MPEG 2 / 2.5 by layer code 0..3
      {{0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
      // MPEG 1
      {{0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}}};
  const int rate = kRates[h.versionId & 3][h.rateIndex & 3];
  const int kbps = h.versionId == 1 ? 0 : kBitRates[h.versionId == 3 ? 1 : 0][h.layer & 3][h.bitRateIndex & 15];
  if (rate == 0 || kbps == 0 || h.layer == 0) return 4;
  const int pad = h.padding ? 1 : 0;
  if (h.layer == 3) return static_cast<size_t>((12 * kbps * 1000 / rate + pad) * 4);
  const int coefficient = (h.layer == 1 && h.versionId != 3) ? 72 : 144;
  return static_cast<size_t>(coefficient * kbps * 1000 / rate + pad);
}

// Offset of a Xing header from the frame start: behind the side information.
inline size_t XingOffset(const MpegHeader& h) {
  const bool mpeg1 = h.versionId == 3;
  if (h.channelMode == 3) return mpeg1 ? 21 : 13;
  return mpeg1 ? 36 : 21;
}

struct XingFields {
  uint32_t flags = 3;  // bit 0: frame count present, bit 1: byte count present
  uint32_t frames = 0;
  uint32_t bytes = 0;
  std::string_view tag = "Xing";
};

// One frame: the header, an optional Xing header, zero bytes to the frame's length.
inline MpegBytes MpegFrame(const MpegHeader& h, const XingFields* xing = nullptr) {
  MpegBytes frame = MpegHeaderBytes(h);
  size_t length = MpegFrameLength(h);
  if (xing != nullptr) {
    const size_t at = XingOffset(h);
    if (length < at + 16) length = at + 16;
    frame.resize(length, 0);
    for (size_t k = 0; k < 4 && k < xing->tag.size(); ++k) frame[at + k] = uint8_t(xing->tag[k]);
    const uint32_t words[3] = {xing->flags, xing->frames, xing->bytes};
    for (int w = 0; w < 3; ++w)
      for (int b = 0; b < 4; ++b) frame[at + 4 + 4 * w + b] = uint8_t(words[w] >> (24 - 8 * b));
  }
  frame.resize(length, 0);
  return frame;
}

// `count` frames of the same header in a row.
inline MpegBytes MpegStream(const MpegHeader& h, size_t count) {
  MpegBytes out;
  const MpegBytes frame = MpegFrame(h);
  for (size_t k = 0; k < count; ++k) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

}  // namespace tagwell::test
