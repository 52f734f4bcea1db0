// Default system services, message boxes, problem reports and screen for a
// terminal process: messages go to stderr as "title: text", problems as
// "tagwell: PATH: code N: text", dialog screens to stdout, the beep is a BEL on a
// terminal, and there are no windows to find.

#include <unistd.h>

#include <cstdio>

#include "platform/terminal_services.h"

#include "support/dialogs.h"
#include "support/problems.h"
#include "support/text.h"

namespace tagwell {

bool TerminalSystem::IsLegacyPlatform() { return false; }
bool TerminalSystem::ShiftHeld() { return shift_; }
int32_t TerminalSystem::ForegroundWindow(std::u16string* className) {
  if (className) className->clear();
  return 0;
}
void TerminalSystem::Beep() {
  if (isatty(STDERR_FILENO)) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

namespace {

class TerminalMessages final : public MessageBoxes {
 public:
  void Show(std::u16string_view text, std::u16string_view title, MessageIcon) override {
    std::string line = ToUtf8(title);
    line += ": ";
    line += ToUtf8(text);
    // Message texts use CR LF between lines; a terminal wants LF.
    std::string out;
    out.reserve(line.size() + 1);
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
      out.push_back(line[i]);
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }
};

// One line per problem; a line break inside a detail would split it, so it
// becomes a blank.
class TerminalProblems final : public ProblemReports {
 public:
  void Report(std::u16string_view subject, StatusCode code, std::u16string_view text,
              std::u16string_view detail) override {
    std::string out = "tagwell: " + ToUtf8(ProblemLine(subject, code, text, detail));
    for (char& c : out) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }
};

class StdoutConsole final : public Console {
 public:
  void Print(std::u16string_view text) override {
    const std::string out = ToUtf8(text);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
};

StdoutConsole g_stdoutConsole;
TerminalSystem g_terminalSystem;
TerminalMessages g_terminalMessages;
TerminalProblems g_terminalProblems;

// Loading the library makes these the process's services; the host executable
// and tests may put others in front of them.
const bool g_installed = [] {
  SetDefaultSystemServices(g_terminalSystem);
  SetDefaultMessageBoxes(g_terminalMessages);
  SetDefaultProblemReports(g_terminalProblems);
  SetDefaultConsole(g_stdoutConsole);
  return true;
}();

}  // namespace

}  // namespace tagwell
