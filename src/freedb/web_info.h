// The Web Info dialog (frmWEBinfo): its controls and values, one routine per
// event, and the command that shows it. Front-ends (the terminal, tests)
// drive it by setting control values and raising events.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "freedb/web_info_context.h"
#include "freedb/xmcd_parser.h"
#include "support/workbook.h"

namespace tagwell {

// Events by number.
enum WebInfoEvent : int32_t {
  kWebInfoInitialise = 0,
  kWebInfoEncodingChanged = 100,
  kWebInfoQuery = 101,
  kWebInfoGetAlbumInfo = 200,
  kWebInfoCancel = 201,
  kWebInfoHelp = 202,
};

struct DialogControl {
  bool enabled = true;
  bool transparent = false;
};

// A two-column list: entry index and text.
using DialogList = std::vector<std::pair<int32_t, std::u16string>>;

inline constexpr std::u16string_view kWebInfoHint =
    u"Select all music files from a single album,\r\nsorted so as they appear on the original CD";
inline constexpr std::u16string_view kWebInfoWait = u"Querying FreeDB server. Please wait\u2026";
inline constexpr std::u16string_view kWebInfoCutAnswer =
    u"The FreeDB answer was cut short: it ends before its closing line.";

class WebInfoDialog {
 public:
  // A dialog of the command whose context is `context`.
  explicit WebInfoDialog(WebInfoContext& context) : context_(&context) {}

  // Runs the routine of an event.
  void Raise(int32_t event);
  void Initialise();
  void EncodingChanged();
  void Query();
  void GetAlbumInfo();
  void Cancel();
  void Help();
  void Terminate();

  // ---- Controls ----
  std::u16string caption;
  std::u16string status;  // Label_Status
  DialogControl labelSelectAlbum;
  DialogControl comboAlbums;
  DialogList albums;       // ComboBox_Albums
  int32_t albumIndex = -1; // selected entry; -1 for none
  DialogControl labelSelectEncoding;
  DialogControl comboEncoding;
  DialogList encodings;    // ComboBox_Encoding
  int32_t encodingIndex = 0;
  DialogControl buttonGetAlbumInfo;
  std::u16string defaultButton;  // name of the default button
  int32_t shownPage = 0;         // page of MultiPage_WEB_info on show
  bool open = false;

  // ---- State kept between queries ----
  std::u16string queryAddress;
  std::u16string discId;
  DialogList matchLines;
  bool matchesPresent = false;
  HostPalette palette{};
  Worksheet* lastAlbumSheet = nullptr;  // the sheet the last Get album info wrote
  AlbumInfo lastAlbum;                  // and the entry it holds
  // Why the last Get album info wrote no sheet: the match line does not name
  // an entry, or the read failed (no answer, an answer over the size cap or
  // cut short, or the server's error instead of the entry); "" when it wrote one.
  std::u16string readFailure;

 private:
  void DisableAlbumControls();

  WebInfoContext* context_;
};

// The two requests the dialog sends.
enum class WebInfoRequest { kQuery, kRead };

// Whoever answers the dialog. The front-end shows it, sets values and raises
// events until the user closes it; it returns whether the command did its work.
class WebInfoFrontEnd {
 public:
  virtual ~WebInfoFrontEnd() = default;
  virtual bool Run(WebInfoDialog& dialog) = 0;
  // The dialog shows its wait text and is about to block for the server's
  // answer (up to kCddbTimeoutSeconds); `address` is the request.
  virtual void Waiting(const WebInfoDialog&, WebInfoRequest, std::u16string_view /*address*/) {}
};
// Replaces the front-end; nullptr restores the non-interactive one, which
// queries and takes each default button.
void SetWebInfoFrontEnd(WebInfoFrontEnd* frontEnd);

// What a Web Info did: whether the front-end says the command did its work,
// and the album sheet it wrote (nullptr for none).
struct WebInfoOutcome {
  bool done = false;
  Worksheet* albumSheet = nullptr;
};

// The Web Info command: shows the dialog through the front-end.
WebInfoOutcome WebInfoCommand(WebInfoContext& context);

}  // namespace tagwell
