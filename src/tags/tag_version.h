// One version code for both tag kinds (ID3v1 and ID3v2), and the labels the
// list shows for them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tagwell {

enum TagVersion : int32_t {
  kTagUnknown = 0,  // not read, or "ID3" with an unknown version
  kTagNone = 1,     // no tag of this kind in the file
  kTagV1_0 = 2,
  kTagV1_1 = 3,
  kTagV2_2 = 4,     // detected, never read
  kTagV2_3 = 5,
  kTagV2_4 = 6,
};

// Labels by TagVersion (8 entries, 0..7; empty where the version has no label).
using TagVersionLabels = std::array<std::u16string, 8>;
TagVersionLabels MakeTagVersionLabels();

}  // namespace tagwell
