// The list of subcommands, filled by the registrations in each file of src/host.

#include "host/host_commands.h"

namespace tagwell {

std::vector<HostCommand>& HostCommands() {
  static std::vector<HostCommand> commands;
  return commands;
}

}  // namespace tagwell
