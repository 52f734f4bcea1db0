// The add-in object: connection and host recognition, the start-up stages in
// their fixed order, disconnection, the configuration-error report and the
// command dispatcher with its shared preconditions.

#include "core/addin.h"

#include "core/about.h"
#include "core/addin_state.h"
#include "core/code_page.h"
#include "core/command_bars.h"
#include "core/command_contexts.h"
#include "core/help.h"
#include "core/help_topics.h"
#include "listsheet/read_command.h"
#include "playlist/make_playlist.h"
#include "write/write_command.h"
#include "support/dialogs.h"
#include "core/module_paths.h"
#include "core/options_dialog.h"
#include "core/ribbon.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/viewer_commands.h"
#include "support/packed_resource.h"
#include "support/text.h"
#include "support/workbook.h"
#include "tags/worksheet_functions.h"

namespace tagwell {
namespace {

bool IsStarted(std::span<const int32_t> custom) { return !custom.empty() && custom[0] == 1; }

// The host's application object as the add-in instance gives it; the stages run
// before StartAddIn binds it to accessApp or excelApp.
OfficeApplication* InstanceApplication() {
  AddInInstance* instance = State().addInInstance;
  return instance ? instance->Application() : nullptr;
}

void RunStage6() {
  AddInState& s = State();
  OfficeApplication* app = InstanceApplication();
  if (s.hostKind == kHostAccess && app) {
    if (s.hostVersion == 0) s.hostVersion = LeadingVersion(app->SysCmd(7));
    s.hostWindow = app->MainWindow();
  } else if (s.hostKind == kHostSpreadsheet && app) {
    if (s.hostVersion == 0) s.hostVersion = LeadingVersion(app->Version());
    if (s.hostVersion < 10) {
      std::u16string className;
      const int32_t front = System().ForegroundWindow(&className);
      s.hostWindow = EqualsNoCase(className, u"XLMAIN") ? front : 0;
    } else {
      s.hostWindow = app->MainWindow();
    }
  } else {
    s.hostVersion = 0;
    s.hostWindow = 0;
  }
}

void RunStage7() {
  AddInState& s = State();
  OfficeApplication* app = InstanceApplication();
  s.probeControl = (s.hostKind == kHostSpreadsheet && app) ? app->FindControl(kProbeControlId) : nullptr;
}

// Runs the command of a CommandId once the shared checks have passed.
void DispatchCommand(int32_t id, CommandReport& report) {
  switch (id) {
    case kCmdAbout:
      ShowAbout();
      break;
    case kCmdRead:
      report.read = RunRead();
      // Files that could not be read make the run a failure for its caller too.
      if (report.read.result != status::kOk || report.read.failures > 0) SetLastCommandFailed(true);
      break;
    case kCmdHelp:
      ShowHelpTopic(kHelpTopicIntroduction);
      break;
    case kCmdWrite:
      report.write = RunWrite();
      // Files that could not be written make the run a failure for its caller.
      if ((report.write.result != status::kOk && report.write.result != status::kWarning) || report.write.failed > 0) SetLastCommandFailed(true);
      break;
    case kCmdOptions:
      ShowOptionsDialog();
      break;
    case kCmdPlay:
    case kCmdOpenFolder:
      // Nothing to open is no message (the user sees nothing happen), but the
      // caller learns that the command did no work.
      if (!PlayOrOpenFolder(id == kCmdPlay ? kViewerPlay : kViewerOpenFolder)) SetLastCommandFailed(true);
      break;
    case kCmdGrid:
      if (!SwitchGridLines()) SetLastCommandFailed(true);
      break;
    case kCmdNewWindow:
      if (!OpenNewWindow()) SetLastCommandFailed(true);
      break;
    case kCmdMakePlaylist:
      report.playlist = RunMakePlaylist();
      // No playlist (nothing selected, cancelled, nothing it can hold, a file
      // that could not be made) is a failure for the caller.
      if (!report.playlist.written) SetLastCommandFailed(true);
      break;
    case kCmdWebInfo:
      report.webInfo = RunWebInfo();
      if (!report.webInfo.done) SetLastCommandFailed(true);
      break;
    default:
      // 2 and unknown ids are never assigned to a command.
      ShowNotImplemented();
      break;
  }
}

}  // namespace

// Also reads the CommandId behind "kzrTAG" in a ribbon tag.
int16_t LeadingVersion(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  int32_t v = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 10000) v = v * 10 + (text[i++] - u'0');
  return static_cast<int16_t>(v);
}

void AddIn::OnAddInsUpdate(std::span<const int32_t>) {}
void AddIn::OnBeginShutdown(std::span<const int32_t>) {}

