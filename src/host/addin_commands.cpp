// The add-in's own commands on the command line, each run by CommandId.

#include "core/addin.h"
#include "host/host_commands.h"

namespace tagwell {
namespace {

HostCommand AddInCommand(const char* name, int32_t id, const char* help) {
  HostCommand c;
  c.name = name;
  c.help = help;
  c.commandId = id;
  // The commands' own arguments are read by the commands.
  c.define = [](CLI::App& sub) { sub.allow_extras(); };
  return c;
}

const RegisterHostCommand kRead{AddInCommand("read", kCmdRead, "Read a folder tree of mp3 files into a list workbook")};
const RegisterHostCommand kPlaylist{AddInCommand("playlist", kCmdMakePlaylist, "Make a playlist from the selected rows")};
const RegisterHostCommand kWrite{AddInCommand("write", kCmdWrite, "Write the selected rows back into their files")};
const RegisterHostCommand kWebInfo{
    AddInCommand("webinfo", kCmdWebInfo, "Look up the album of the selected rows on a CDDB server")};
const RegisterHostCommand kOptions{AddInCommand("options", kCmdOptions, "Show or change the options")};
const RegisterHostCommand kPlay{AddInCommand("play", kCmdPlay, "Play the file of the active row")};
const RegisterHostCommand kOpenFolder{
    AddInCommand("open-folder", kCmdOpenFolder, "Open the folder of the active row's file")};
const RegisterHostCommand kGrid{AddInCommand("grid", kCmdGrid, "Toggle grid lines")};
const RegisterHostCommand kNewWindow{AddInCommand("new-window", kCmdNewWindow, "Open a new window on the workbook")};
const RegisterHostCommand kHelp{AddInCommand("help", kCmdHelp, "Show help")};
const RegisterHostCommand kAbout{
    AddInCommand("about", kCmdAbout, "Show version, help, install and settings locations")};

}  // namespace
}  // namespace tagwell
