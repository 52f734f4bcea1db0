// Command-line front of the commands that work on the rows of a saved list
// workbook (Write, Make Playlist, Web Info, the viewer commands): the workbook to
// open, which sheet and rows are the selection, and saving what the command changed.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "core/addin.h"

namespace tagwell {

struct WorkbookCommandOptions {
  std::string workbook;  // the .xlsx file
  std::string sheet;     // --sheet NAME: the active sheet (else the one saved as active)
  std::string rows;      // --rows 4:20,31: whole rows as the selection (else the saved selection)
  bool all = false;      // --all: every used row of the sheet
  bool force = false;    // --force: save even while a spreadsheet program has the workbook open
};

// Adds WORKBOOK, --sheet, --rows and --all to a subcommand.
void DefineWorkbookOptions(CLI::App& sub, WorkbookCommandOptions& options);
// Adds --force (write into a workbook that a spreadsheet program holds open) to
// a subcommand that saves its workbook.
void DefineForceOption(CLI::App& sub, WorkbookCommandOptions& options);

// The lock file by which a spreadsheet program says it has `workbook` open:
// LibreOffice's ".~lock.NAME#" or Excel's "~$NAME" beside it. When there is one,
// prints which program holds the workbook and how to go on, and gives
// kExitCommandFailed; kExitOk when there is none.
int RefuseWorkbookOpenElsewhere(const std::u16string& workbook);

// Checks a workbook given on the command line before it is opened: it exists,
// is a file, and is not an OpenDocument spreadsheet. kExitOk, or kExitUsage
// after printing why not (and, for an OpenDocument file, how to convert it).
int CheckWorkbookArgument(const std::u16string& path);

// Parses a --rows text ("4:20,31", rows counted from 1) into (first, last) pairs;
// false when it is not of that form.
bool ParseRowList(const std::string& text, std::vector<std::pair<int32_t, int32_t>>& rows);

// Checks a file the command is to create: not a folder, not an existing file
// unless `replace` (--force), in a folder that exists. kExitOk, or kExitUsage
// after printing why not.
int CheckOutputFile(const std::u16string& path, bool replace);

// Opens the workbook and makes the chosen sheet and rows the selection; kExitOk,
// or an exit status after printing why not.
int OpenWorkbookForCommand(const WorkbookCommandOptions& options);

// The line that says which rows a command takes and from where (the saved
// selection, --rows, --all), with the rows it skips as hidden and those that
// name no mp3 file; "" when the workbook has no usable active sheet.
std::string SelectionLine(const WorkbookCommandOptions& options, int32_t commandId);

// What a Write did, as one line: "8 files written, 2 unchanged, 1 failed", ...
std::string WriteResultLine(const WriteTally& tally);

// Saves the active workbook over its file when the command changed it.
int SaveWorkbookIfChanged();

// The whole run of an add-in command on a workbook: open, say which rows it
// takes, RunCommand, say what a Write did, save. Commands that save their
// workbook (Write, Grid, New Window) refuse first, with nothing done, when a
// spreadsheet program holds it open and --force is not given. `report` (when
// given) receives what the command reported.
int RunCommandOnWorkbook(const WorkbookCommandOptions& options, int32_t commandId, CommandReport* report = nullptr);

}  // namespace tagwell
