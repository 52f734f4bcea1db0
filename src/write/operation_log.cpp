// The operation log: path resolution under the XDG state folder, the header of
// a new log and the one-line-per-call writer (open, append, close).

#include "write/operation_log.h"

#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/message_table.h"
#include "support/text.h"
#include "support/version.h"

namespace tagwell {
namespace {

struct LogState {
  bool started = false;
  std::string path;
  int64_t problems = 0;
};

LogState& Log() {
  static LogState state;
  return state;
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') return h;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// Creates every missing folder of `folder` (which ends in "/"), private to the user.
void MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

void AppendUtf16Le(std::string& out, std::u16string_view text) {
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
}

// The local date and time in the user's short date and long time forms.
std::u16string NowText() {
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[128] = {};
  locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  size_t n;
  if (loc != static_cast<locale_t>(0)) {
    n = ::strftime_l(text, sizeof text, "%x %X", &local, loc);
    ::freelocale(loc);
  } else {
    n = std::strftime(text, sizeof text, "%x %X", &local);
  }
  return FromUtf8(std::string_view(text, n));
}

// Writes all of `block` with one write call where the kernel allows; false
// when not all of it was written.
bool WriteBlock(int fd, const std::string& block) {
  size_t done = 0;
  while (done < block.size()) {
    const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the line (with the header first in a new log); false when it could
// not be written.
bool WriteLogLine(const MessageTable& messages, StatusCode code, std::u16string_view text) {
  LogState& log = Log();
  std::string block;
  int fd = -1;
  if (!log.started) {
    log.started = true;
    log.path = OperationLogPath();
    if (log.path.empty()) return false;  // no place for a log: none is written
    MakeFolders(log.path.substr(0, log.path.rfind('/') + 1));
    fd = ::open(log.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::u16string header = u"\uFEFFtagwell.log encoded as Unicode LE with BOM from tagwell COM Add-In ";
    header += kVersionNumber;
    header += u"\r\n";
    header += NowText();
    header += u" ========  L O G    S T A R T E D  ==========\r\n\r\n";
    AppendUtf16Le(block, header);
  } else {
    if (log.path.empty()) return false;
    // Created without a header when the first creation failed.
    fd = ::open(log.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
  }
  std::u16string line = FromUtf8(std::to_string(StatusNumber(code)));
  line += u'\t';
  line += messages.Text(code);
  line += u'\t';
  line += text;
  line += u"\r\n";
  AppendUtf16Le(block, line);
  const bool written = WriteBlock(fd, block);
  ::close(fd);
  return written;
}

}  // namespace

std::string OperationLogPath() {
  if (const char* dir = std::getenv("TAGWELL_STATE_DIR"); dir != nullptr && dir[0] != '\0') {
    return WithSlash(dir) + "tagwell.log";
  }
  // The XDG Base Directory Specification ignores a relative XDG_STATE_HOME.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    return WithSlash(xdg) + "tagwell/tagwell.log";
  }
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return WithSlash(home) + ".local/state/tagwell/tagwell.log";
}

const std::string& OperationLogStartedPath() { return Log().path; }

void ResetOperationLog() { Log() = LogState{}; }

void LogLine(const MessageTable& messages, StatusCode code, std::u16string_view text) {
  if (WriteLogLine(messages, code, text) && code != status::kOk) ++Log().problems;
}

void LogSummaryLine(const MessageTable& messages, StatusCode code, std::u16string_view text) {
  WriteLogLine(messages, code, text);
}

int64_t OperationLogProblems() { return Log().problems; }

}  // namespace tagwell
