// What Make Playlist works with: the command's context, the names of the
// playlist formats, the folder of the last playlist (kept while the add-in is
// loaded) and the desktop that opens that folder afterwards.
#pragma once

#include <string>

#include "playlist/playlist_formats.h"
#include "support/command_context.h"
#include "support/command_services.h"

namespace tagwell {

struct PlaylistContext {
  CommandContext& command;
  const PlaylistFormatNames& formatNames;
  std::u16string& lastFolder;  // with trailing "/"; "" before the first playlist
  DesktopOpener& desktop;
};

}  // namespace tagwell
