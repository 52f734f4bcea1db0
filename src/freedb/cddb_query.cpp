// Building the CDDB request addresses from checked, escaped parts and fetching
// an answer through the HttpClient, with the error texts the dialog shows.

#include "freedb/cddb_query.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "freedb/disc_id.h"
#include "freedb/xmcd_parser.h"
#include "support/codepages.h"
#include "support/http.h"
#include "support/settings_table.h"
#include "support/text.h"

namespace tagwell {
namespace {

// The fixed user and host words of the hello part.
constexpr std::u16string_view kHelloUser = u"tagwell";
constexpr std::u16string_view kHelloHost = u"localhost";
constexpr std::u16string_view kClientName = u"tagwell";
constexpr std::u16string_view kClientVersion = u"1.0.0";

constexpr int32_t kTimeoutMs = kCddbTimeoutSeconds * 1000;

// Function-local static that holds the server chosen by SetCddbServer, already normalized by
// CddbProgramAddress; it stays empty until the first accepted call, and CddbServer prefers it over
// the environment and the default.
std::optional<std::u16string>& ChosenServer() {
  static std::optional<std::u16string> server;
  return server;
}

// Checks only the digits and the letters a to f in either case; ReadAddress uses it to accept an
// 8-character disc ID.
bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Every word is escaped and the words are joined with "+", so with the fixed words above this
// gives "&hello=tagwell+localhost+tagwell+1.0.0&proto=6".
std::u16string HelloPart() {
  return u"&hello=" + EscapeQueryWord(kHelloUser) + u"+" + EscapeQueryWord(kHelloHost) + u"+" +
         EscapeQueryWord(kClientName) + u"+" + EscapeQueryWord(kClientVersion) + u"&proto=6";
}

// Accepts only well-formed UTF-8: a lead byte gives the sequence length, each following byte must
// be 10xxxxxx, and the value must not be overlong, above U+10FFFF or a surrogate; e.g. C3 A9 gives
// 0xE9 and passes, while C0 80 gives 0 below 0x80 and fails.
bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t more = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      more = 1, min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      more = 2, min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
      more = 3, min = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + more, so it must lie inside the bytes; a sequence cut
    // at the end fails.
    if (i + more >= bytes.size()) return false;
    // Keeps the lead byte's payload bits: mask 0x1f, 0x0f or 0x07 for one, two or three
    // continuation bytes.
    uint32_t value = c & (0x3f >> more);
    for (size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      value = (value << 6) | (next & 0x3f);
    }
    if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
    i += more + 1;
  }
  return true;
}

std::u16string Latin1(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  // The cast through unsigned char keeps bytes above 0x7F from turning into negative values.
  for (char b : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(b));
  return text;
}

// The Windows code page of a charset name; 0 when unknown.
uint32_t CodePageOfCharset(const std::string& charset) {
  if (charset == "utf-8" || charset == "utf8") return kCodePageUtf8;
  // "windows-1252" gives 1252; atoi gives 0 for a name without digits, which counts as unknown.
  // The comparisons are exact, so only lower-case names match.
  if (charset.rfind("windows-", 0) == 0) return static_cast<uint32_t>(std::atoi(charset.c_str() + 8));
  if (charset.rfind("cp", 0) == 0) return static_cast<uint32_t>(std::atoi(charset.c_str() + 2));
  if (charset.rfind("iso-8859-", 0) == 0) {
    const int part = std::atoi(charset.c_str() + 9);
    // "iso-8859-2" gives 28592; part 1 gives 0 here because DecodeBody handles Latin-1 before
    // calling.
    return part > 1 && part <= 16 ? static_cast<uint32_t>(28590 + part) : 0;
  }
  if (charset == "koi8-r") return 20866;
  if (charset == "koi8-u") return 21866;
  if (charset == "shift_jis") return 932;
  if (charset == "euc-jp") return 20932;
  if (charset == "gbk" || charset == "gb2312") return 936;
  if (charset == "big5") return 950;
  if (charset == "euc-kr") return 949;
  return 0;
}

// Order: Latin-1 or ASCII names; a known non-UTF-8 code page the system converter accepts; UTF-8
// when named or when the bytes validate; otherwise Latin-1, which decodes any bytes.
std::u16string DecodeBody(const std::string& body, const std::string& charset) {
  // Latin-1 and ASCII map each byte to the character of the same number.
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii") {
    return Latin1(body);
  }
  const uint32_t codePage = CodePageOfCharset(charset);
  if (codePage != 0 && codePage != kCodePageUtf8 && SystemCodePages().IsValid(codePage)) {
    return SystemCodePages().ToText({reinterpret_cast<const uint8_t*>(body.data()), body.size()}, codePage);
  }
  if (codePage == kCodePageUtf8 || IsValidUtf8(body)) return FromUtf8(body);
  return Latin1(body);
}

