// The four playlist formats in the order of the save dialog's file-type list;
// the index is the value of the PLAYLIST_DefaultFormat setting.
#pragma once

#include <array>
#include <string>

namespace tagwell {

enum PlaylistFormat : int32_t {
  kPlaylistM3uAnsi = 0,
  kPlaylistM3uAnsiShort = 1,
  kPlaylistM3u8 = 2,
  kPlaylistWpl = 3,
};

using PlaylistFormatNames = std::array<std::u16string, 4>;
PlaylistFormatNames MakePlaylistFormatNames();

}  // namespace tagwell
