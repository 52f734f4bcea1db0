// `tagwell log`: the operation log of the last command that wrote one, printed
// as UTF-8 text with plain line ends (the file itself is UTF-16LE with CR LF);
// --path prints only where it is, --clear empties it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host_commands.h"
#include "support/files.h"
#include "support/text.h"
#include "write/operation_log.h"

namespace tagwell {
namespace {

struct LogOptions {
  bool pathOnly = false;
  bool clear = false;
};
LogOptions g_log;

// The log's bytes as UTF-8 with LF line ends: a byte-order mark is dropped, an
// odd last byte ignored.
std::string LogText(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  if (!text.empty() && text.front() == u'\uFEFF') text.erase(0, 1);
  ReplaceAll(text, u"\r\n", u"\n");
  return ToUtf8(text);
}

int RunLog() {
  const std::string path = OperationLogPath();
  if (path.empty()) {
    std::fprintf(stderr, "tagwell: no place for the operation log (no home folder is known)\n");
    return kExitCommandFailed;
  }
  if (g_log.pathOnly) {
    std::printf("%s\n", path.c_str());
    return kExitOk;
  }
  if (g_log.clear) {
    if (::truncate(path.c_str(), 0) != 0 && errno != ENOENT) {
      std::fprintf(stderr, "tagwell: cannot empty %s: %s\n", path.c_str(), std::strerror(errno));
      return kExitCommandFailed;
    }
    return kExitOk;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) {
      std::fprintf(stderr, "tagwell: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return kExitCommandFailed;
    }
    // No command has written a log yet: nothing to print, nothing wrong.
    std::fprintf(stderr, "tagwell: no operation log yet (%s)\n", path.c_str());
    return kExitOk;
  }
  // The log grows by appends only, so its size now bounds what there is to print.
  struct stat info {};
  std::string bytes;
  int64_t got = ::fstat(fd, &info) == 0 ? 0 : -1;
  if (got == 0) {
    bytes.resize(static_cast<size_t>(info.st_size));
    got = ReadFully(fd, bytes.data(), bytes.size());
  }
  if (got < 0) {
    std::fprintf(stderr, "tagwell: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    ::close(fd);
    return kExitCommandFailed;
  }
  bytes.resize(static_cast<size_t>(got));
  ::close(fd);
  const std::string text = LogText(bytes);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? kExitOk : kExitCommandFailed;
}

HostCommand LogCommandLine() {
  HostCommand c;
  c.name = "log";
  c.help = "Print the operation log (problems and summary of the last Write or Read) as UTF-8 text";
  c.define = [](CLI::App& sub) {
    auto* path = sub.add_flag("--path", g_log.pathOnly, "Print only the log's path");
    sub.add_flag("--clear", g_log.clear, "Empty the log")->excludes(path);
  };
  c.run = RunLog;
  return c;
}

const RegisterHostCommand kLog{LogCommandLine()};

}  // namespace
}  // namespace tagwell
