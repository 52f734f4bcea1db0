// `tagwell webinfo WORKBOOK`: the Web Info dialog answered from the command
// line. It queries the CDDB server for the selected rows, lists the matches,
// and writes the chosen album (--match, --encoding) to an album workbook file.

#include <cstdio>
#include <cstdlib>

#include "core/addin.h"
#include "core/addin_state.h"
#include "freedb/album_sheet.h"
#include "freedb/cddb_query.h"
#include "freedb/web_info.h"
#include "host/answering_application.h"
#include "host/host_commands.h"
#include "host/workbook_cli.h"
#include "support/host_values.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {

struct WebInfoOptions {
  WorkbookCommandOptions book;
  std::string server;
  int32_t match = 0;
  std::string encoding;  // a code page number, or "unicode"
  bool listOnly = false;
  std::string output;    // the album workbook; default "FreeDB <disc ID>.xlsx"
};
WebInfoOptions g_webinfo;

// The status line for the terminal: line ends become blanks.
std::string OneLine(std::u16string_view text) {
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') continue;
    line += text[i] == u'\n' ? u' ' : text[i];
  }
  return ToUtf8(line);
}

class CommandLineFrontEnd final : public WebInfoFrontEnd {
 public:
  int exitStatus = kExitOk;

  bool Run(WebInfoDialog& dialog) override {
    int32_t encodingEntry = 0;
    if (!g_webinfo.encoding.empty() && !FindEncoding(dialog, encodingEntry)) {
      std::fprintf(stderr, "tagwell: --encoding %s is not one of the offered code pages\n",
                   g_webinfo.encoding.c_str());
      exitStatus = kExitUsage;
      return false;
    }
    dialog.Raise(kWebInfoQuery);
    if (!dialog.discId.empty()) std::fprintf(stderr, "tagwell: disc ID %s\n", ToUtf8(dialog.discId).c_str());
    std::fprintf(stderr, "tagwell: %s\n", OneLine(dialog.status).c_str());
    if (!dialog.matchesPresent) return false;
    if (encodingEntry != 0) {
      dialog.encodingIndex = encodingEntry;
      dialog.Raise(kWebInfoEncodingChanged);
      if (dialog.encodingIndex != encodingEntry) {
        std::fprintf(stderr, "tagwell: code page %s is not installed; the text stays as received\n",
                     g_webinfo.encoding.c_str());
      }
    }
    for (const auto& [index, line] : dialog.albums) std::printf("%d\t%s\n", index, ToUtf8(line).c_str());
    std::fflush(stdout);
    if (g_webinfo.listOnly) return true;

    if (g_webinfo.match < 0 || g_webinfo.match >= static_cast<int32_t>(dialog.albums.size())) {
      std::fprintf(stderr, "tagwell: --match %d is not one of the %zu matches\n", g_webinfo.match,
                   dialog.albums.size());
      exitStatus = kExitUsage;
      return false;
    }
    dialog.albumIndex = g_webinfo.match;

    std::u16string output = FromUtf8(g_webinfo.output.empty() ? "FreeDB " + ToUtf8(dialog.discId) + ".xlsx"
                                                              : g_webinfo.output);
    if (!PathFull(output) || !ParentFolderExists(output)) {
      std::fprintf(stderr, "tagwell: cannot write the album workbook %s\n", ToUtf8(output).c_str());
      exitStatus = kExitUsage;
      return false;
    }
    // The album workbook is saved over: not while a spreadsheet program has it open.
    if (PathExists(output) && !g_webinfo.book.force && RefuseWorkbookOpenElsewhere(output) != kExitOk) {
      exitStatus = kExitCommandFailed;
      return false;
    }
    if (PathExists(output) && !OpenAlbumWorkbook(output, dialog.discId)) {
      exitStatus = kExitUsage;
      return false;
    }

    dialog.Raise(kWebInfoGetAlbumInfo);
    dialog.Raise(kWebInfoCancel);
    if (dialog.lastAlbumSheet == nullptr) {
      // A failed read is a failure of the command: no album sheet, the reason here.
      std::fprintf(stderr, "tagwell: the album could not be read: %s\n",
                   dialog.readFailure.empty() ? "no album sheet was made" : OneLine(dialog.readFailure).c_str());
      exitStatus = kExitCommandFailed;
      return false;
    }
    std::fprintf(stderr, "tagwell: album sheet %s written\n", ToUtf8(dialog.lastAlbumSheet->Name()).c_str());
    Workbook& album = dialog.lastAlbumSheet->Parent();
    const HostResult saved =
        album.FullName() == output ? album.Save() : album.SaveAs(output, host::kFileFormatWorkbook);
    if (!saved.ok()) {
      std::fprintf(stderr, "tagwell: could not save %s: %s\n", ToUtf8(output).c_str(),
                   ToUtf8(saved.message).c_str());
      exitStatus = kExitCommandFailed;
      return false;
    }
    std::fprintf(stderr, "tagwell: album workbook saved to %s\n", ToUtf8(output).c_str());
    return true;
  }

