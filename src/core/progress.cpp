// ProgressStep and the terminal progress view: a live block of three status
// lines, a bar and the elapsed time on stderr when it is a terminal (Ctrl-C is
// Cancel; a second Ctrl-C ends the process), plain lines otherwise.

#include "core/progress.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/addin_state.h"
#include "support/dialogs.h"
#include "core/shell.h"
#include "support/text.h"

namespace tagwell {
namespace {

constexpr uint32_t kThrottleMs = 500;
constexpr int32_t kFullWidth = 40;  // bar width in terminal cells

struct ProgressState {
  bool cancelled = false;
  uint32_t lastDraw = 0;
  uint32_t elapsed = 0;
  bool notShownYet = true;
  bool barHidden = true;
  int32_t fullWidth = kFullWidth;
  int32_t barWidth = 0;
  int32_t maximum = -1;
  bool open = false;
};

ProgressState g_progress;
std::u16string g_logPath;

uint32_t SteadyTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
std::function<uint32_t()> g_clock = SteadyTicks;

volatile sig_atomic_t g_interrupts = 0;

volatile sig_atomic_t g_pressed = 0;      // Ctrl-C presses since the dialog last opened
volatile sig_atomic_t g_dialogOpen = 0;   // the progress dialog is showing

void Note(const char* text, size_t length) {
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text, length);
}

// The first Ctrl-C is the Cancel button, taken after the current file. Neither
// it nor a second one may end the process in the middle of a command: a Write's
// list must still be saved, or its rows lose track of renamed files. The
// handler therefore stays installed after the dialog closes, and only a third
// Ctrl-C ends the process at once.
void OnInterrupt(int) {
  g_interrupts = g_interrupts + 1;
  g_pressed = g_pressed + 1;
  if (g_pressed == 1 && g_dialogOpen == 0) {
    static const char kNote[] = "\ntagwell: finishing the command (Ctrl-C twice more ends it at once)\n";
    Note(kNote, sizeof kNote - 1);
  } else if (g_pressed == 2) {
    static const char kNote[] = "\ntagwell: stopping after the current file (Ctrl-C once more ends at once)\n";
    Note(kNote, sizeof kNote - 1);
    signal(SIGINT, SIG_DFL);
  }
}

class TerminalProgress final : public ProgressView {
 public:
  void Open() override {
    tty_ = isatty(STDERR_FILENO) != 0;
    lines_ = {};
    elapsed_.clear();
    bar_ = -1;
    drawnRows_ = 0;
    g_interrupts = 0;
    g_pressed = 0;
    g_dialogOpen = 1;
    if (!installed_) {
      struct sigaction sa {};
      sa.sa_handler = OnInterrupt;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGINT, &sa, nullptr);
      installed_ = true;
    }
  }
  void Show(std::u16string_view title) override { title_ = ToUtf8(title); }
  void SetLine(int line, std::u16string_view text) override {
    if (line >= 1 && line <= 3) lines_[line - 1] = ToUtf8(text);
  }
  void SetElapsed(std::u16string_view text) override { elapsed_ = ToUtf8(text); }
  void SetBar(int32_t width, int32_t fullWidth) override {
    bar_ = width;
    full_ = fullWidth;
  }
  void SetPauseEnabled(bool) override {}
  void OfferViewLog() override {}
  void Redraw() override {
    std::string out;
    if (tty_) {
      if (drawnRows_ > 0) out += "\x1b[" + std::to_string(drawnRows_) + "A";
      drawnRows_ = 0;
      auto row = [&](const std::string& text) {
        out += "\r\x1b[K" + text + "\n";
        ++drawnRows_;
      };
      row(title_);
      for (const auto& l : lines_) row(l);
      std::string bar;
      if (bar_ >= 0) {
        bar = "[" + std::string(static_cast<size_t>(bar_), '#') + std::string(static_cast<size_t>(full_ - bar_), '.') + "] ";
      }
      row(bar + "Elapsed time: " + elapsed_);
    } else {
      // Not a terminal: the drawn state as plain lines, once per draw.
      for (const auto& l : lines_) {
        if (!l.empty()) out += l + "\n";
      }
      out += "Elapsed time: " + elapsed_ + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }
  // The Ctrl-C handler stays (see OnInterrupt): the command goes on after the
  // dialog closes, to save what it changed.
  void Close() override { g_dialogOpen = 0; }
  void ProcessInput() override {
    if (g_interrupts > 0) {
      g_interrupts = 0;
      ProgressStep(ProgressCancelPressed);
    }
  }

 private:
  bool tty_ = false;
  std::string title_;
  std::array<std::string, 3> lines_;
  std::string elapsed_;
  int32_t bar_ = -1;
  int32_t full_ = kFullWidth;
  int drawnRows_ = 0;
  bool installed_ = false;
};

TerminalProgress g_terminalView;
ProgressView* g_view = nullptr;
ProgressView& View() { return g_view ? *g_view : g_terminalView; }

void CloseView() {
  if (g_progress.open) View().Close();
  g_progress.open = false;
}

}  // namespace

