// The two CDDB-over-HTTP requests (query by disc ID and offsets, read of one
// entry), the server they go to, and the GET that fetches an answer as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "freedb/web_info_context.h"

namespace tagwell {

class HostApplication;

// The server used when neither the command line nor TAGWELL_CDDB_SERVER names one.
inline constexpr std::string_view kDefaultCddbServer = "http://gnudb.gnudb.org";
// How long each request may take, in seconds (every time-out and the wait).
inline constexpr int32_t kCddbTimeoutSeconds = 60;
// The request path on a server named without one.
inline constexpr std::u16string_view kCddbPath = u"/~cddb/cddb.cgi";

// The address of the server's CDDB program ("http://host:8080/~cddb/cddb.cgi"),
// to which the requests add their query. Chosen with SetCddbServer, else from
// TAGWELL_CDDB_SERVER, else the default.
std::u16string CddbServer();
// Sets the server; false (nothing changed) unless `url` is usable (below).
bool SetCddbServer(std::string_view url);
// The program address a server text names, "" when it names none. The text is
// a host with an optional port ("host", "host:8880", "[::1]:80"), an http or
// https address of one ("http://host:8880/"), or the full address of the CGI
// program ("http://host/~cddb/cddb.cgi"); without a scheme http is meant and
// without a path kCddbPath. A query, fragment or user name is refused, so
// that the requests alone decide what is asked.
std::string CddbProgramAddress(std::string_view url);
// Whether `url` is acceptable as a server address.
bool IsUsableServerAddress(std::string_view url);

// Percent-escapes everything but letters, digits and "-._~" (UTF-8 bytes), so
// that outside text cannot change the request's structure.
std::u16string EscapeQueryWord(std::u16string_view word);

// The query address of the rows selected in `workbooks` and their disc ID; both
// "" when the selection does not qualify.
std::u16string QueryAddress(HostApplication* workbooks, std::u16string& discId);
// The query address for a disc ID and offset text ("n+150+...+total").
std::u16string QueryAddressFor(std::u16string_view discId, std::u16string_view offsetText);
// The read address of one match line ("category discid title"); "" unless the
// line splits into three parts at its first two blanks and the second is 8
// hexadecimal digits.
std::u16string ReadAddress(std::u16string_view matchLine);

struct FreedbAnswer {
  bool arrived = false;  // an answer came; otherwise `text` says what failed
  std::u16string text;
};

// GETs the address with the settings' proxy and the time-outs, decodes the
// answer by its declared charset (UTF-8 when none is declared and the bytes are
// valid UTF-8, otherwise one character per byte), then re-decodes non-ASCII
// text through entry `encodingEntry` of the context's code pages.
FreedbAnswer FreedbGet(const WebInfoContext& context, std::u16string_view address, int32_t encodingEntry);

}  // namespace tagwell
