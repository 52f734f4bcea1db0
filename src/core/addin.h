// The add-in object: its connection to the host, host recognition, the
// fourteen start-up stages, the ribbon callback and the command dispatcher
// that every button, menu and command line reaches.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/host.h"
#include "freedb/web_info.h"
#include "listsheet/read_command.h"
#include "playlist/make_playlist.h"
#include "support/host_values.h"
#include "write/write_command.h"

namespace tagwell {

// Commands by CommandId.
enum CommandId : int32_t {
  kCmdRead = 0,
  kCmdMakePlaylist = 1,
  kCmdUnassigned = 2,
  kCmdWrite = 3,
  kCmdWebInfo = 4,
  kCmdOptions = 5,
  kCmdPlay = 6,
  kCmdOpenFolder = 7,
  kCmdGrid = 8,
  kCmdNewWindow = 9,
  kCmdHelp = 10,
  kCmdAbout = 11,
};

inline constexpr int kStageCount = 14;
// Id of the built-in command-bar control whose enabled state is the host's consent.
inline constexpr int32_t kProbeControlId = 3754;

// A ribbon control as the callback sees it: its tag ("kzrTAG" + CommandId).
class RibbonControl {
 public:
  virtual ~RibbonControl() = default;
  virtual std::u16string Tag() const = 0;
};

class AddIn {
 public:
  // The host's connection interface. `custom` is the host's custom argument
  // array; its first element 1 means that the host started the add-in for the user.
  void OnAddInsUpdate(std::span<const int32_t> custom);
  void OnBeginShutdown(std::span<const int32_t> custom);
  void OnConnection(OfficeApplication* application, int32_t connectMode, AddInInstance* addInInst,
                    std::span<const int32_t> custom);
  // False when a host call on the command bars failed: the menus could not be
  // taken down, and the disconnection ended there (the host learns of it).
  bool OnDisconnection(int32_t removeMode, std::span<const int32_t> custom);
  // False when a host call on the command bars failed while the menus were
  // built: the start-up ended there, with no button wired to its command.
  bool OnStartupComplete(std::span<const int32_t> custom);
  // The spreadsheet's double-click on a cell: plays the row's file.
  void SheetBeforeDoubleClick();
  // Click of a command-bar button.
  void ButtonClick(int32_t commandId);
  // The ribbon interface.
  std::u16string GetCustomUI(std::u16string_view ribbonId);
  void tagwellribbonUI(const RibbonControl& rbControl);

  // The worksheet functions the add-in offers to cell formulas.
  HostValue tagwell_IsStringAnsi(const HostValue& StringArg);
  HostValue tagwell_v1Genre(const HostValue& v1Genre);

  bool startedByUser() const { return startedByUser_; }

 private:
  bool startedByUser_ = false;
  OfficeApplication* hostEvents_ = nullptr;
};

// What a command did, for the caller to tell the user; each command fills
// its own part.
struct CommandReport {
  ReadTally read;
  WriteTally write;
  PlaylistOutcome playlist;
  WebInfoOutcome webInfo;
};

// Read, Write, Make Playlist and Web Info in the context of the add-in's state
// as it is now, without the checks that RunCommand makes first; the caller gets
// what the command did.
ReadTally RunRead();
WriteTally RunWrite();
PlaylistOutcome RunMakePlaylist();
WebInfoOutcome RunWebInfo();

// Runs one command after the checks that all commands share; `report`, when
// given, receives what the command did.
void RunCommand(int32_t id, CommandReport* report = nullptr);
// The kind of host the add-in is connected to (HostKind).
int32_t ConnectedHostKind();
// Whether the selection of this run names its rows on purpose (every row, or
// rows by number): rows folded away by a collapsed outline are taken then.
bool RowsNamed();
void SetRowsNamed(bool named);

// Runs all start-up stages and binds the host application object.
void StartAddIn();
// The counterpart at disconnection. False when the menus could not be taken
// down; the add-in then stays as it was from that point on.
bool StopAddIn();
// Runs stage initStage and advances it; true (running nothing) once all ran.
bool RunInitStage();
// Releases the tables, disconnects the add-in and, unless silent, tells the user.
void ReportConfigurationError(bool silent);
// "Menu action not implemented !"
void ShowNotImplemented();

// Whether the last command ended without doing its work (not implemented,
// cancelled, a fatal status); the host turns it into its exit status.
bool LastCommandFailed();
void SetLastCommandFailed(bool failed);
// The host's consent to run commands (the probe control's enabled state).
bool HostAcceptsCommands();

// The integer part of the leading number of a version text ("16.0" gives 16).
int16_t LeadingVersion(std::u16string_view text);

}  // namespace tagwell
