// MPEG audio analysis: the first frame header behind the ID3v2 tag and an
// optional Xing header give bit rate, sampling rate, channel mode and play time.
// A pure function over the bytes read, plus the wrapper that does the one read.
#pragma once

#include <cstdint>
#include <span>

#include "support/files.h"

namespace tagwell {

// The audio properties of one file (fields of the per-file record).
struct AudioProperties {
  double duration = 0;          // play time in days (seconds / 86400)
  int16_t bitRate = 0;          // kbit/s; 0 = no audio properties known
  uint8_t sampleRateCode = 3;   // 4 x version ID + sampling-rate index
  uint8_t modeCode = 0;         // ChannelModeNames index 0..13 (7..13: with a Xing header)

  bool operator==(const AudioProperties&) const = default;
};

// At most this many bytes are examined, read in one call.
inline constexpr size_t kAudioBlockSize = 2048;

// The bit rate in kbit/s of a header's version ID (0 MPEG 2.5, 1 reserved,
// 2 MPEG 2, 3 MPEG 1), layer (3 = I, 2 = II, 1 = III, 0 reserved) and bit-rate
// index; 0 for free format (index 0), index 15 and the reserved codes.
int32_t MpegBitRate(int versionId, int layer, int bitRateIndex);

// Samples per frame of a version ID and layer (ISO/IEC 11172-3, 13818-3);
// 0 for the reserved layer.
int32_t MpegSamplesPerFrame(int versionId, int layer);

// Analyses the bytes read from the position behind the ID3v2 tag. `audioByteCount`
// is the number of bytes from that position to the end of the file.
AudioProperties AnalyseAudioBlock(std::span<const uint8_t> block, int64_t audioByteCount);

// Reads up to kAudioBlockSize bytes at the file's current position in one read
// call: the count read, or -1 for an invalid handle or a failed read.
int64_t ReadAudioBlock(FileHandle& file, std::span<uint8_t, kAudioBlockSize> block);

// Reads the block as ReadAudioBlock does and analyses it. An invalid handle or a failed read gives the initial
// values (no audio properties).
AudioProperties AnalyseAudio(FileHandle& file, int64_t audioByteCount);

}  // namespace tagwell
