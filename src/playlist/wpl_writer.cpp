// The WPL writer: fills the head template (title, item count, total duration,
// author date) in one pass, then adds one media element per track and the
// closing lines, all in UTF-8 without byte-order mark, every line ended by CR LF.

#include "playlist/wpl_writer.h"

#include <cstdio>
#include <cstdlib>

#include "listsheet/list_sheet.h"
#include "playlist/make_playlist.h"
#include "support/icu.h"
#include "support/native.h"
#include "support/paths.h"
#include "support/text.h"
#include "support/version.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

// The maker's address shown in the generator and the fallback author.
constexpr std::u16string_view kMakerAddress = u"https://tagwell.example";

constexpr std::u16string_view kEnglishMonths[12] = {u"January", u"February", u"March",     u"April",
                                                     u"May",     u"June",     u"July",      u"August",
                                                     u"September", u"October", u"November", u"December"};

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

WplClock g_clock = nullptr;

// Text for a document: the XML specials become entities (in element text and
// in attribute values alike); tab, CR and LF become character references so
// that attribute values keep them; other control characters, which XML 1.0
// cannot carry at all, become U+FFFD.
std::u16string XmlEscaped(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\t': out += u"&#9;"; break;
      case u'\n': out += u"&#10;"; break;
      case u'\r': out += u"&#13;"; break;
      default:
        out += (c < 0x20 || c == 0xFFFE || c == 0xFFFF) ? u'\uFFFD' : c;
        break;
    }
  }
  return out;
}

std::u16string MetaElement(std::u16string_view name, std::u16string_view value) {
  return u"<meta name=\"" + std::u16string(name) + u"\" content=\"" + std::u16string(value) + u"\"/>";
}

// The display name: "tagwell COM Add-In (address)".
std::u16string DisplayName() {
  return std::u16string(kAddInDisplayName) + u" (" + std::u16string(kMakerAddress) + u")";
}

// Lines 1 to 10 of the document with their placeholders.
std::u16string HeadTemplate(HostApplication* app) {
  std::u16string author;
  if (app != nullptr) author = TrimBlanks(app->UserName());
  if (author.size() < 2) author = DisplayName();
  std::u16string t;
  t += u"<?wpl version=\"1.0\"?>\r\n";
  t += u"<smil>\r\n";
  t += u"\t<head>\r\n";
  t += u"\t\t" + MetaElement(u"Generator", XmlEscaped(DisplayName() + u" " + kVersionNumber)) + u"\r\n";
  t += u"\t\t" + MetaElement(u"ItemCount", u"%ITEMCOUNT%") + u"\r\n";
  t += u"%TOTALDURATION%\t\t<title>%TITLE%</title>\r\n";
  t += u"\t\t<author>" + XmlEscaped(author) + u" %AUTHOR%</author>\r\n";
  t += u"\t</head>\r\n";
  t += u"\t<body>\r\n";
  t += u"\t\t<seq>\r\n";
  return t;
}

// Replaces each placeholder by its value in one pass over the template, so
// that a value holding a placeholder's text stays as it is.
std::u16string FillPlaceholders(std::u16string_view text,
                                const std::vector<std::pair<std::u16string_view, std::u16string>>& values) {
  std::u16string out;
  size_t at = 0;
  while (at < text.size()) {
    bool replaced = false;
    if (text[at] == u'%') {
      for (const auto& [key, value] : values) {
        if (text.substr(at, key.size()) == key) {
          out += value;
          at += key.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

// The user's language for dates: the first of LC_ALL, LC_TIME and LANG, as an
// ICU locale name in the Gregorian calendar (whatever calendar the language
// uses by default).
std::string UserLocale() {
  std::string name = "en_US";
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    name = value;
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") name = "en_US";
    break;
  }
  return name + "@calendar=gregorian";
}

std::u16string LocalMonthName(int month) {
  const IcuDateFunctions& icu = IcuDates();
  const std::string locale = UserLocale();
  UErrorCode error = U_ZERO_ERROR;
  UDateFormat* format = icu.dateOpen(UDAT_NONE, UDAT_LONG, locale.c_str(), u"GMT", -1, nullptr, -1, &error);
  std::u16string name(kEnglishMonths[month]);
  if (U_SUCCESS(error) && format != nullptr && month < icu.dateCountSymbols(format, UDAT_MONTHS)) {
    UChar buffer[256];
    const int32_t length = icu.dateGetSymbols(format, UDAT_MONTHS, month, buffer, 256, &error);
    if (U_SUCCESS(error) && length >= 0 && length <= 256) name.assign(buffer, static_cast<size_t>(length));
  }
  if (format != nullptr) icu.dateClose(format);
  return name;
}

}  // namespace

void SetWplClock(WplClock clock) { g_clock = clock; }

std::u16string WplDateText(const std::tm& time, bool english) {
  const int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
  char rest[64];
  std::snprintf(rest, sizeof rest, " %d, %04d %d:%02d:%02d", time.tm_mday, time.tm_year + 1900, time.tm_hour,
                time.tm_min, time.tm_sec);
  return (english ? std::u16string(kEnglishMonths[month]) : LocalMonthName(month)) + FromUtf8(rest);
}

PlaylistWrite WriteWpl(const CommandContext& command, const std::vector<std::u16string>& paths, int32_t totalDuration,
                    std::u16string_view playlistPath) {
  size_t count = paths.size();
  while (count > 0 && paths[count - 1].empty()) --count;

  std::u16string title = PathFileName(playlistPath);
  title.resize(title.size() >= 4 ? title.size() - 4 : 0);
  const std::u16string totalLine =
      totalDuration >= 1 ? u"\t\t" + MetaElement(u"TotalDuration", Decimal(totalDuration)) + u"\r\n" : u"";
  std::vector<std::pair<std::u16string_view, std::u16string>> values = {
      {u"%TITLE%", XmlEscaped(title)},
      {u"%ITEMCOUNT%", Decimal(static_cast<int64_t>(count))},
      {u"%TOTALDURATION%", totalLine},
  };
  // The month is named in English unless the document already holds other
  // than plain ASCII; then in the user's language.
  const std::u16string head = HeadTemplate(command.workbooks);
  const bool ascii = IsPlainAscii(FillPlaceholders(head, values)) == 1;
  values.emplace_back(u"%AUTHOR%", XmlEscaped(WplDateText(g_clock ? g_clock() : LocalNow(), ascii)));

  PlaylistFile file(command, playlistPath);
  if (!file.Create()) return file.Failed();
  file.Append(ToUtf8(FillPlaceholders(head, values)));
  TrackLines lines(playlistPath, command.shiftPressed);
  for (size_t i = 0; i < count; ++i) {
    const std::u16string path = lines.For(paths[i]);
    file.Append("\t\t\t<media src=\"");
    file.Append(ToUtf8(XmlEscaped(path)));
    file.Append("\"/>\r\n");
  }
  file.Append("\t\t</seq>\r\n\t</body>\r\n</smil>\r\n");
  return file.Finish();
}

}  // namespace tagwell
