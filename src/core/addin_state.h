// AddInState: the one process-wide state record. The start-up stages fill its
// tables in order; every command reads the host objects, the settings and the
// tables from it. It lives from connection to disconnection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/startup_tables.h"
#include "support/command_context.h"
#include "tags/tag_buffer.h"

namespace tagwell {

class AddInInstance;
class OfficeApplication;
class CommandBarControl;
class DeferredExchanges;

struct AddInState {
  // Filled by the start-up stages, read-only after them.
  StartupTables tables;

  SettingsTable settings;                 // stage 4
  uint8_t codePageMaxCharSize = 1;
  bool shiftPressed = false;
  bool settingsSaved = false;
  // The selection names its rows on purpose (every row, or rows by number,
  // from the command line): rows folded away by a collapsed outline are taken.
  bool rowsNamed = false;

  int32_t hostKind = kHostNone;
  int32_t hostWindow = 0;
  int16_t hostVersion = 0;
  uint32_t codePage = 0;  // 0 ANSI, 1 OEM, 2 Mac, else a code page number
  int32_t initStage = 0;

  OfficeApplication* accessApp = nullptr;
  AddInInstance* addInInstance = nullptr;
  CommandBarControl* probeControl = nullptr;
  OfficeApplication* excelApp = nullptr;

  std::u16string modulePath;
  std::u16string installFolder;  // with trailing "/"; "" when unknown
  std::u16string progId;
  std::u16string helpFilePath;
  std::u16string codePageName;
  std::u16string lastPlaylistFolder;  // with trailing "/"; "" before the first playlist
  TagBuffer tagBuffer;              // shared by the tag reader, audio analysis and writers
};

AddInState& State();
// Back to the empty state of a fresh load (tests, and a second connection).
void ResetState();

// The code page that last passed the printable-ASCII test (0 at load).
uint32_t& VerifiedCodePage();

}  // namespace tagwell
