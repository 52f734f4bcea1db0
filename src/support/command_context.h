// What the dispatcher hands every command: a snapshot of the settings, the code
// page in force, the host the add-in runs in, and the services the command
// shows messages, progress and per-file problems through.
#pragma once

#include <cstdint>
#include <string>

#include "support/settings_table.h"

namespace tagwell {

class HostApplication;
class MessageBoxes;
class MessageTable;
class ProblemReports;
class ProgressDisplay;

enum HostKind : int32_t {
  kHostNone = 0,
  kHostAccess = 1,
  kHostSpreadsheet = 2,
};

struct CommandContext {
  SettingsTable settings;            // as they were when the command started
  uint32_t codePage = 0;             // 0 ANSI, 1 OEM, 2 Mac, else a code page number
  std::u16string codePageName;
  uint8_t codePageMaxCharSize = 1;

  int32_t hostKind = kHostNone;
  int16_t hostVersion = 0;
  // The spreadsheet's workbook model; nullptr in other hosts.
  HostApplication* workbooks = nullptr;

  // SHIFT was held when the command was started.
  bool shiftPressed = false;
  // The selection names its rows on purpose (every row, or rows by number,
  // from the command line): rows folded away by a collapsed outline are taken.
  bool rowsNamed = false;

  const MessageTable* messages = nullptr;   // the status texts
  MessageBoxes* dialogs = nullptr;
  ProgressDisplay* progress = nullptr;
  ProblemReports* problems = nullptr;
};

}  // namespace tagwell
