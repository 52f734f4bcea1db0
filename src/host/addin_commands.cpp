// The add-in's own commands on the command line, each run by CommandId.

#include <cstdio>

#include "core/addin.h"
#include "core/startup_tables.h"
#include "core/help.h"
#include "support/text.h"
#include "host/host_commands.h"

namespace tagwell {
namespace {

HostCommand AddInCommand(const char* name, int32_t id, const char* help) {
  HostCommand c;
  c.name = name;
  c.help = help;
  c.commandId = id;
  // The commands' own arguments are read by the commands.
  c.define = [](CLI::App& sub) { sub.allow_extras(); };
  return c;
}

// `tagwell help [TOPIC]`: without a topic the Help command (its first page);
// a topic is a number 1..19 or a page name such as mnRead.
std::string g_helpTopic;

HostCommand HelpCommand() {
  HostCommand c;
  c.name = "help";
  c.help = "Show help: the introduction, or a topic by number or name";
  c.define = [](CLI::App& sub) { sub.add_option("topic", g_helpTopic, "Topic number or page name"); };
  c.run = [] {
    if (g_helpTopic.empty()) {
      RunCommand(kCmdHelp);
      return LastCommandFailed() ? kExitCommandFailed : kExitOk;
    }
    int32_t topic = -1;
    const HelpTopics& topics = Tables().helpTopics;
    for (int32_t i = 1; i < kHelpTopicCount; ++i) {
      if (!topics[i].empty() && (EqualsNoCase(topics[i], FromUtf8(g_helpTopic)) || std::to_string(i) == g_helpTopic)) {
        topic = i;
      }
    }
    if (topic < 0) {
      std::fprintf(stderr, "tagwell: no help topic %s\n", g_helpTopic.c_str());
      return kExitUsage;
    }
    ShowHelpTopic(topic);
    return kExitOk;
  };
  return c;
}

const RegisterHostCommand kHelp{HelpCommand()};
const RegisterHostCommand kAbout{
    AddInCommand("about", kCmdAbout, "Show version, help, install and settings locations")};

}  // namespace
}  // namespace tagwell
