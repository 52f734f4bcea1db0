// The tagwell executable: the host that loads the add-in. It connects the add-in
// as a spreadsheet (or database) host would, runs the start-up, turns its command
// line into one command, and disconnects, which saves changed settings.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/addin.h"
#include "core/host.h"
#include "core/hosted_instance.h"
#include "core/module_paths.h"
#include "host/answering_application.h"
#include "host/codepage_option.h"
#include "host/host_commands.h"
#include "platform/xlsx/xlsx_host.h"
#include "platform/terminal_services.h"
#include "support/text.h"
#include "support/version.h"
#include "write/operation_log.h"

namespace tagwell {
namespace {

// The host's application object: version, main window, no command bars.
class TerminalApplication final : public OfficeApplication {
 public:
  explicit TerminalApplication(int version) : version_(FromUtf8(std::to_string(version) + ".0")) {}
  std::u16string Version() override { return version_; }
  std::u16string SysCmd(int32_t n) override { return n == 7 ? version_ : std::u16string(); }
  int32_t MainWindow() override { return static_cast<int32_t>(getpid()); }
  CommandBarControl* FindControl(int32_t) override { return nullptr; }
  // The spreadsheet's workbook model; a database host has none.
  HostApplication* Workbooks() override { return spreadsheet_ ? &Spreadsheet() : nullptr; }
  void SetSpreadsheet(bool on) { spreadsheet_ = on; }

 private:
  std::u16string version_;
  bool spreadsheet_ = true;
};

std::unique_ptr<AnsweringApplication> g_spreadsheet;
TerminalSystem* g_system = nullptr;

}  // namespace

AnsweringApplication& Spreadsheet() {
  if (!g_spreadsheet) g_spreadsheet = std::make_unique<AnsweringApplication>(MakeXlsxApplication());
  return *g_spreadsheet;
}

void SetShiftForRun(bool shift) {
  if (g_system) g_system->SetShift(shift);
}

namespace {


int Run(int argc, char** argv) {
  CLI::App app{"tagwell: edit the ID3 tags of mp3 files in a spreadsheet", "tagwell"};
  app.require_subcommand(0, 1);
  bool showVersion = false;
  bool shift = false;
  int hostVersion = 16;
  std::string hostName = "excel";
  app.add_flag("--version", showVersion, "Print the version and exit");
  app.add_flag("--shift", shift, "Run the command as if SHIFT were held");
  app.add_option("--host-version", hostVersion, "Major version the host reports")->check(CLI::Range(1, 99));
  app.add_option("--host", hostName, "Host application kind")->check(CLI::IsMember({"excel", "access"}));

  // A command's options are defined only when its name is one of the
  // arguments, as the chosen command's always is: the others' options would
  // cost every start and are never parsed.
  const auto named = [argc, argv](const std::string& name) {
    for (int i = 1; i < argc; ++i) {
      if (name == argv[i]) return true;
    }
    return false;
  };
  std::map<CLI::App*, const HostCommand*> commands;
  for (const HostCommand& c : HostCommands()) {
    CLI::App* sub = app.add_subcommand(c.name, c.help);
    if (c.define && named(c.name)) c.define(*sub);
    commands[sub] = &c;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  if (showVersion) {
    std::printf("tagwell %s\n", ToUtf8(kVersionNumber).c_str());
    return kExitOk;
  }
  if (app.get_subcommands().empty()) {
    std::fputs(app.help().c_str(), stderr);
    return kExitUsage;
  }

  TerminalSystem input(shift);  // SHIFT is "held" for the whole run
  SetSystemServices(&input);
  g_system = &input;
  TerminalApplication application(hostVersion);
  application.SetSpreadsheet(hostName != "access");
  AddIn addIn;
  HostedInstance instance(addIn, application, hostName == "access" ? kCreatorAccess : kCreatorSpreadsheet);
  const int32_t custom[] = {1};
  addIn.OnConnection(&application, 1, &instance, custom);
  // The host shows a failure that a callback returns; the command still runs.
  bool hostCallFailed = false;
  if (!addIn.OnStartupComplete(custom)) {
    std::fprintf(stderr, "tagwell: the add-in's start-up failed: its menus could not be built\n");
    hostCallFailed = true;
  }

  CLI::App* chosenApp = app.get_subcommands().front();
  const HostCommand& chosen = *commands[chosenApp];
  int toolStatus = kExitOk;
  bool usageError = false;
  if (instance.connected()) {
    // The code page for this run (--codepage), else the saved one, before the command.
    if (!ApplyCodePageOption(*chosenApp)) usageError = true;
    else if (chosen.commandId >= 0) RunCommand(chosen.commandId);
    else if (chosen.run) toolStatus = chosen.run();
  }
  // Problems went into the operation log too: say where it is.
  if (const int64_t logged = OperationLogProblems(); logged > 0) {
    std::fprintf(stderr, "tagwell: %lld %s logged in %s (tagwell log prints it)\n", static_cast<long long>(logged),
                 logged == 1 ? "problem" : "problems", OperationLogStartedPath().c_str());
  }
  // An add-in that disconnected itself has reported a configuration error.
  const bool configurationError = !instance.connected();
  const bool failed = LastCommandFailed();
  if (!configurationError && !addIn.OnDisconnection(0, custom)) {
    std::fprintf(stderr, "tagwell: the add-in's disconnection failed: its menus could not be removed\n");
    hostCallFailed = true;
  }
  SetSystemServices(nullptr);
  g_system = nullptr;
  g_spreadsheet.reset();
  if (configurationError) return kExitConfiguration;
  if (usageError) return kExitUsage;
  if (chosen.commandId < 0) return toolStatus != kExitOk || !hostCallFailed ? toolStatus : kExitCommandFailed;
  return failed || hostCallFailed ? kExitCommandFailed : kExitOk;
}

}  // namespace
}  // namespace tagwell

namespace {

// "tagwell VERSION\n" in bytes, made when compiling from the version number
// (ASCII digits and dots), so that printing it needs no conversion.
constexpr auto kVersionLine = [] {
  constexpr std::size_t kNumberLength = std::size(tagwell::kVersionNumber) - 1;
  std::array<char, 8 + kNumberLength + 1> line{};
  std::size_t n = 0;
  for (const char c : std::string_view("tagwell ")) line[n++] = c;
  for (std::size_t i = 0; i < kNumberLength; ++i) line[n++] = static_cast<char>(tagwell::kVersionNumber[i]);
  line[n] = '\n';
  return line;
}();

}  // namespace

int main(int argc, char** argv) {
  // `tagwell --version` alone is answered before anything else: no command
  // line parser, no add-in, no settings. Any other use of the flag goes
  // through the parser, which prints the same line.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fwrite(kVersionLine.data(), 1, kVersionLine.size(), stdout);
    return tagwell::kExitOk;
  }
  return tagwell::Run(argc, argv);
}
