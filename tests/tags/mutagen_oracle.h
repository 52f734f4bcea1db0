// mutagen as an independent reader in the tag tests: the frames it reads from a
// file, as sorted lines, to compare with what our reader or writer says.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/id3_builder.h"
#include "support/text.h"

namespace tagwell::test {

// A frame's values as the lines below show them: "ID=value|value".
inline std::string ValueLine(std::u16string_view id, const std::vector<std::u16string>& values) {
  std::string line = ToUtf8(id) + "=";
  for (size_t i = 0; i < values.size(); ++i) line += (i > 0 ? "|" : "") + ToUtf8(values[i]);
  return line;
}

// The frames of a file's ID3v2 tag as mutagen reads them (without converting
// between versions), sorted: "ID=value|value" for text frames other than TXXX,
// "PRIV:owner=<hex data>" for private frames; other frames are left out. Nothing
// when Debian's Python with mutagen is not there. The script goes into `folder`.
inline std::optional<std::vector<std::string>> MutagenFrames(const TempFolder& folder,
                                                             const std::filesystem::path& file) {
  const char* python = "/usr/bin/python3";
  if (::access(python, X_OK) != 0) return std::nullopt;
  const std::string script =
      "import sys\n"
      "try:\n"
      "    from mutagen.id3 import ID3\n"
      "except ImportError:\n"
      "    sys.exit(3)\n"
      "tags = ID3(sys.argv[1], translate=False)\n"
      "for frame in tags.values():\n"
      "    if frame.FrameID == 'PRIV':\n"
      "        print('PRIV:' + frame.owner + '=' + frame.data.hex())\n"
      "    elif frame.FrameID.startswith('T') and frame.FrameID != 'TXXX':\n"
      "        print(frame.FrameID + '=' + '|'.join(str(t) for t in frame.text))\n";
  const auto scriptPath = folder.Write("mutagen_frames.py", Str(script));
  FILE* pipe = ::popen(("PYTHONIOENCODING=utf-8 " + std::string(python) + " '" + scriptPath.string() + "' '" +
                        file.string() + "' 2>/dev/null")
                           .c_str(),
                       "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 3) return std::nullopt;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace tagwell::test
