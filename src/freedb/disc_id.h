// The CDDB disc identifier of a CD derived from the track durations of the
// selected list rows (one row per track, in CD order) and the track offsets a
// CDDB query sends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/host_values.h"

namespace tagwell {

class HostApplication;

// Entry 0 is 2 (the lead-in); entry i the start of track i + 1, in whole
// seconds; entry n the lead-out.
using TrackStarts = std::vector<int32_t>;

struct SelectionTracks {
  int32_t n = -1;            // track count; -1 when the rows do not qualify
  TrackStarts starts;        // n + 1 entries when n > 0
  std::u16string offsetText; // "n+150+<frames of tracks 2..n>+<total seconds>"
};

// Most tracks a CD holds, and the longest playing time in seconds (99 minutes).
inline constexpr int32_t kMaxDiscTracks = 255;
inline constexpr int32_t kMaxDiscSeconds = 5940;

// The tracks of durations given as day fractions (the list's duration cells).
// A list of one, a value that is not a number, under 5 seconds or over 99
// minutes, or more than kMaxDiscTracks values gives n = -1.
SelectionTracks TrackStartsFromDurations(std::span<const HostValue> durations);

// The tracks of the active sheet's selection in `workbooks`: the first block's
// rows, the durations read from the column named kzr_FileDuration. n = -1
// without a spreadsheet host (nullptr), the name or a qualifying block.
SelectionTracks TrackStartsFromSelection(HostApplication* workbooks);

// The 8 lower-case hexadecimal digits of the disc ID; "" when n is outside
// 1..255 or the playing time outside 1..5940 seconds.
std::u16string DiscId(int32_t n, const TrackStarts& starts);

}  // namespace tagwell
