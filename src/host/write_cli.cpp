// `tagwell write WORKBOOK`: the Write command on the selected rows of a saved
// list workbook (the saved selection, or --rows / --all), which is saved back
// with each row's result; --files-only only renames, moves and copies.

#include "core/addin.h"
#include "core/settings.h"
#include "host/answering_application.h"
#include "host/codepage_option.h"
#include "host/host_commands.h"
#include "host/workbook_cli.h"

namespace tagwell {
namespace {

WorkbookCommandOptions g_write;
bool g_filesOnly = false;
bool g_dropOthers = false;

HostCommand WriteCommandLine() {
  HostCommand c;
  c.name = "write";
  c.help = "Write the selected rows of a list workbook back into their files";
  c.define = [](CLI::App& sub) {
    DefineWorkbookOptions(sub, g_write);
    DefineForceOption(sub, g_write);
    DefineCodePageOption(sub);
    sub.add_flag("--files-only", g_filesOnly, "Only rename, move and copy files; leave the tags alone");
    sub.add_flag("--drop-other-frames", g_dropOthers,
                 "Build each written ID3v2 tag from the row alone, dropping the frames the list does not show; "
                 "needed to change a tag's version in its v2 cell (this run only)");
  };
  c.run = [] {
    if (g_filesOnly) SetShiftForRun(true);
    // A one-run override: the settings table changes without being marked for saving.
    if (g_dropOthers) CurrentSettings()[WRITE_KeepExistingOtherFrames] = false;
    return RunCommandOnWorkbook(g_write, kCmdWrite);
  };
  return c;
}

const RegisterHostCommand kWrite{WriteCommandLine()};

}  // namespace
}  // namespace tagwell
