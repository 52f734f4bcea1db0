// The progress display of long commands (Read, Write): three status lines, the
// elapsed time and a bar, Cancel and Pause, all driven through ProgressStep
// with a step code. Drawing is throttled to one update every 500 ms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/progress.h"

namespace tagwell {


// Runs one step; returns whether the user cancelled. Empty texts leave their
// line as it was; value is the maximum (code 0) or the bar position (1, 2).
bool ProgressStep(uint8_t code, std::u16string_view text1 = {}, std::u16string_view text2 = {},
                  std::u16string_view text3 = {}, int32_t value = 0);

// The face of the progress display; the terminal draws it on stderr.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void Open() = 0;                                   // loaded, not shown
  virtual void Show(std::u16string_view title) = 0;          // first drawn update
  virtual void SetLine(int line, std::u16string_view text) = 0;  // line 1..3
  virtual void SetElapsed(std::u16string_view text) = 0;
  virtual void SetBar(int32_t width, int32_t fullWidth) = 0;
  virtual void SetPauseEnabled(bool enabled) = 0;
  virtual void OfferViewLog() = 0;                           // Pause becomes "View Log"
  virtual void Redraw() = 0;                                 // after a drawn update's changes
  virtual void Close() = 0;
  // Lets pending input arrive: a Cancel or Pause press calls ProgressStep.
  virtual void ProcessInput() = 0;
};

// The view and the millisecond clock in use; nullptr restores the terminal
// view and the steady clock (tests install their own).
void SetProgressView(ProgressView* view);
void SetProgressClock(std::function<uint32_t()> clock);

// The elapsed-time text: "59.99 sec" below a minute, else "hh:mm:ss" (which
// restarts after 24 hours).
std::u16string ElapsedText(uint32_t milliseconds);

// Whether a Ctrl-C arrived that the dialog has not yet taken as Cancel, so that
// a long command can take it after the current file rather than at its next
// progress update.
bool InterruptPending();

// The operation log's path for View Log (set by the write pipeline).
void SetProgressLogPath(std::u16string path);

// The terminal's progress display as the commands are handed it: its steps run ProgressStep.
ProgressDisplay& TerminalProgress();

}  // namespace tagwell
