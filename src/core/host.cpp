// The process's system services: a slot that the platform layer fills with
// the terminal's when it is linked in, and that tests override.

#include "core/host.h"

#include "support/service_slot.h"

namespace tagwell {
namespace {

ServiceSlot<SystemServices> g_system("system");

}  // namespace

SystemServices& System() { return g_system.Get(); }
void SetSystemServices(SystemServices* services) { g_system.Override(services); }
void SetDefaultSystemServices(SystemServices& services) { g_system.SetDefault(services); }

}  // namespace tagwell