void AddIn::OnConnection(OfficeApplication*, int32_t connectMode, AddInInstance* addInInst,
                         std::span<const int32_t> custom) {
  AddInState& s = State();
  startedByUser_ = IsStarted(custom);
  // Connected later through the host's add-in dialog, or on the old consumer
  // platform: stay inert until the host is restarted.
  if (!startedByUser_ || System().IsLegacyPlatform() || connectMode != 1) return;
  s.hostKind = kHostNone;
  s.addInInstance = addInInst;
  if (!addInInst) return;
  const uint32_t creator = addInInst->CreatorCode();
  if (creator == kCreatorAccess) {
    s.hostKind = kHostAccess;
    OfficeApplication* app = addInInst->Application();
    s.hostVersion = app ? LeadingVersion(app->SysCmd(7)) : 0;
  } else if (creator == kCreatorSpreadsheet) {
    s.hostKind = kHostSpreadsheet;
    hostEvents_ = addInInst->Application();
    s.hostVersion = hostEvents_ ? LeadingVersion(hostEvents_->Version()) : 0;
  }
  if (s.hostKind != kHostNone) s.progId = addInInst->ProgId();
}

bool AddIn::OnStartupComplete(std::span<const int32_t>) {
  AddInState& s = State();
  if (!startedByUser_ || s.hostKind == kHostNone) return true;
  StartAddIn();
  // A double-click on a cell plays the row's file.
  if (s.excelApp != nullptr) {
    if (HostApplication* workbooks = s.excelApp->Workbooks()) {
      workbooks->SetSheetDoubleClickHandler([this](Worksheet&, Range&) { SheetBeforeDoubleClick(); });
    }
  }
  // From version 12 on the commands are reached through the ribbon only. Older
  // hosts get command-bar menus (none on a host without command bars).
  if (s.hostKind == kHostNone || s.hostVersion >= 12) return true;
  CommandButtons buttons{};
  // A command bar that refused a change ends the start-up: the failure goes
  // back to the host, and no half-built menu is wired.
  if (!BuildMenus(buttons)) return false;
  WireCommandButtons(buttons, s.hostKind);
  return true;
}

bool AddIn::OnDisconnection(int32_t, std::span<const int32_t>) {
  if (State().hostKind != kHostNone && !StopAddIn()) return false;
  State().addInInstance = nullptr;
  hostEvents_ = nullptr;
  return true;
}

void AddIn::SheetBeforeDoubleClick() {
  // Play runs directly, without the dispatcher's checks; it needs the started add-in.
  if (State().excelApp == nullptr) return;
  CommandReport report;
  DispatchCommand(kCmdPlay, report);
}

void AddIn::ButtonClick(int32_t commandId) { RunCommand(commandId); }

std::u16string AddIn::GetCustomUI(std::u16string_view) { return tagwell::GetCustomUI(State().hostKind); }

void AddIn::tagwellribbonUI(const RibbonControl& rbControl) {
  const AddInState& s = State();
  // Hosts before version 12 have no ribbon. An inert add-in never learnt the
  // host's version (0); a host that calls this callback has a ribbon, so the
  // callback still shows About there.
  if (s.hostVersion != 0 && s.hostVersion < 12) return;
  // Without a start the About dialog is the one command that still works.
  if (s.hostWindow == 0) {
    RunCommand(kCmdAbout);
    return;
  }
  const std::u16string tag = rbControl.Tag();
  RunCommand(tag.size() > 6 ? int32_t{LeadingVersion(std::u16string_view(tag).substr(6))} : int32_t{kCmdUnassigned});
}

HostValue AddIn::tagwell_IsStringAnsi(const HostValue& StringArg) {
  return tagwell::tagwell_IsStringAnsi(StringArg, State().hostKind == kHostSpreadsheet);
}

HostValue AddIn::tagwell_v1Genre(const HostValue& v1Genre) {
  return tagwell::tagwell_v1Genre(v1Genre, State().hostKind == kHostSpreadsheet, Tables().genres);
}

void StartAddIn() {
  AddInState& s = State();
  SetConfigurationErrorHandler([] { ReportConfigurationError(false); });
  if (s.hostKind != kHostNone) {
    s.initStage = 0;
    // A configuration error disconnects the add-in; the remaining stages would
    // only report the same damage again, so the loop ends there.
    while (!RunInitStage()) {
      if (s.hostKind == kHostNone) break;
    }
  }
  OfficeApplication* app = InstanceApplication();
  if (s.hostKind == kHostAccess) s.accessApp = app;
  if (s.hostKind == kHostSpreadsheet) s.excelApp = app;
  if (s.hostKind == kHostNone) ReportConfigurationError(true);
}

