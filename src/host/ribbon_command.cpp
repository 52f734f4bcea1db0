// `tagwell ribbon`: prints the ribbon description the host is given, trimmed
// for the host kind of this run.

#include <cstdio>

#include "core/addin.h"
#include "core/ribbon.h"
#include "host/host_commands.h"
#include "support/text.h"

namespace tagwell {
namespace {

const RegisterHostCommand kRibbon{HostCommand{
    "ribbon", "Print the ribbon description the host is given", -1, nullptr, [] {
      const std::string xml = ToUtf8(GetCustomUI(ConnectedHostKind()));
      std::fwrite(xml.data(), 1, xml.size(), stdout);
      return xml.empty() ? kExitCommandFailed : kExitOk;
    }}};

}  // namespace
}  // namespace tagwell
