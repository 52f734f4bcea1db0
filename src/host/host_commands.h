// The subcommands of the tagwell executable. Add-in commands run through the
// dispatcher with a CommandId; tools (info, fn, ribbon, ...) run their own code
// after the add-in has started. Each file of src/host registers its commands.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tagwell {

struct HostCommand {
  std::string name;
  std::string help;
  int32_t commandId = -1;                    // >= 0: an add-in command run by RunCommand
  std::function<void(CLI::App&)> define;     // adds the command's options and arguments
  std::function<int()> run;                  // tools: runs and returns the exit status
};

std::vector<HostCommand>& HostCommands();

// Registers a command at program start: `static RegisterHostCommand r{{...}};`
struct RegisterHostCommand {
  explicit RegisterHostCommand(HostCommand command) { HostCommands().push_back(std::move(command)); }
};

// Exit statuses of the executable.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCommandFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitConfiguration = 3;

}  // namespace tagwell