// A failure's description without its line ends.
std::u16string WithoutLineEnds(std::string_view description) {
  std::u16string text = FromUtf8(description);
  std::u16string out;
  // Only CR LF pairs are dropped; a lone CR or LF stays in the text.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string CddbProgramAddress(std::string_view url) {
  std::string scheme = "http://";
  for (const std::string_view known : {"http://", "https://"}) {
    if (url.size() >= known.size() && EqualsNoCase(FromUtf8(url.substr(0, known.size())), FromUtf8(known))) {
      scheme = std::string(known);
      url.remove_prefix(known.size());
      break;
    }
  }
  // Another scheme ("ftp://", "file:") is not a CDDB server.
  if (url.find("://") != std::string_view::npos) return {};
  const size_t slash = url.find('/');
  const std::string_view authority = url.substr(0, slash);
  // The path keeps its leading slash; without a slash the whole rest is the authority.
  std::string_view path = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  if (authority.empty()) return {};

  // The host: a name or IPv4 address, or an IPv6 literal in brackets.
  size_t i = 0;
  // A bracketed literal needs a closing bracket with something inside, holding only hex digits,
  // ":" and ".".
  if (authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return {};
    for (size_t k = 1; k < close; ++k) {
      const char c = authority[k];
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return {};
    }
    i = close + 1;
  } else {
    for (; i < authority.size() && authority[i] != ':'; ++i) {
      const char c = authority[i];
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return {};
    }
    // An empty host, as in ":8880", is refused.
    if (i == 0) return {};
  }
  if (i < authority.size()) {
    // After the host only ":" and one to five digits may follow, so "[::1]x" and "host:" fail, and
    // five digits keep port within a long before the range check.
    if (authority[i] != ':' || i + 1 == authority.size() || authority.size() - i - 1 > 5) return {};
    long port = 0;
    for (size_t k = i + 1; k < authority.size(); ++k) {
      if (!std::isdigit(static_cast<unsigned char>(authority[k]))) return {};
      port = port * 10 + (authority[k] - '0');
    }
    if (port < 1 || port > 65535) return {};
  }

  // The path: the characters of a URL path, "%" only before two hex digits.
  for (size_t k = 0; k < path.size(); ++k) {
    const char c = path[k];
    if (c == '%') {
      if (k + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[k + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(path[k + 2]))) {
        return {};
      }
      continue;
    }
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~/!$'()*+,;=:@").find(c) !=
                                                              std::string_view::npos)) {
      return {};
    }
  }
  // An empty path, or one of slashes only, is replaced by kCddbPath.
  if (path.find_first_not_of('/') == std::string_view::npos) path = {};
  return scheme + std::string(authority) + (path.empty() ? ToUtf8(kCddbPath) : std::string(path));
}

bool IsUsableServerAddress(std::string_view url) { return !CddbProgramAddress(url).empty(); }

// A refused URL leaves any earlier choice in place.
bool SetCddbServer(std::string_view url) {
  const std::string address = CddbProgramAddress(url);
  if (address.empty()) return false;
  ChosenServer() = FromUtf8(address);
  return true;
}

std::u16string CddbServer() {
  if (ChosenServer()) return *ChosenServer();
  // Order: the chosen server, then a usable TAGWELL_CDDB_SERVER, then the normalized default; ""
  // if even the default is refused.
  const char* env = std::getenv("TAGWELL_CDDB_SERVER");
  const std::string address = CddbProgramAddress(env != nullptr ? env : "");
  return FromUtf8(address.empty() ? CddbProgramAddress(kDefaultCddbServer) : address);
}

// Percent-encodes every UTF-8 byte except letters, digits and "-._~", in upper-case hex: a blank
// gives "%20", "é" gives "%C3%A9", and "+" gives "%2B", so a word cannot add separators.
std::u16string EscapeQueryWord(std::u16string_view word) {
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  for (unsigned char b : ToUtf8(word)) {
    if (std::isalnum(b) || b == '-' || b == '.' || b == '_' || b == '~') {
      out += static_cast<char16_t>(b);
    } else {
      out += u'%';
      out += static_cast<char16_t>(kHex[b >> 4]);
      out += static_cast<char16_t>(kHex[b & 15]);
    }
  }
  return out;
}

