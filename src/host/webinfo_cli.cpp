// `tagwell webinfo WORKBOOK`: the Web Info dialog answered from the command
// line. It queries the CDDB server for the selected rows, lists the matches,
// and writes the chosen album (--match, --encoding) to an album workbook file.

#include <cstdio>
#include <cstdlib>

#include "core/addin.h"
#include "core/code_page.h"
#include "core/settings.h"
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

// Filled by CLI11 through WebInfoCommandLine and read by RunWebInfo and CommandLineFrontEnd::Run,
// which reach it through the global g_webinfo.
struct WebInfoOptions {
  WorkbookCommandOptions book;
  std::string server;
  // An index into dialog.albums; Run checks it against the number of matches only after listing
  // them.
  int32_t match = 0;
  std::string encoding;  // a code page number, or "unicode"
  bool listOnly = false;
  std::string output;    // the album workbook; default "FreeDB <disc ID>.xlsx"
};
WebInfoOptions g_webinfo;

// Shown both for a bad --server and for a bad TAGWELL_CDDB_SERVER.
constexpr const char* kServerForms =
    "give a host (host, host:port, http:// or https:// optional) or the address of its CDDB program "
    "(http://host/~cddb/cddb.cgi)";

// The status line for the terminal: line ends become blanks.
std::string OneLine(std::u16string_view text) {
  std::u16string line;
  // Carriage returns are dropped and line feeds become blanks, so "a\r\nb" prints as "a b".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') continue;
    line += text[i] == u'\n' ? u' ' : text[i];
  }
  return ToUtf8(line);
}

// The choices of the dialog's encoding list, as --encoding takes them: "unicode"
// and the number of each code page with its name, in the list's order.
std::string EncodingChoices() {
  const CodePageChoices& choices = OfferedCodePages();
  std::string text = "  unicode  (the answer as the server sent it)\n";
  // Entry 0 is the hand-written unicode line, so the loop starts at 1 and stops at the shorter of
  // the two lists.
  for (size_t i = 1; i < choices.names.size() && i < choices.numbers.size(); ++i) {
    std::string name = ToUtf8(choices.names[i]);
    // The names start with their number ("1252  (ANSI - Latin I)").
    const std::string number = std::to_string(choices.numbers[i]);
    // rfind at position 0 tests for a prefix: a name "ANSI" with number 1252 becomes "1252  ANSI",
    // while "1252  (ANSI)" stays as it is.
    if (name.rfind(number, 0) != 0) name = number + "  " + name;
    text += "  " + name + "\n";
  }
  return text;
}

// The server's program address and, with the proxy option on, the proxy.
std::string ServerText() {
  std::string text = ToUtf8(CddbServer());
  const SettingsTable& settings = CurrentSettings();
  if (settings.Flag(WEB_ProxyUse)) text += " through the proxy " + ToUtf8(settings.Text(WEB_Proxy));
  return text;
}

// Stands in for the Web Info dialog's user: the command calls Waiting and Run, and Run records in
// exitStatus why it gave up, for RunWebInfo to return.
class CommandLineFrontEnd final : public WebInfoFrontEnd {
 public:
  int exitStatus = kExitOk;

  void Waiting(const WebInfoDialog& dialog, WebInfoRequest request, std::u16string_view) override {
    // A query names the disc ID; any other request names the category and disc ID of the chosen
    // match.
    const std::string what = request == WebInfoRequest::kQuery
                                 ? "disc ID " + ToUtf8(dialog.discId)
                                 : "the entry " + ToUtf8(EntryOf(dialog.albums[dialog.albumIndex].second));
    std::fprintf(stderr, "tagwell: asking %s for %s \u2026 (up to %d s)\n", ServerText().c_str(), what.c_str(),
                 kCddbTimeoutSeconds);
  }

