// Where the add-in is installed: the library's own path, the folder of the help
// bundle and template (beside the library, or share/tagwell of an installed
// tree); and the host's add-in entry (display name, description).
#pragma once

#include <string>

#include "support/version.h"

namespace tagwell {

// Start-up stage 3: sets modulePath, installFolder and helpFilePath.
void SetModulePaths();
// Start-up stage 5: writes Description and FriendlyName under the host's add-in key.
void WriteHostAddInEntry();

inline constexpr char16_t kAddInDescription[] =
    u"Reads the ID3 tags of mp3 files into a worksheet, writes edited rows back, makes playlists "
    u"and looks up CD album information.";

}  // namespace tagwell
