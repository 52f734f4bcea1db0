// `tagwell read DIR [-o FILE.xlsx]`: the Read command with the folder picker
// answered by DIR, one-run overrides of the Read settings, and the new list
// workbook saved to FILE (never over an existing file unless --force).

#include <cstdio>
#include <filesystem>

#include "core/addin.h"
#include "core/startup_tables.h"
#include "core/settings.h"
#include "host/answering_application.h"
#include "host/codepage_option.h"
#include "host/host_commands.h"
#include "host/workbook_cli.h"
#include "listsheet/read_command.h"
#include "write/crash_recovery.h"
#include "support/format.h"
#include "support/host_values.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {

// Holds the parsed values of `tagwell read`; CLI11 fills the fields through the bindings in
// ReadCommandLine and RunRead reads them, which is why they sit in the file-scope g_read rather
// than being passed along.
struct ReadOptions {
  std::string folder;
  // A relative name by default; RunRead passes it through PathFull before any check or save.
  std::string output = "tagwell list1.xlsx";
  bool noSubfolders = false;
  bool outline = false;
  bool colors = false;
  std::string templatePath;
  bool force = false;
};
ReadOptions g_read;

int RunRead() {
  std::u16string output = FromUtf8(g_read.output);
  if (!PathFull(output)) {
    std::fprintf(stderr, "tagwell: cannot use %s as the output file\n", g_read.output.c_str());
    return kExitUsage;
  }
  // The output file is checked before the folder is read, so an existing file without --force, a
  // folder, or a missing parent folder ends the run with kExitUsage and nothing is read.
  if (const int checked = CheckOutputFile(output, g_read.force); checked != kExitOk) return checked;
  // One-run overrides: the table is changed without marking it for saving.
  SettingsTable& settings = CurrentSettings();
  // The flags can only switch these settings on for this run; leaving a flag out keeps whatever
  // the saved settings hold.
  if (g_read.outline) settings[READ_Outline] = true;
  if (g_read.colors) settings[READ_UseColorsToFormat] = true;
  if (!g_read.templatePath.empty()) {
    std::u16string path = FromUtf8(g_read.templatePath);
    // The result of PathFull is not checked here, so the template path is stored as PathFull left
    // it.
    PathFull(path);
    settings[READ_CustomTemplate] = path;
  }

  std::u16string folder = FromNativePath(g_read.folder);
  PathFull(folder);
  // Only kind 2 (a folder) goes on; kind 1 is reported as missing and every other kind as not a
  // folder.
  if (const int32_t kind = PathClassify(folder); kind != 2) {
    std::fprintf(stderr, "tagwell: %s %s\n", ToUtf8(folder).c_str(), kind == 1 ? "does not exist" : "is not a folder");
    return kExitUsage;
  }
  // The Read command's folder picker takes this answer, so it must be set before RunCommand.
  Spreadsheet().folderAnswer = folder;
  if (g_read.noSubfolders) SetShiftForRun(true);
  // Each folder the Read visits is first passed to RecoverInterruptedWrites, with the startup
  // tables' messages.
  SetFolderPreparation([](const std::string& f) { RecoverInterruptedWrites(Tables().messages, f); });
  CommandReport report;
  RunCommand(kCmdRead, &report);
  // Files left out and names that are not UTF-8, one line each.
  for (const WalkNote& note : report.read.notes) {
    std::fprintf(stderr, "tagwell: %s: %s\n", ToUtf8(note.path).c_str(), ToUtf8(note.text).c_str());
  }

  // When the command left no active workbook, nothing is saved and the exit status comes only from
  // LastCommandFailed.
  Workbook* book = Spreadsheet().ActiveWorkbook();
  if (book != nullptr) {
    const HostResult saved = book->SaveAs(output, host::kFileFormatWorkbook);
    if (!saved.ok()) {
      std::fprintf(stderr, "tagwell: could not save %s: %s\n", ToUtf8(output).c_str(),
                   ToUtf8(saved.message).c_str());
      return kExitCommandFailed;
    }
    const ReadTally& read = report.read;
    // A cancelled Read still saved the rows it reached, so read.listed can be less than
    // read.found.
    if (read.cancelled) {
      // The rows of the files done are kept: say that the list is not whole.
      std::fprintf(stderr, "tagwell: list saved to %s with %s of %s files: the Read was cancelled\n",
                   ToUtf8(output).c_str(), ToUtf8(FormatThousands(read.listed)).c_str(),
                   ToUtf8(FormatThousands(read.found)).c_str());
    } else {
      std::fprintf(stderr, "tagwell: %s mp3 %s listed in %s\n", ToUtf8(FormatThousands(read.listed)).c_str(),
                   read.listed == 1 ? "file" : "files", ToUtf8(output).c_str());
    }
  }
  // A saved list does not hide a failure the command itself recorded.
  return LastCommandFailed() ? kExitCommandFailed : kExitOk;
}

HostCommand ReadCommandLine() {
  HostCommand c;
  c.name = "read";
  c.help = "Read a folder tree of mp3 files into a list workbook";
  c.define = [](CLI::App& sub) {
    sub.add_option("folder", g_read.folder, "Folder to read")->required();
    sub.add_option("-o,--output", g_read.output, "Workbook to write (default: \"tagwell list1.xlsx\")");
    sub.add_flag("--no-subfolders", g_read.noSubfolders, "Read the folder only, not its subfolders (as SHIFT)");
    sub.add_flag("--outline", g_read.outline, "Add folder subtotals and an outline (this run only)");
    sub.add_flag("--colors", g_read.colors, "Colour the list by content (this run only)");
    sub.add_option("--template", g_read.templatePath, "Workbook template for the list sheet (this run only)");
    sub.add_flag("--force", g_read.force, "Replace the output file when it exists");
    DefineCodePageOption(sub);
  };
  c.run = RunRead;
  return c;
}

// Registered during static initialisation, so the subcommand exists before the command line is
// parsed.
const RegisterHostCommand kRead{ReadCommandLine()};

}  // namespace
}  // namespace tagwell
