// The M3U writer: playlist formats 0 and 1 (8-bit code page, the second with
// short paths where the platform has them) and 2 (UTF-8 with byte-order mark),
// in the extended form with #EXTINF lines when the list has durations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/make_playlist.h"
#include "playlist/playlist_formats.h"
#include "support/command_context.h"

namespace tagwell {

// Writes the playlist file `playlistPath`. Paths are relative to the playlist's
// folder unless SHIFT was held (the command's shiftPressed). A path line is the
// file name's own bytes in every format; the #EXTINF titles of formats 0 and 1
// are in the command's 8-bit code page, where a title that loses characters to
// the code page's default character is named in `replacedTitles` ("title: path").
// kOk, or kSystemError with the reason when the file could not be written.
PlaylistWrite WriteM3u(const CommandContext& command, const std::vector<std::u16string>& paths, const std::vector<int32_t>& durations,
                    const std::vector<std::u16string>& titles, std::u16string_view playlistPath,
                    PlaylistFormat format, std::vector<std::u16string>* replacedTitles = nullptr);

}  // namespace tagwell
