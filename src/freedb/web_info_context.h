// What the Web Info command works with: the command's context, the code pages
// its encoding list offers for re-decoding the server's text, and the help it
// shows.
#pragma once

#include "support/code_page_choices.h"
#include "support/command_context.h"
#include "support/command_services.h"

namespace tagwell {

struct WebInfoContext {
  CommandContext& command;
  const CodePageChoices& codePages;
  HelpViewer& help;
};

}  // namespace tagwell
