// The contexts the dispatcher hands the commands, made from the add-in's state:
// a snapshot of the settings and host facts with the process's services, and
// the start-up tables the list commands work with.
#pragma once

#include "freedb/web_info_context.h"
#include "listsheet/list_context.h"
#include "playlist/playlist_context.h"
#include "support/command_context.h"
#include "support/command_services.h"

namespace tagwell {

// The spreadsheet's workbook model when the add-in runs in a spreadsheet host;
// nullptr otherwise.
HostApplication* HostWorkbooks();

// The context of a command starting now.
CommandContext MakeCommandContext();
// The list commands' context around `command`, with the add-in's start-up tables.
ListContext MakeListContext(CommandContext& command);
// Make Playlist's context around `command`.
PlaylistContext MakePlaylistContext(CommandContext& command);
// Web Info's context around `command`.
WebInfoContext MakeWebInfoContext(CommandContext& command);

// The desktop opener and help of the add-in.
DesktopOpener& Desktop();
HelpViewer& Help();

}  // namespace tagwell
