// Builds the commands' contexts from the add-in's state: the settings and host
// facts as they are when a command starts, and the add-in's own services.

#include "core/command_contexts.h"

#include "core/addin_state.h"
#include "core/help.h"
#include "core/host.h"
#include "core/progress.h"
#include "core/shell.h"
#include "support/dialogs.h"
#include "support/problems.h"

namespace tagwell {
namespace {

// Opens a path by handing it to ShellRun; Desktop() hands out a single function-local instance, so
// every playlist context shares one opener.
class ShellDesktop final : public DesktopOpener {
 public:
  void Open(std::u16string_view path) override { ShellRun(path); }
};

class AddInHelp final : public HelpViewer {
 public:
  void ShowTopic(int32_t topic) override { ShowHelpTopic(topic); }
};

}  // namespace

DesktopOpener& Desktop() {
  static ShellDesktop desktop;
  return desktop;
}

HelpViewer& Help() {
  static AddInHelp help;
  return help;
}

// Also nullptr in a spreadsheet host whose excelApp has not been set yet.
HostApplication* HostWorkbooks() {
  const AddInState& s = State();
  return s.hostKind == kHostSpreadsheet && s.excelApp != nullptr ? s.excelApp->Workbooks() : nullptr;
}

// The three code page fields are whatever RefreshCodePage last left in the state, so that check
// belongs before this call.
CommandContext MakeCommandContext() {
  AddInState& s = State();
  CommandContext context;
  context.settings = s.settings;
  context.codePage = s.codePage;
  context.codePageName = s.codePageName;
  context.codePageMaxCharSize = s.codePageMaxCharSize;
  context.hostKind = s.hostKind;
  context.hostVersion = s.hostVersion;
  context.workbooks = HostWorkbooks();
  context.shiftPressed = s.shiftPressed;
  context.rowsNamed = s.rowsNamed;
  // These members point into State(); ResetState replaces the whole record, so a context made
  // before a reset must not be used after it.
  context.messages = &s.tables.messages;
  context.dialogs = &Messages();
  context.progress = &TerminalProgress();
  context.problems = &Problems();
  return context;
}

ListContext MakeListContext(CommandContext& command) {
  AddInState& s = State();
  // The two trailing members start at zero and empty.
  return ListContext{command,       s.tables.columnNames,      s.tables.genres, s.tables.channelModes,
                     s.tables.sampleRates, s.tables.tagVersionLabels, s.tagBuffer, 0, {}};
}

PlaylistContext MakePlaylistContext(CommandContext& command) {
  AddInState& s = State();
  return PlaylistContext{command, s.tables.playlistFormats, s.lastPlaylistFolder, Desktop()};
}

WebInfoContext MakeWebInfoContext(CommandContext& command) {
  // Unlike OfferedCodePages, this reads the choices table without arming it first, so it relies on
  // start-up stage 13 having run.
  return WebInfoContext{command, Tables().codePageChoices.Get(), Help()};
}

}  // namespace tagwell