std::u16string ElapsedText(uint32_t ms) {
  char buffer[32];
  if (ms < 60000) {
    std::snprintf(buffer, sizeof buffer, "%.2f sec", ms / 1000.0);
  } else {
    const uint32_t seconds = (ms / 1000) % 86400;
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  }
  return FromUtf8(buffer);
}

bool ProgressStep(uint8_t code, std::u16string_view text1, std::u16string_view text2, std::u16string_view text3,
                  int32_t value) {
  ProgressState& p = g_progress;
  if (code != OpenProgress && (code == ProgressCancelled || p.cancelled)) return p.cancelled;
  switch (code) {
    case OpenProgress:
      CloseView();
      View().Open();
      p = ProgressState{};
      p.open = true;
      // The first update is drawn at once (below); the time counts from here.
      p.lastDraw = g_clock();
      p.maximum = value;
      break;
    case ProgressCancelPressed:
      p.cancelled = true;
      CloseView();
      break;
    case CloseProgress:
      CloseView();
      break;
    case ProgressPausePressed:
      ShowMessage(u"Click OK to continue", u"tagwell paused by user", MessageIcon::Warning);
      View().ProcessInput();
      p.lastDraw = g_clock();  // the pause does not count as elapsed time
      break;
    case DisablePause:
    case EnablePause:
      View().SetPauseEnabled(code == EnablePause);
      break;
    case OfferViewLog:
      View().OfferViewLog();
      break;
    case ProgressViewLogPressed: {
      const ShellResult r = ShellRun(g_logPath);
      if (r.code != 0) {
        ShowMessage(u"Error message:\r\n" + r.message + u"\r\nfor file\r\n" + g_logPath,
                    u"tagwell: view log error", MessageIcon::Warning);
      }
      break;
    }
    case UpdateProgress:
    case ShowProgressNow: {
      if (!p.open) break;
      const uint32_t now = g_clock();
      const uint32_t d = now - p.lastDraw;
      if (d < kThrottleMs && code != ShowProgressNow && !p.notShownYet) break;
      ProgressView& v = View();
      if (!text1.empty()) v.SetLine(1, text1);
      if (!text2.empty()) v.SetLine(2, text2);
      if (!text3.empty()) v.SetLine(3, text3);
      if (p.notShownYet) {
        v.Show(u"tagwell: processing status");
        p.notShownYet = false;
      }
      p.elapsed += d;
      v.SetElapsed(ElapsedText(p.elapsed));
      if (value > 0) {
        int64_t w = p.maximum > 0 ? static_cast<int64_t>(p.fullWidth) * value / p.maximum : 0;
        if (w > p.fullWidth) w = p.fullWidth;
        if (w < 0) w = 0;
        if (w != p.barWidth || p.barHidden) {
          p.barWidth = static_cast<int32_t>(w);
          v.SetBar(p.barWidth, p.fullWidth);
        }
        p.barHidden = false;
      }
      v.Redraw();
      v.ProcessInput();
      p.lastDraw = now;
      break;
    }
    default:
      break;
  }
  return p.cancelled;
}

void SetProgressView(ProgressView* view) { g_view = view; }
void SetProgressClock(std::function<uint32_t()> clock) { g_clock = clock ? std::move(clock) : SteadyTicks; }
bool InterruptPending() { return g_interrupts > 0; }

void SetProgressLogPath(std::u16string path) { g_logPath = std::move(path); }

namespace {

class StepDisplay final : public ProgressDisplay {
 public:
  bool InterruptPending() override { return tagwell::InterruptPending(); }
  void SetLogPath(std::u16string path) override { SetProgressLogPath(std::move(path)); }

 protected:
  bool RunStep(uint8_t code, std::u16string_view text1, std::u16string_view text2, std::u16string_view text3,
               int32_t value) override {
    return ProgressStep(code, text1, text2, text3, value);
  }
};

}  // namespace

ProgressDisplay& TerminalProgress() {
  static StepDisplay display;
  return display;
}

}  // namespace tagwell
