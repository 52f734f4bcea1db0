// Reading CDDB answers. Lines end in CR LF (a bare LF is accepted too). Every
// step works on bounded input (the HTTP client caps the answer) and never
// trusts the server: missing keys give empty values, odd numbers give 0.

#include "freedb/xmcd_parser.h"

#include <cmath>

#include "support/codepages.h"
#include "support/native.h"
#include "support/text.h"

namespace tagwell {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The number at the start of the text after leading blanks; 0 when none.
int32_t LeadingCode(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  int32_t code = 0;
  for (size_t digits = 0; i < text.size() && IsDigit(text[i]) && digits < 9; ++i, ++digits) {
    code = code * 10 + (text[i] - u'0');
  }
  return code;
}

// Splits at line ends; the CR of a CR LF is not part of the line. The piece
// after the last line end is kept (empty when the text ends with one).
std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (true) {
    const size_t lf = text.find(u'\n', start);
    if (lf == std::u16string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    size_t end = lf;
    if (end > start && text[end - 1] == u'\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Artist before the first " / " and title after it, both trimmed; without the
// separator the whole value is the title.
void SplitArtistTitle(std::u16string_view value, std::u16string& artist, std::u16string& title) {
  const size_t at = value.find(u" / ");
  if (at == std::u16string_view::npos) {
    artist.clear();
    title = TrimBlanks(value);
  } else {
    artist = TrimBlanks(value.substr(0, at));
    title = TrimBlanks(value.substr(at + 3));
  }
}

// Undoes the xmcd escapes in one pass: \n and \t become blanks, \\ one
// backslash (letters in either case); then runs of blanks shrink to one.
std::u16string Unescape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      const char16_t next = AsciiLower(text[i + 1]);
      if (next == u'n' || next == u't') {
        out += u' ';
        ++i;
        continue;
      }
      if (next == u'\\') {
        out += u'\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  std::u16string collapsed;
  collapsed.reserve(out.size());
  for (char16_t c : out) {
    if (c == u' ' && !collapsed.empty() && collapsed.back() == u' ') continue;
    collapsed += c;
  }
  return collapsed;
}

// DYEAR: a number that is, as a whole number, 1..9999; otherwise 0.
int32_t YearOf(std::u16string_view value) {
  const std::u16string text = TrimBlanks(value);
  if (text.empty() || text.size() > 12) return 0;
  double number = 0;
  size_t i = 0;
  bool digits = false;
  for (; i < text.size() && IsDigit(text[i]); ++i, digits = true) number = number * 10 + (text[i] - u'0');
  if (i < text.size() && text[i] == u'.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10, digits = true) number += (text[i] - u'0') * scale;
  }
  if (!digits || i != text.size()) return 0;
  const double whole = std::nearbyint(number);
  return (whole >= 1 && whole <= 9999) ? static_cast<int32_t>(whole) : 0;
}

}  // namespace

AnswerSplit SplitAnswer(std::u16string_view answer) {
  AnswerSplit split;
  split.code = LeadingCode(answer);
  if (split.code == 210 || split.code == 211) {
    std::vector<std::u16string> pieces = SplitLines(answer);
    if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();  // after the last line end
    for (size_t i = 1; i < pieces.size(); ++i) {
      std::u16string line = TrimBlanks(pieces[i]);
      if (line == u".") break;  // the list's closing line
      split.lines.push_back(std::move(line));
    }
  } else if (split.code > 0) {
    // The status line after its code, without the line end.
    std::u16string_view status = answer.substr(0, answer.find(u'\n'));
    if (!status.empty() && status.back() == u'\r') status.remove_suffix(1);
    size_t at = 0;
    while (at < status.size() && status[at] == u' ') ++at;
    while (at < status.size() && IsDigit(status[at])) ++at;
    split.lines.push_back(TrimBlanks(status.substr(at)));
  } else {
    split.lines.emplace_back(answer);
  }
  split.lastIndex = static_cast<int32_t>(split.lines.size()) - 1;
  return split;
}

bool IsCompleteAnswer(std::u16string_view answer) {
  const int32_t code = LeadingCode(answer);
  if (code != 210 && code != 211) return true;
  const std::vector<std::u16string> lines = SplitLines(answer);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (TrimBlanks(lines[i]) == u".") return true;
  }
  return false;
}

std::u16string CollectField(const std::vector<std::u16string>& lines, std::u16string_view key, int32_t& index,
                            int32_t lastIndex) {
  std::u16string value;
  if (key.empty()) return value;
  lastIndex = std::min<int32_t>(lastIndex, static_cast<int32_t>(lines.size()) - 1);
  while (true) {
    while (index <= lastIndex && !lines[index].empty() && lines[index][0] == u'#') ++index;
    if (index > lastIndex || index < 0) break;
    const std::u16string& line = lines[index];
    if (!StartsWithNoCase(line, key)) break;
    const size_t equals = line.find(u'=');
    if (equals != std::u16string::npos) value.append(line, equals + 1, std::u16string::npos);
    ++index;
  }
  return TrimBlanks(value);
}

AlbumInfo ParseAlbum(std::u16string_view answer) {
  AlbumInfo album;
  std::u16string text(answer);
  for (char16_t& c : text) {
    if (c == u'\t') c = u' ';
  }
  album.rawLines = SplitLines(text);
  const std::vector<std::u16string> lines = SplitLines(Unescape(text));
  const int32_t last = static_cast<int32_t>(lines.size()) - 1;
  album.code = LeadingCode(lines[0]);
  if (album.code != 210) return album;

  std::vector<std::u16string> words;
  for (size_t at = 0; at < lines[0].size();) {
    const size_t blank = lines[0].find(u' ', at);
    const size_t end = blank == std::u16string::npos ? lines[0].size() : blank;
    if (end > at) words.push_back(lines[0].substr(at, end - at));
    at = end + 1;
  }
  if (words.size() < 4) return album;
  album.category = words[1];
  album.discId = words[2];

  int32_t c = 1;
  CollectField(lines, u"DISCID", c, last);
  SplitArtistTitle(CollectField(lines, u"DTITLE", c, last), album.albumArtist, album.albumTitle);
  if (c > last) return album;
  album.year = YearOf(CollectField(lines, u"DYEAR", c, last));
  if (c > last) return album;
  album.genre = CollectField(lines, u"DGENRE", c, last);
  if (c > last) return album;

  while (c <= last && StartsWithNoCase(lines[c], u"TTITLE")) {
    // The key is TTITLE with the number written on this line, so it always
    // matches this line and the loop moves on.
    size_t end = 6;
    while (end < lines[c].size() && IsDigit(lines[c][end])) ++end;
    const std::u16string key = lines[c].substr(0, end);
    std::u16string artist, title;
    SplitArtistTitle(CollectField(lines, key, c, last), artist, title);
    album.trackArtists.push_back(std::move(artist));
    album.trackTitles.push_back(std::move(title));
  }
  album.trackCount = static_cast<int32_t>(album.trackTitles.size());
  album.extendedData = CollectField(lines, u"EXTD", c, last);
  album.trackExtendedData.assign(album.trackTitles.size(), std::u16string());
  if (c <= last) {
    for (int32_t i = 0; i < album.trackCount; ++i) {
      const std::string digits = std::to_string(i);
      album.trackExtendedData[i] = CollectField(lines, u"EXTT" + std::u16string(digits.begin(), digits.end()), c, last);
    }
  }
  return album;
}

void RedecodeText(const CodePageChoices& choices, std::u16string& text, int32_t entry, bool keepPlainAscii) {
  if (entry < 0 || entry > choices.count || static_cast<size_t>(entry) >= choices.numbers.size()) return;
  const uint32_t codePage = choices.numbers[entry];
  if (codePage == kCodePageUtf16) return;
  if (keepPlainAscii && IsPlainAscii(text)) return;
  if (text.empty()) return;
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t unit : text) bytes += static_cast<char>(unit & 0xff);
  std::u16string decoded =
      SystemCodePages().ToText({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, codePage);
  // A code page that cannot decode gives nothing; the text then stays as it was.
  if (!decoded.empty()) text = std::move(decoded);
}

}  // namespace tagwell
