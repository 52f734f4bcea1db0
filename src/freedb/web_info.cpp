// The Web Info dialog's routines: query the server for the selected rows,
// offer the matching albums and the code pages that can make their text
// readable, and write the chosen album to an album sheet.

#include "freedb/web_info.h"

#include "freedb/album_sheet.h"
#include "freedb/cddb_query.h"
#include "freedb/xmcd_parser.h"
#include "listsheet/list_sheet.h"
#include "support/codepages.h"
#include "support/dialogs.h"
#include "support/text.h"

namespace tagwell {
namespace {

constexpr int32_t kHelpTopicWebInfo = 13;
constexpr int32_t kHelpTopicWebInfoOther = 12;

WebInfoFrontEnd* g_frontEnd = nullptr;

// Without anyone to answer: query, and take the default button once.
class DefaultFrontEnd final : public WebInfoFrontEnd {
 public:
  bool Run(WebInfoDialog& dialog) override {
    dialog.Raise(kWebInfoQuery);
    if (!dialog.matchesPresent) return false;
    dialog.Raise(kWebInfoGetAlbumInfo);
    return dialog.lastAlbumSheet != nullptr;
  }
};

// Why a read answer is not an entry: the server's status line, or the start
// of a text that is no CDDB answer at all.
std::u16string NotAnEntry(std::u16string_view answer, int32_t code) {
  std::u16string line(answer.substr(0, answer.find_first_of(u"\r\n")));
  line = TrimBlanks(line);
  if (line.size() > 200) line = line.substr(0, 200) + u"\u2026";
  if (code == 0) return u"The server did not answer with a CDDB entry: " + line;
  return u"The server sent no entry; it answered: " + line;
}

}  // namespace

void SetWebInfoFrontEnd(WebInfoFrontEnd* frontEnd) { g_frontEnd = frontEnd; }

void WebInfoDialog::Raise(int32_t event) {
  switch (event) {
    case kWebInfoInitialise: Initialise(); break;
    case kWebInfoEncodingChanged: EncodingChanged(); break;
    case kWebInfoQuery: Query(); break;
    case kWebInfoGetAlbumInfo: GetAlbumInfo(); break;
    case kWebInfoCancel: Cancel(); break;
    case kWebInfoHelp: Help(); break;
    default: break;
  }
}

void WebInfoDialog::Initialise() {
  caption = std::u16string(kProductName) + u": WEB info";
  status = std::u16string(kWebInfoHint);
  encodings.clear();
  const CodePageChoices& choices = context_->codePages;
  for (int32_t i = 0; i <= choices.count && static_cast<size_t>(i) < choices.names.size(); ++i) {
    encodings.emplace_back(i, choices.names[i]);
  }
  if (encodings.empty()) encodings.emplace_back(0, u"Unicode");
  encodingIndex = 0;
  albums.clear();
  albumIndex = -1;
  DisableAlbumControls();
  labelSelectEncoding.enabled = false;
  comboEncoding = {false, true};
  defaultButton = u"Button_QueryFreeDB";
  lastAlbumSheet = nullptr;
  readFailure.clear();
  open = true;
}

void WebInfoDialog::DisableAlbumControls() {
  labelSelectAlbum.enabled = false;
  comboAlbums = {false, true};
  buttonGetAlbumInfo.enabled = false;
}

void WebInfoDialog::EncodingChanged() {
  const CodePageChoices& choices = context_->codePages;
  if (encodingIndex < 0 || encodingIndex > choices.count ||
      static_cast<size_t>(encodingIndex) >= choices.numbers.size()) {
    encodingIndex = 0;
  } else if (encodingIndex != 0 && !SystemCodePages().IsValid(choices.numbers[encodingIndex])) {
    encodingIndex = 0;
  }
  const int32_t keep = albumIndex;
  albums.clear();
  for (const auto& [index, line] : matchLines) {
    std::u16string text = line;
    RedecodeText(choices, text, encodingIndex, true);
    albums.emplace_back(index, std::move(text));
  }
  albumIndex = (keep >= 0 && keep < static_cast<int32_t>(albums.size())) ? keep : (albums.empty() ? -1 : 0);
}

void WebInfoDialog::Query() {
  matchesPresent = false;
  HostApplication* app = context_->command.workbooks;
  queryAddress = QueryAddress(app, discId);
  if (queryAddress.empty()) {
    status = std::u16string(kWebInfoHint);
    DisableAlbumControls();
    comboAlbums = {false, true};
    labelSelectEncoding.enabled = false;
    comboEncoding = {false, true};
    return;
  }
  status = std::u16string(kWebInfoWait);
  palette = {};
  if (app != nullptr) {
    if (Workbook* book = app->ActiveWorkbook()) palette = book->Colors();
  }
  // The match lines are kept as received: the encoding list goes back to
  // "Unicode" below, and a later choice re-decodes them from this form.
  if (g_frontEnd) g_frontEnd->Waiting(*this, WebInfoRequest::kQuery, queryAddress);
  const FreedbAnswer answer = FreedbGet(*context_, queryAddress, 0);
  const AnswerSplit split = SplitAnswer(answer.text);
  if (answer.arrived && (split.code == 200 || split.code == 210 || split.code == 211)) {
    status = split.code == 200 ? u"Found exact match" : split.code == 210 ? u"Found exact matches"
                                                                           : u"Found inexact matches";
    matchLines.clear();
    for (size_t i = 0; i < split.lines.size(); ++i) matchLines.emplace_back(static_cast<int32_t>(i), split.lines[i]);
    matchesPresent = !matchLines.empty();
    albums = matchLines;
    albumIndex = albums.empty() ? -1 : 0;
    labelSelectAlbum.enabled = true;
    comboAlbums = {true, false};
    buttonGetAlbumInfo.enabled = matchesPresent;
    defaultButton = matchesPresent ? u"Button_GetAlbumInfo" : u"Button_Help";
    if (encodingIndex != 0) {
      encodingIndex = 0;
      EncodingChanged();
    }
    comboEncoding = {true, false};
    labelSelectEncoding.enabled = true;
    return;
  }
  // A server message, an error code, or a failure text: shown as the status.
  status = (!answer.arrived || split.lines.empty()) ? answer.text : split.lines.front();
  DisableAlbumControls();
  defaultButton = u"Button_Help";
  comboEncoding = {false, true};
  labelSelectEncoding.enabled = false;
}

void WebInfoDialog::GetAlbumInfo() {
  if (!matchesPresent || albumIndex < 0 || albumIndex >= static_cast<int32_t>(albums.size())) return;
  const std::u16string& matchLine = albums[albumIndex].second;
  const std::u16string readAddress = ReadAddress(matchLine);
  lastAlbumSheet = nullptr;
  lastAlbum = {};
  if (readAddress.empty()) {
    readFailure = u"The match line \"" + matchLine + u"\" is not a category, an 8-digit hexadecimal disc ID "
                  u"and a title, separated by blanks.";
    context_->command.dialogs->Show(u"Please try other encoding or return to Unicode default",
                                    std::u16string(kProductName) + u": Invalid encoding selected",
                                    MessageIcon::Warning);
    return;
  }
  const std::u16string before = status;
  status = std::u16string(kWebInfoWait);
  if (g_frontEnd) g_frontEnd->Waiting(*this, WebInfoRequest::kRead, readAddress);
  const FreedbAnswer answer = FreedbGet(*context_, readAddress, encodingIndex);
  // A read that failed, whose entry was cut short, or that brought the
  // server's error (such as 401, no such entry) instead of the entry is no
  // album: it writes no sheet, and the status says why.
  const int32_t code = answer.arrived ? SplitAnswer(answer.text).code : 0;
  if (!answer.arrived || !IsCompleteAnswer(answer.text) || code != 210) {
    readFailure = !answer.arrived                  ? answer.text
                  : !IsCompleteAnswer(answer.text) ? std::u16string(kWebInfoCutAnswer)
                                                   : NotAnEntry(answer.text, code);
    status = readFailure;
    return;
  }
  readFailure.clear();
  status = before;
  lastAlbumSheet = WriteAlbumSheet(context_->command, answer.text, palette, discId);
  lastAlbum = lastAlbumSheet != nullptr ? ParseAlbum(answer.text) : AlbumInfo{};
}

void WebInfoDialog::Cancel() { open = false; }

void WebInfoDialog::Help() {
  context_->help.ShowTopic(shownPage == 0 ? kHelpTopicWebInfo : kHelpTopicWebInfoOther);
}

void WebInfoDialog::Terminate() { open = false; }

WebInfoOutcome WebInfoCommand(WebInfoContext& context) {
  WebInfoDialog dialog(context);
  dialog.Raise(kWebInfoInitialise);
  DefaultFrontEnd fallback;
  WebInfoFrontEnd& frontEnd = g_frontEnd ? *g_frontEnd : fallback;
  WebInfoOutcome outcome;
  outcome.done = frontEnd.Run(dialog);
  dialog.Terminate();
  outcome.albumSheet = dialog.lastAlbumSheet;
  return outcome;
}

}  // namespace tagwell
