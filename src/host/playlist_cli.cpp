// `tagwell playlist WORKBOOK [-o FILE] [--format F]`: the Make Playlist command
// on the selected rows of a saved list workbook, with the save dialog answered
// by the command line (file name, and the file type from --format or the name's extension).

#include <cstdio>
#include <string>

#include "core/addin.h"
#include "core/settings.h"
#include "host/answering_application.h"
#include "host/codepage_option.h"
#include "host/host_commands.h"
#include "host/workbook_cli.h"
#include "playlist/make_playlist.h"
#include "playlist/playlist_formats.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {

struct PlaylistOptions {
  WorkbookCommandOptions workbook;
  std::string output;
  std::string format;
  bool absolute = false;
  bool force = false;
  bool noOpen = false;
};
PlaylistOptions g_playlist;

// The extension each format's file type adds to a name typed without one.
constexpr const char16_t* kExtensions[] = {u".m3u", u".m3u", u".m3u8", u".wpl"};

// --format as a format index; -1 when it names none.
int32_t FormatFromName(const std::string& name) {
  if (name == "m3u" || name == "0") return kPlaylistM3uAnsi;
  if (name == "m3u-short" || name == "1") return kPlaylistM3uAnsiShort;
  if (name == "m3u8" || name == "2") return kPlaylistM3u8;
  if (name == "wpl" || name == "3") return kPlaylistWpl;
  return -1;
}

// The extension of a file name ("" when it has none), in lower case.
std::u16string Extension(std::u16string_view path) {
  const std::u16string name = PathFileName(path);
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) return {};
  std::u16string ext = name.substr(dot);
  for (char16_t& c : ext) c = AsciiLower(c);
  return ext;
}

// "1 track", "12 tracks".
std::string Count(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The result line, and how many rows are not in the playlist and why.
void ReportOutcome(int status, const PlaylistOutcome& done, const std::u16string& path) {
  if (!done.ran) return;  // another host, or a workbook that did not open: said already
  if (done.rowsWithoutMp3 > 0) {
    std::fprintf(stderr, "tagwell: %s left out: the path cell names no .mp3 file\n",
                 Count(done.rowsWithoutMp3, "row", "rows").c_str());
  }
  if (done.pathsLeftOut > 0) {
    std::fprintf(stderr, "tagwell: %s left out: the playlist cannot hold the path (named above)\n",
                 Count(done.pathsLeftOut, "track", "tracks").c_str());
  }
  if (done.titlesReplaced > 0) {
    std::fprintf(stderr, "tagwell: %s written with characters replaced (named above; m3u8 keeps them)\n",
                 Count(done.titlesReplaced, "title", "titles").c_str());
  }
  if (status == kExitOk && done.written) {
    std::fprintf(stderr, "tagwell: playlist of %s saved to %s\n", Count(done.tracks, "track", "tracks").c_str(),
                 ToUtf8(path).c_str());
  } else if (status == kExitCommandFailed && !done.written) {
    std::fprintf(stderr, "tagwell: no playlist written: %s\n",
                 done.collected == 0               ? "no selected row names an .mp3 file"
                 : done.pathsLeftOut == done.collected ? "the playlist can hold none of the tracks"
                                                       : "the file could not be made");
  }
}

int RunPlaylist() {
  const PlaylistOptions& o = g_playlist;
  int32_t format = -1;
  if (!o.format.empty()) {
    format = FormatFromName(o.format);
    if (format < 0) {
      std::fprintf(stderr, "tagwell: --format %s is not one of m3u, m3u-short, m3u8, wpl\n", o.format.c_str());
      return kExitUsage;
    }
  }
  // Without -o the dialog's own proposal: "New playlist" in the current folder.
  std::u16string path = o.output.empty() ? u"New playlist" : FromNativePath(o.output);
  if (!PathFull(path) || PathFileName(path).empty()) {
    std::fprintf(stderr, "tagwell: cannot use %s as the playlist file\n", o.output.c_str());
    return kExitUsage;
  }
  // A folder is opened as the dialog would, proposing its own name there.
  if (PathClassify(path) == 2) path += u"/New playlist";
  const std::u16string ext = Extension(path);
  if (format < 0) {
    if (ext.empty()) format = CurrentSettings().Int(PLAYLIST_DefaultFormat);
    else if (ext == u".m3u") format = kPlaylistM3uAnsi;
    else if (ext == u".m3u8") format = kPlaylistM3u8;
    else if (ext == u".wpl") format = kPlaylistWpl;
    else {
      std::fprintf(stderr, "tagwell: cannot tell the playlist format from %s; give --format\n",
                   ToUtf8(path).c_str());
      return kExitUsage;
    }
    if (format < kPlaylistM3uAnsi || format > kPlaylistWpl) format = kPlaylistWpl;
  }
  // As the dialog does: a name typed without extension gets the file type's.
  if (ext.empty()) path += kExtensions[format];
  if (const int checked = CheckOutputFile(path, o.force); checked != kExitOk) return checked;

  Spreadsheet().saveFileAnswer = SaveFileChoice{path, format + 1};
  if (o.absolute) SetShiftForRun(true);
  // A one-run override: put back before the settings may be saved at the end.
  SettingsTable& settings = CurrentSettings();
  const SettingValue openFolder = settings[PLAYLIST_OpenPlayListFolderAfterCreation];
  if (o.noOpen) settings[PLAYLIST_OpenPlayListFolderAfterCreation] = false;
  CommandReport report;
  const int status = RunCommandOnWorkbook(o.workbook, kCmdMakePlaylist, &report);
  settings[PLAYLIST_OpenPlayListFolderAfterCreation] = openFolder;
  ReportOutcome(status, report.playlist, path);
  return status;
}

HostCommand PlaylistCommandLine() {
  HostCommand c;
  c.name = "playlist";
  c.help = "Make a playlist (m3u, m3u8, wpl) from the selected rows of a list workbook";
  c.define = [](CLI::App& sub) {
    DefineWorkbookOptions(sub, g_playlist.workbook);
    DefineCodePageOption(sub);
    sub.add_option("-o,--output", g_playlist.output,
                   "Playlist file (default: \"New playlist\" in the current folder, with the format's extension)");
    sub.add_option("--format", g_playlist.format,
                   "m3u (8-bit), m3u-short (8-bit, short names), m3u8 (UTF-8) or wpl (default: from the extension, "
                   "else the last format used)");
    sub.add_flag("--absolute", g_playlist.absolute, "Write absolute track paths (as SHIFT)");
    sub.add_flag("--force", g_playlist.force, "Replace the playlist file when it exists");
    sub.add_flag("--no-open", g_playlist.noOpen, "Do not open the playlist's folder afterwards (this run only)");
  };
  c.run = RunPlaylist;
  return c;
}

const RegisterHostCommand kPlaylist{PlaylistCommandLine()};

}  // namespace
}  // namespace tagwell