 private:
  // The entry of the code page given with --encoding (its number, or "unicode").
  static bool FindEncoding(const WebInfoDialog& dialog, int32_t& entry) {
    if (EqualsNoCase(FromUtf8(g_webinfo.encoding), u"unicode")) {
      entry = 0;
      return true;
    }
    char* end = nullptr;
    const long number = std::strtol(g_webinfo.encoding.c_str(), &end, 10);
    if (end == g_webinfo.encoding.c_str() || *end != '\0') return false;
    const CodePageChoices& choices = State().codePageChoices;
    for (const auto& [index, name] : dialog.encodings) {
      if (static_cast<size_t>(index) < choices.numbers.size() && choices.numbers[index] == static_cast<uint32_t>(number)) {
        entry = index;
        return true;
      }
    }
    return false;
  }

  // An existing output file is opened so that the new sheet joins it; it must
  // be the album workbook of this disc, never any other file.
  static bool OpenAlbumWorkbook(const std::u16string& path, std::u16string_view discId) {
    AnsweringApplication& app = Spreadsheet();
    bool wasOpen = false;
    for (int32_t i = 1; i <= app.WorkbookCount(); ++i) {
      if (Workbook* open = app.WorkbookAt(i); open != nullptr && open->FullName() == path) wasOpen = true;
    }
    HostResult failure;
    Workbook* book = app.OpenWorkbook(path, &failure);
    if (book == nullptr) {
      std::fprintf(stderr, "tagwell: %s exists and cannot be opened: %s\n", ToUtf8(path).c_str(),
                   ToUtf8(failure.message).c_str());
      return false;
    }
    if (book->DocumentProperty(u"Title") != AlbumWorkbookTitle(discId)) {
      std::fprintf(stderr, "tagwell: %s exists and is not the album workbook of disc %s; choose another -o\n",
                   ToUtf8(path).c_str(), ToUtf8(discId).c_str());
      if (!wasOpen) book->Close();
      return false;
    }
    return true;
  }
};

int RunWebInfo() {
  if (!g_webinfo.server.empty() && !SetCddbServer(g_webinfo.server)) {
    std::fprintf(stderr, "tagwell: --server %s is not an http:// or https:// address of a host and port\n",
                 g_webinfo.server.c_str());
    return kExitUsage;
  }
  if (g_webinfo.server.empty()) {
    const char* env = std::getenv("TAGWELL_CDDB_SERVER");
    if (env != nullptr && *env != '\0' && !IsUsableServerAddress(env)) {
      std::fprintf(stderr, "tagwell: TAGWELL_CDDB_SERVER is not an http:// or https:// address of a host and port\n");
      return kExitUsage;
    }
  }
  CommandLineFrontEnd frontEnd;
  SetWebInfoFrontEnd(&frontEnd);
  const int status = RunCommandOnWorkbook(g_webinfo.book, kCmdWebInfo);
  SetWebInfoFrontEnd(nullptr);
  return frontEnd.exitStatus != kExitOk ? frontEnd.exitStatus : status;
}

HostCommand WebInfoCommandLine() {
  HostCommand c;
  c.name = "webinfo";
  c.help = "Look up the album of the selected rows on a CDDB server";
  c.define = [](CLI::App& sub) {
    DefineWorkbookOptions(sub, g_webinfo.book);
    DefineForceOption(sub, g_webinfo.book);
    sub.add_option("--server", g_webinfo.server,
                   "CDDB server, e.g. http://host:8880 (default: $TAGWELL_CDDB_SERVER, else " +
                       std::string(kDefaultCddbServer) + ")");
    sub.add_option("--match", g_webinfo.match, "The match to read, counted from 0 (default 0)");
    sub.add_option("--encoding", g_webinfo.encoding,
                   "Code page number that makes the server's text readable, or unicode (default)");
    sub.add_flag("--list", g_webinfo.listOnly, "Only list the matches");
    sub.add_option("-o,--output", g_webinfo.output,
                   "Album workbook to write or add to (default: \"FreeDB <disc ID>.xlsx\")");
  };
  c.run = RunWebInfo;
  return c;
}

const RegisterHostCommand kWebInfoCommand{WebInfoCommandLine()};

}  // namespace
}  // namespace tagwell
