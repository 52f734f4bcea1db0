// The progress display as long commands (Read, Write) drive it: step codes and
// the interface a command is handed; the add-in supplies the display behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tagwell {

enum ProgressCode : uint8_t {
  OpenProgress = 0,        // start; value = maximum (-1: no total yet)
  UpdateProgress = 1,      // drawn when 500 ms passed since the last draw (the first at once)
  ShowProgressNow = 2,     // always drawn
  ProgressCancelPressed = 3,
  ProgressPausePressed = 4,
  DisablePause = 5,
  EnablePause = 6,
  CloseProgress = 7,
  OfferViewLog = 8,
  ProgressViewLogPressed = 9,
  ProgressCancelled = 255,  // only report whether Cancel was pressed
};

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // Runs one step; returns whether the user cancelled. Empty texts leave their
  // line as it was; value is the maximum (code 0) or the bar position (1, 2).
  bool Step(uint8_t code, std::u16string_view text1 = {}, std::u16string_view text2 = {},
            std::u16string_view text3 = {}, int32_t value = 0) {
    return RunStep(code, text1, text2, text3, value);
  }
  // Whether a Ctrl-C arrived that the display has not yet taken as Cancel, so
  // that a long command can take it after the current file.
  virtual bool InterruptPending() = 0;
  // The operation log that View Log opens.
  virtual void SetLogPath(std::u16string path) = 0;

 protected:
  virtual bool RunStep(uint8_t code, std::u16string_view text1, std::u16string_view text2,
                       std::u16string_view text3, int32_t value) = 0;
};

}  // namespace tagwell