bool RunInitStage() {
  AddInState& s = State();
  if (s.initStage >= kStageCount) return true;
  switch (s.initStage) {
    case 0: s.tables.columnNames.Build(); break;
    case 1: s.tables.messages.Load(); break;
    case 2: s.tables.genres.Load(); break;
    case 3: SetModulePaths(); break;
    case 4: LoadSettingsStage(); break;
    case 5: WriteHostAddInEntry(); break;
    case 6: RunStage6(); break;
    case 7: RunStage7(); break;
    case 8: s.tables.helpTopics = MakeHelpTopics(); break;
    case 9: s.tables.tagVersionLabels = MakeTagVersionLabels(); break;
    case 10:
      s.tables.encodings = MakeTextEncodingTables();
      s.tables.encodingsLoaded = true;
      break;
    case 11:
      s.tables.sampleRates = MakeSampleRateTable();
      s.tables.channelModes = MakeChannelModeNames();
      break;
    case 12: s.tables.playlistFormats = MakePlaylistFormatNames(); break;
    case 13: BuildCodePageChoices(); break;
  }
  ++s.initStage;
  return false;
}

bool StopAddIn() {
  AddInState& s = State();
  SaveSettingsIfChanged();
  ShowHelpTopic(0);
  if (s.excelApp != nullptr) {
    if (HostApplication* workbooks = s.excelApp->Workbooks()) workbooks->SetSheetDoubleClickHandler({});
  }
  // A command bar that refuses the removal ends the disconnection here; the
  // host is told, and the add-in keeps its host objects and wired buttons.
  if (!RemoveMenus()) return false;
  WireCommandButtons({}, kHostNone);
  s.hostKind = kHostNone;
  s.accessApp = nullptr;
  s.excelApp = nullptr;
  return true;
}

void ReportConfigurationError(bool silent) {
  AddInState& s = State();
  s.tables.messages.Release();
  s.settings.Release();
  s.tables.columnNames.Release();
  s.tables.encodings.id3Byte.fill(255);
  s.tables.encodingsLoaded = false;
  if (s.addInInstance) s.addInInstance->SetConnected(false);
  if (silent) return;
  ShowMessage(u"Configuration ERROR\r\nPlease reinstall tagwell COM Add-In",
              u"tagwell COM Add-In Configuration Error", MessageIcon::Error);
  if (!s.installFolder.empty()) ShellRun(s.installFolder);
}

namespace {
bool g_lastCommandFailed = false;
}  // namespace

bool LastCommandFailed() { return g_lastCommandFailed; }
void SetLastCommandFailed(bool failed) { g_lastCommandFailed = failed; }

void ShowNotImplemented() {
  SetLastCommandFailed(true);
  ShowMessage(u"Menu action not implemented !", kProductName, MessageIcon::Information);
}

bool HostAcceptsCommands() {
  const CommandBarControl* probe = State().probeControl;
  return probe == nullptr || probe->Enabled();
}

ReadTally RunRead() {
  CommandContext command = MakeCommandContext();
  ListContext list = MakeListContext(command);
  return ReadCommand(list);
}

WriteTally RunWrite() {
  CommandContext command = MakeCommandContext();
  ListContext list = MakeListContext(command);
  const WriteTally tally = WriteCommand(list);
  if (tally.notImplemented) ShowNotImplemented();
  // The padding level "none" holds for one Write of this load only.
  SettingsTable& settings = State().settings;
  if (settings.Int(WRITE_PaddSize) < 2) settings[WRITE_PaddSize] = 4;
  return tally;
}

PlaylistOutcome RunMakePlaylist() {
  CommandContext command = MakeCommandContext();
  PlaylistContext context = MakePlaylistContext(command);
  const PlaylistOutcome outcome = MakePlaylist(context);
  if (outcome.notImplemented) ShowNotImplemented();
  // The format chosen becomes the default, whether the playlist was made or not.
  AddInState& s = State();
  if (outcome.format >= 0 && outcome.format != s.settings.Int(PLAYLIST_DefaultFormat)) {
    s.settings[PLAYLIST_DefaultFormat] = outcome.format;
    s.settingsSaved = false;
  }
  return outcome;
}

WebInfoOutcome RunWebInfo() {
  CommandContext command = MakeCommandContext();
  WebInfoContext context = MakeWebInfoContext(command);
  return WebInfoCommand(context);
}

void RunCommand(int32_t id, CommandReport* report) {
  AddInState& s = State();
  if (id != kCmdOptions && id != kCmdHelp && id != kCmdAbout && !HostAcceptsCommands()) {
    System().Beep();
    SetLastCommandFailed(true);
    return;
  }
  s.shiftPressed = System().ShiftHeld();
  SetLastCommandFailed(false);
  if (id == kCmdRead || id == kCmdMakePlaylist || id == kCmdWrite || id == kCmdOptions) RefreshCodePage();
  CommandReport done;
  DispatchCommand(id, done);
  if (report != nullptr) *report = done;
}

int32_t ConnectedHostKind() { return State().hostKind; }
bool RowsNamed() { return State().rowsNamed; }
void SetRowsNamed(bool named) { State().rowsNamed = named; }

}  // namespace tagwell
