// System services of a terminal process: SHIFT is a flag given on the command
// line for the whole run, there are no windows to find, the beep is a BEL.
#pragma once

#include "core/host.h"

namespace tagwell {

class TerminalSystem final : public SystemServices {
 public:
  explicit TerminalSystem(bool shift = false) : shift_(shift) {}
  bool IsLegacyPlatform() override;
  bool ShiftHeld() override;
  int32_t ForegroundWindow(std::u16string* className) override;
  void Beep() override;
  void SetShift(bool shift) { shift_ = shift; }

 private:
  bool shift_;
};

}  // namespace tagwell
