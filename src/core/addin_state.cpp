// The process-wide AddInState instance.

#include "core/addin_state.h"

#include <memory>

#include "listsheet/list_sheet.h"

namespace tagwell {
namespace {
std::unique_ptr<AddInState> g_state = std::make_unique<AddInState>();
}  // namespace

AddInState& State() { return *g_state; }

void ResetState() {
  g_state = std::make_unique<AddInState>();
  ResetListSheet();
  // Zeroing the verified code page makes the next RefreshCodePage repeat the printable-ASCII test
  // rather than accept a code page checked before the reset.
  VerifiedCodePage() = 0;
}

const StartupTables& Tables() { return State().tables; }

}  // namespace tagwell
