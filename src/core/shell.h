// Hands a file or folder to the desktop's opener and turns a failure into the
// shell's error code and text. It shows nothing itself: the caller decides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tagwell {

struct ShellResult {
  int32_t code = 0;       // 0 on success, else a shell error code (32 or less)
  std::u16string message; // "" on success
};

// The text of a shell error code ("Unknown error" for codes not in the table).
std::u16string ShellErrorText(int32_t code);

// Opens `file` with the desktop's default action (the verb, parameters and
// directory are accepted for the callers' sake; the opener takes only the path).
ShellResult ShellRun(std::u16string_view file, std::u16string_view verb = u"",
                     std::u16string_view parameters = u"", std::u16string_view directory = u"");

// Replaces the process that is started (tests); nullptr restores "xdg-open".
class ShellLauncher {
 public:
  virtual ~ShellLauncher() = default;
  virtual ShellResult Launch(const std::string& path) = 0;
};
void SetShellLauncher(ShellLauncher* launcher);

}  // namespace tagwell
