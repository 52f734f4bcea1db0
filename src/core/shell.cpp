// ShellRun on Linux: the path goes to xdg-open, started with posix_spawnp and an
// argument vector (never through a shell); failures map to the shell's codes.

#include "core/shell.h"

#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"

extern char** environ;

namespace tagwell {
namespace {

constexpr int32_t kFileNotFound = 2;
constexpr int32_t kPathNotFound = 3;
constexpr int32_t kAccessDenied = 5;
constexpr int32_t kOutOfMemory = 8;
constexpr int32_t kNoAssociation = 31;

class XdgOpen final : public ShellLauncher {
 public:
  ShellResult Launch(const std::string& path) override {
    // The opener is not waited for: it may run as long as the program it starts,
    // and the host runs one command per process.
    char arg0[] = "xdg-open";
    std::string target = path;
    char* argv[] = {arg0, target.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc == 0) return {};
    const int32_t code = rc == ENOENT ? kNoAssociation : rc == ENOMEM ? kOutOfMemory
                         : rc == EACCES ? kAccessDenied : 0;
    return {code, ShellErrorText(code)};
  }
};

XdgOpen g_xdgOpen;
ShellLauncher* g_launcher = nullptr;

}  // namespace

std::u16string ShellErrorText(int32_t code) {
  switch (code) {
    case 2: return u"The specified file was not found";
    case 3: return u"The specified path was not found";
    case 5: return u"The operating system denied access to the specified file";
    case 8: return u"There was not enough memory to complete the operation";
    case 11: return u"The .exe file is invalid (non-Win32\u00AE .exe or error in .exe image)";
    case 26: return u"A sharing violation occurred";
    case 27: return u"The file name association is incomplete or invalid";
    case 28: return u"The DDE transaction could not be completed because the request timed out";
    case 29: return u"The DDE transaction failed";
    case 30:
      return u"The DDE transaction could not be completed because other DDE transactions were being processed";
    case 31:
      return u"There is no application associated with the given file name extension. This error will "
             u"also be returned if you attempt to print a file that is not printable.";
    case 32: return u"The specified dynamic-link library was not found";
    default: return u"Unknown error";
  }
}

ShellResult ShellRun(std::u16string_view file, std::u16string_view, std::u16string_view,
                     std::u16string_view) {
  const std::string path = ToNativePath(file);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    // A missing file in an existing folder is "file not found"; a missing
    // folder on the way is "path not found".
    const int32_t code = (!path.empty() && ParentFolderExists(file)) ? kFileNotFound : kPathNotFound;
    return {code, ShellErrorText(code)};
  }
  return (g_launcher ? *g_launcher : static_cast<ShellLauncher&>(g_xdgOpen)).Launch(path);
}

void SetShellLauncher(ShellLauncher* launcher) { g_launcher = launcher; }

}  // namespace tagwell
