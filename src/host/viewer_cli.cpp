// `tagwell play|open-folder|grid|new-window WORKBOOK [--sheet S] [--rows R]`:
// the viewer commands on a saved list workbook. The active cell is the one saved
// in the file, or the first cell of the first row --rows selects.

#include <cstdio>

#include "core/addin.h"
#include "host/answering_application.h"
#include "host/host_commands.h"
#include "host/workbook_cli.h"

namespace tagwell {
namespace {

WorkbookCommandOptions g_viewer;
bool g_workbookFolder = false;

HostCommand ViewerCommand(const char* name, int32_t id, const char* help, const char* failure) {
  HostCommand c;
  c.name = name;
  c.help = help;
  c.define = [id](CLI::App& sub) {
    DefineWorkbookOptions(sub, g_viewer);
    // Grid and New Window save the workbook; Play and Open Folder change nothing.
    if (id == kCmdGrid || id == kCmdNewWindow) DefineForceOption(sub, g_viewer);
    if (id == kCmdOpenFolder) {
      sub.add_flag("--workbook-folder", g_workbookFolder, "Open the workbook's own folder (as SHIFT)");
    }
  };
  c.run = [id, failure] {
    if (g_workbookFolder) SetShiftForRun(true);
    // Play and Open Folder change nothing, so their workbook is not rewritten.
    const int status = RunCommandOnWorkbook(g_viewer, id);
    // The commands themselves stay silent; the terminal says why nothing happened.
    if (status == kExitCommandFailed && LastCommandFailed()) std::fprintf(stderr, "tagwell: %s\n", failure);
    return status;
  };
  return c;
}

const RegisterHostCommand kPlay{ViewerCommand(
    "play", kCmdPlay, "Play the mp3 file of the active row",
    "nothing played: the active row's kzr_FileNameFull cell names no existing .mp3 file")};
const RegisterHostCommand kOpenFolder{ViewerCommand(
    "open-folder", kCmdOpenFolder, "Open the folder of the active row's file (or of the workbook)",
    "no folder opened: the active row names no existing folder")};
const RegisterHostCommand kGrid{ViewerCommand(
    "grid", kCmdGrid, "Toggle grid lines (one cell selected) or the borders of the selected cells",
    "grid lines unchanged: the active sheet is not a worksheet or the host refused the change")};
const RegisterHostCommand kNewWindow{ViewerCommand("new-window", kCmdNewWindow,
                                                   "Open a second window on the workbook, as the first shows it",
                                                   "no new window opened: the host refused a window change")};

}  // namespace
}  // namespace tagwell