  bool Run(WebInfoDialog& dialog) override {
    int32_t encodingEntry = 0;
    // --encoding is checked before the server is asked, so a bad code page costs no network query.
    if (!g_webinfo.encoding.empty() && !FindEncoding(dialog, encodingEntry)) {
      std::fprintf(stderr, "tagwell: --encoding %s is not one of the offered code pages, which are:\n%s",
                   g_webinfo.encoding.c_str(), EncodingChoices().c_str());
      exitStatus = kExitUsage;
      return false;
    }
    dialog.Raise(kWebInfoQuery);
    std::fprintf(stderr, "tagwell: %s\n", OneLine(dialog.status).c_str());
    // With no matches, the status line just printed is the only report and exitStatus stays
    // kExitOk.
    if (!dialog.matchesPresent) return false;
    // Entry 0 is unicode, which is already the dialog's encoding, so no change is raised for it.
    if (encodingEntry != 0) {
      dialog.encodingIndex = encodingEntry;
      dialog.Raise(kWebInfoEncodingChanged);
      // The encoding-change handler can put the index back; this comparison is how an uninstalled
      // code page shows up here.
      if (dialog.encodingIndex != encodingEntry) {
        std::fprintf(stderr, "tagwell: code page %s is not installed; the text stays as received\n",
                     g_webinfo.encoding.c_str());
      }
    }
    // Matches go to stdout as "index<TAB>line" and are flushed, so they come out before the later
    // stderr lines.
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

    // With no -o, the name is made from the disc ID: "FreeDB " + disc ID + ".xlsx".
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

    // Cancel follows GetAlbumInfo to close the dialog; a null lastAlbumSheet afterwards means the
    // album was not read.
    dialog.Raise(kWebInfoGetAlbumInfo);
    dialog.Raise(kWebInfoCancel);
    if (dialog.lastAlbumSheet == nullptr) {
      // A failed read is a failure of the command: no album sheet, the reason here.
      std::fprintf(stderr, "tagwell: the album could not be read: %s\n",
                   dialog.readFailure.empty() ? "no album sheet was made" : OneLine(dialog.readFailure).c_str());
      // An empty address from the match line gets a hint that depends on whether a code page was
      // applied to it.
      if (ReadAddress(dialog.albums[dialog.albumIndex].second).empty()) {
        std::fprintf(stderr, "tagwell: %s\n",
                     dialog.encodingIndex == 0
                         ? "the server sent the line so; another --match may name a usable entry"
                         : "decoded with --encoding it lost its form; try another code page or unicode");
      }
      exitStatus = kExitCommandFailed;
      return false;
    }
    Workbook& album = dialog.lastAlbumSheet->Parent();
    // A workbook already at the output path (opened by OpenAlbumWorkbook) is saved in place;
    // otherwise SaveAs writes it there as .xlsx.
    const HostResult saved =
        album.FullName() == output ? album.Save() : album.SaveAs(output, host::kFileFormatWorkbook);
    if (!saved.ok()) {
      std::fprintf(stderr, "tagwell: could not save %s: %s\n", ToUtf8(output).c_str(),
                   ToUtf8(saved.message).c_str());
      exitStatus = kExitCommandFailed;
      return false;
    }
    const AlbumInfo& entry = dialog.lastAlbum;
    std::u16string disc = entry.albumTitle;
    // The disc is described as "artist / title" when an artist is known, and as "disc <ID>" when
    // the result is empty.
    if (!entry.albumArtist.empty()) disc = entry.albumArtist + u" / " + disc;
    std::fprintf(stderr, "tagwell: album sheet %s written to %s: %d %s of %s\n",
                 ToUtf8(dialog.lastAlbumSheet->Name()).c_str(), ToUtf8(output).c_str(), entry.trackCount,
                 entry.trackCount == 1 ? "track" : "tracks",
                 disc.empty() ? ToUtf8(u"disc " + entry.discId).c_str() : ToUtf8(disc).c_str());
    return true;
  }

 private:
  // The category and disc ID of a match line ("rock 1502d003").
  static std::u16string EntryOf(std::u16string_view matchLine) {
    // The slice ends at the second blank: "rock 1502d003 Artist / Title" gives "rock 1502d003"; a
    // line with fewer than two blanks is returned whole.
    const size_t second = matchLine.find(u' ', matchLine.find(u' ') + 1);
    return std::u16string(matchLine.substr(0, second));
  }

  // The entry of the code page given with --encoding (its number, or "unicode").
  static bool FindEncoding(const WebInfoDialog& dialog, int32_t& entry) {
    // "unicode" is matched case-insensitively and means entry 0.
    if (EqualsNoCase(FromUtf8(g_webinfo.encoding), u"unicode")) {
      entry = 0;
      return true;
    }
    char* end = nullptr;
    const long number = std::strtol(g_webinfo.encoding.c_str(), &end, 10);
    // The whole argument must be a decimal number, so "" and "1252x" are rejected.
    if (end == g_webinfo.encoding.c_str() || *end != '\0') return false;
    const CodePageChoices& choices = OfferedCodePages();
    for (const auto& [index, name] : dialog.encodings) {
      // The dialog's entries index the offered code page numbers; an index beyond that list is
      // never matched.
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
    // Workbooks are counted from 1; whether the file was already open decides below whether a
    // rejected workbook gets closed.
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
    // Only a workbook whose Title property equals AlbumWorkbookTitle for this disc ID is accepted.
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
    std::fprintf(stderr, "tagwell: --server %s is not a CDDB server address: %s\n", g_webinfo.server.c_str(),
                 kServerForms);
    return kExitUsage;
  }
  if (g_webinfo.server.empty()) {
    // The variable is only checked here; an empty value counts as not set.
    const char* env = std::getenv("TAGWELL_CDDB_SERVER");
    if (env != nullptr && *env != '\0' && !IsUsableServerAddress(env)) {
      std::fprintf(stderr, "tagwell: TAGWELL_CDDB_SERVER is not a CDDB server address: %s\n", kServerForms);
      return kExitUsage;
    }
  }
  CommandLineFrontEnd frontEnd;
  // The front end is a local, so it is removed again before RunWebInfo returns.
  SetWebInfoFrontEnd(&frontEnd);
  const int status = RunCommandOnWorkbook(g_webinfo.book, kCmdWebInfo);
  SetWebInfoFrontEnd(nullptr);
  // A reason recorded by the front end wins over the status of the command run.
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
                   "CDDB server: host[:port] or http(s)://host[:port][/path/cddb.cgi] (default: "
                   "$TAGWELL_CDDB_SERVER, else " + std::string(kDefaultCddbServer) + ToUtf8(kCddbPath) + ")");
    sub.add_option("--match", g_webinfo.match, "The match to read, counted from 0 (default 0)");
    sub.add_option("--encoding", g_webinfo.encoding,
                   "Code page that makes the server's text readable: unicode (default) or a number listed below");
    // The footer is built when help is shown, so it lists the code pages OfferedCodePages gives at
    // that time.
    sub.footer([] {
      return "The server is reached directly unless the options' proxy is on (tagwell options); http_proxy and\n"
             "the other proxy variables of the environment are not used.\n\n"
             "Code pages for --encoding (the choices of the Web Info dialog):\n" + EncodingChoices();
    });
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