std::u16string QueryAddressFor(std::u16string_view discId, std::u16string_view offsetText) {
  // The offset text holds digits and "+" only; the parts are escaped anyway.
  std::u16string offsets;
  // Looping while at <= size also takes the piece after the last "+"; e.g. "150+2000" gives
  // "150+2000". A "+" is only joined once offsets holds text, so empty leading pieces vanish while
  // inner ones stay, as in "5++6".
  for (size_t at = 0; at <= offsetText.size();) {
    const size_t plus = std::min(offsetText.find(u'+', at), offsetText.size());
    if (!offsets.empty()) offsets += u'+';
    offsets += EscapeQueryWord(offsetText.substr(at, plus - at));
    at = plus + 1;
  }
  return CddbServer() + u"?cmd=cddb+query+" + EscapeQueryWord(discId) + u"+" + offsets + HelloPart();
}

std::u16string QueryAddress(HostApplication* workbooks, std::u16string& discId) {
  // Cleared first so that any failure leaves the caller's disc ID empty; it is set only once an
  // 8-character ID is made.
  discId.clear();
  const SelectionTracks tracks = TrackStartsFromSelection(workbooks);
  if (tracks.n <= 0) return {};
  std::u16string id = DiscId(tracks.n, tracks.starts);
  if (id.size() != 8) return {};
  discId = id;
  return QueryAddressFor(id, tracks.offsetText);
}

// Takes the first two blank-separated words of a match line: "rock 7a0b9c0d Some Title" gives a
// read of rock and 7a0b9c0d. The category must be non-empty and the ID exactly 8 hex digits.
std::u16string ReadAddress(std::u16string_view matchLine) {
  const size_t first = matchLine.find(u' ');
  if (first == std::u16string_view::npos) return {};
  const size_t second = matchLine.find(u' ', first + 1);
  if (second == std::u16string_view::npos) return {};
  const std::u16string_view category = matchLine.substr(0, first);
  const std::u16string_view discId = matchLine.substr(first + 1, second - first - 1);
  if (category.empty() || discId.size() != 8) return {};
  for (char16_t c : discId) {
    if (!IsHexDigit(c)) return {};
  }
  return CddbServer() + u"?cmd=cddb+read+" + EscapeQueryWord(category) + u"+" + EscapeQueryWord(discId) +
         HelloPart();
}

FreedbAnswer FreedbGet(const WebInfoContext& context, std::u16string_view address, int32_t encodingEntry) {
  const SettingsTable& settings = context.command.settings;
  HttpGetRequest request;
  request.url = ToUtf8(address);
  // One timeout serves every phase of the request and the overall wait.
  request.resolveTimeoutMs = request.connectTimeoutMs = kTimeoutMs;
  request.sendTimeoutMs = request.receiveTimeoutMs = kTimeoutMs;
  request.waitMs = kTimeoutMs;
  FreedbAnswer answer;
  const bool useProxy = settings.Flag(WEB_ProxyUse);
  if (useProxy) {
    request.proxy = ToUtf8(settings.Text(WEB_Proxy));
    // With the proxy switched on but none set, no request is made and arrived stays false.
    if (request.proxy.empty()) {
      answer.text = u"Method \"Set proxy configuration\" failed with the following error:\r\n"
                    u"No proxy server is set in the options.";
      return answer;
    }
    // Credentials are sent only when a user name is set.
    if (!settings.Text(WEB_ProxyUserName).empty()) {
      request.proxyUser = ToUtf8(settings.Text(WEB_ProxyUserName));
      request.proxyPassword = ToUtf8(settings.Text(WEB_ProxyUserPassword));
    }
  }
  const HttpGetResult got = Http().Get(request);
  switch (got.failure) {
    case HttpFailure::kNone: {
      // arrived is true only here; every other path leaves text holding an error message.
      answer.arrived = true;
      answer.text = DecodeBody(got.body, got.charset);
      RedecodeText(context.codePages, answer.text, encodingEntry, true);
      return answer;
    }
    case HttpFailure::kSetProxy:
      answer.text = u"Method \"Set proxy configuration\" failed with the following error:\r\n";
      break;
    case HttpFailure::kOpen:
      answer.text = u"Method \"Open HTTP connection\" failed while issuing \"" + std::u16string(address) +
                    u"\" with the following error:\r\n";
      break;
    case HttpFailure::kTimeout:
      answer.text = u"The FreeDB query failed because the timeout period expired.";
      // A timeout gets a fixed message without the client's description.
      return answer;
    // These failures add no prefix, so text is just the description.
    case HttpFailure::kTransfer:
    case HttpFailure::kTooLarge:
    case HttpFailure::kHttpStatus:
      break;
  }
  // The description follows the prefix, whose own CR LF ends its first line.
  answer.text += WithoutLineEnds(got.description);
  return answer;
}

}  // namespace tagwell
