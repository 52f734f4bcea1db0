// The process's per-user settings store: a slot that the platform layer fills
// with its file-backed store when it is linked in, and that tests override.

#include "support/registry.h"

#include "support/service_slot.h"

namespace tagwell {
namespace {

ServiceSlot<Registry> g_userRegistry("settings store");

}  // namespace

Registry& UserRegistry() { return g_userRegistry.Get(); }
void SetUserRegistry(Registry* registry) { g_userRegistry.Override(registry); }
void SetDefaultUserRegistry(Registry& registry) { g_userRegistry.SetDefault(registry); }

}  // namespace tagwell
