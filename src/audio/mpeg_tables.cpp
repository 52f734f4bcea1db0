// MPEG sampling rates (version ID 0 = MPEG 2.5, 1 reserved, 2 = MPEG 2,
// 3 = MPEG 1; rate index 3 reserved) and channel-mode names; codes 7..13 are
// the modes 0..6 of a file with a Xing header.

#include "audio/mpeg_tables.h"

namespace tagwell {

SampleRateTable MakeSampleRateTable() {
  return {11025, 12000, 8000, 0,   // MPEG 2.5
          0,     0,     0,    0,   // reserved version
          22050, 24000, 16000, 0,  // MPEG 2
          44100, 48000, 32000, 0}; // MPEG 1
}

ChannelModeNames MakeChannelModeNames() {
  static const char16_t* const kLong[7] = {
      u"single channel",
      u"stereo",
      u"joint stereo, mode extension 0",
      u"joint stereo, mode extension 1 (intensity stereo)",
      u"joint stereo, mode extension 3 (intensity and mid/side stereo)",
      u"joint stereo, mode extension 2 (mid/side stereo)",
      u"dual channel",
  };
  static const char16_t* const kShort[7] = {u"m", u"s", u"sj", u"sji", u"sjim", u"sjm", u"sd"};
  ChannelModeNames names;
  for (int i = 0; i < 7; ++i) {
    names[i] = {kLong[i], kShort[i]};
    names[i + 7] = {std::u16string(u"vbr ") + kLong[i], std::u16string(u"vbr ") + kShort[i]};
  }
  return names;
}

}  // namespace tagwell
