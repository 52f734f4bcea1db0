// The add-in as the running office hosts it: one connection per office
// process, made on the first command and ended when the office terminates, and
// the commands of the menu and toolbar run through it.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "calc/options_window.h"
#include "calc/webinfo_window.h"
#include "support/workbook.h"

namespace tagwell::calc {

// What one invocation of a command brings with it: SHIFT from the menu or
// toolbar event, and the answers a test gives in advance.
struct CommandCall {
  bool shift = false;
  // Every message and screen the command shows is also appended to this file
  // as "title<TAB>text" records separated by a form feed (tests read it).
  std::string dialogLog;
  // The options dialog's answers, given in advance.
  std::optional<OptionsAnswers> options;
  // The Web Info dialog's answers, given in advance.
  std::optional<WebInfoAnswers> webInfo;
  // The pickers' answers, given in advance.
  std::optional<std::u16string> folder;
  std::optional<std::u16string> openFile;
  std::optional<SaveFileChoice> saveFile;
  // The command came from a window that is not shown (an office without a
  // display): the documents the add-in makes get no window either.
  bool fromHiddenWindow = false;
};

// Connects the add-in on first use and runs the command `commandId` (the
// CommandId of the ribbon tags). Runs on the office's main thread; a command
// asked for while another one runs (from a dialog's event loop) is ignored.
void RunCalcCommand(const css::uno::Reference<css::uno::XComponentContext>& context, int32_t commandId,
                    const CommandCall& call);

// Disconnects the add-in (the office is terminating); nothing when it never connected.
void DisconnectCalcAddIn();

}  // namespace tagwell::calc
