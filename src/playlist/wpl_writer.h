// The WPL writer: playlist format 3, a small SMIL document in UTF-8 with a head
// (generator, item count, total duration, title, author) and one media element
// per track. Texts are escaped for XML so that any path makes a valid document.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/make_playlist.h"
#include "support/command_context.h"

namespace tagwell {

// Writes the playlist file `playlistPath`. Paths are relative to the playlist's
// folder unless SHIFT was held (the command's shiftPressed); the author is the
// host's user. kOk, or kSystemError with the reason when the file could not be
// written. The paths must be text: MakePlaylist leaves out a name that is not UTF-8.
PlaylistWrite WriteWpl(const CommandContext& command, const std::vector<std::u16string>& paths, int32_t totalDuration,
                    std::u16string_view playlistPath);

// The date of the author line, "January 5, 2026 7:04:09": the month in English,
// or in the user's language when `english` is false.
std::u16string WplDateText(const std::tm& time, bool english);

// Replaces the clock that dates the author line (tests); nullptr restores local time.
using WplClock = std::tm (*)();
void SetWplClock(WplClock clock);

}  // namespace tagwell
