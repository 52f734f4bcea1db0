// Sampling rates by SampleRateCode (4 x version ID + rate index) and the
// channel-mode names shown in the list, filled at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tagwell {

struct ChannelModeName {
  std::u16string longName;
  std::u16string shortName;  // the text of the mode column
};

using SampleRateTable = std::array<int32_t, 16>;
using ChannelModeNames = std::array<ChannelModeName, 14>;

SampleRateTable MakeSampleRateTable();
ChannelModeNames MakeChannelModeNames();

}  // namespace tagwell
