// A progress view for command tests: it draws nothing, keeps the three lines
// of each redraw and notes whether the log was offered and pausing allowed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/progress.h"

namespace tagwell::test {

class SilentProgress : public ProgressView {
 public:
  std::vector<std::u16string> shown;
  std::u16string lines[3];
  bool viewLogOffered = false;
  bool pauseEnabled = true;
  void Open() override {}
  void Show(std::u16string_view) override {}
  void SetLine(int line, std::u16string_view text) override { lines[line - 1] = text; }
  void SetElapsed(std::u16string_view) override {}
  void SetBar(int32_t, int32_t) override {}
  void SetPauseEnabled(bool enabled) override { pauseEnabled = enabled; }
  void OfferViewLog() override { viewLogOffered = true; }
  void Redraw() override { shown.push_back(lines[0] + u"|" + lines[1] + u"|" + lines[2]); }
  void Close() override {}
  void ProcessInput() override {}
};

}  // namespace tagwell::test
