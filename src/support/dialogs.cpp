// The process's message boxes and screen: slots that the platform layer fills
// with the terminal's when it is linked in, and that tests override.

#include "support/dialogs.h"

#include "support/service_slot.h"

namespace tagwell {
namespace {

ServiceSlot<MessageBoxes> g_messages("message box");
ServiceSlot<Console> g_console("screen");

}  // namespace

MessageBoxes& Messages() { return g_messages.Get(); }
void SetMessageBoxes(MessageBoxes* boxes) { g_messages.Override(boxes); }
void SetDefaultMessageBoxes(MessageBoxes& boxes) { g_messages.SetDefault(boxes); }

Console& Screen() { return g_console.Get(); }
void SetConsole(Console* console) { g_console.Override(console); }
void SetDefaultConsole(Console& console) { g_console.SetDefault(console); }

}  // namespace tagwell
