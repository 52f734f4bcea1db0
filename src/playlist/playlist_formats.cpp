// Display names of the playlist formats, filled at start-up.

#include "playlist/playlist_formats.h"

namespace tagwell {

PlaylistFormatNames MakePlaylistFormatNames() {
  return {u"WinAmp playlist (ANSI)", u"WinAmp playlist (ANSI, short file names)",
          u"WinAmp playlist (Unicode)", u"Windows Media playlist (Unicode)"};
}

}  // namespace tagwell
