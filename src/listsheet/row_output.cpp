// Row output of a Read: the cell rules per ColumnIndex and per frame, the
// fold-in pass, and the one-range write of a row with its cell-by-cell fallback
// for texts above the host's cell limit.

#include "listsheet/row_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "listsheet/list_sheet.h"
#include "listsheet/subtotals.h"
#include "support/host_date.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

// The host's time arithmetic: hours and minutes as a fraction of a day (more
// than 24 hours run into the following days).
std::optional<double> HostTimeSerial(int64_t hours, int64_t minutes) {
  const double serial = (static_cast<double>(hours) * 60 + static_cast<double>(minutes)) / 1440.0;
  if (!InHostDateRange(serial)) return std::nullopt;
  return serial;
}

HostValue DateValue(std::optional<double> serial) {
  return serial ? HostValue::Date(*serial) : HostValue();
}

HostValue TextValue(std::u16string text) {
  return text.empty() ? HostValue() : HostValue::Text(std::move(text));
}

const std::u16string& FirstValue(const TagFrame& frame) {
  static const std::u16string kEmpty;
  return frame.values.empty() ? kEmpty : frame.values.front();
}

// The absolute whole-number value of a numeric text.
std::optional<double> AbsoluteWhole(std::u16string_view text) {
  const std::optional<double> number = ReadAsNumber(text);
  if (!number) return std::nullopt;
  const double whole = std::fabs(WholeNumber(*number));
  if (whole > kDatePartLimit) return std::nullopt;
  return whole;
}

// A text of decimal digits only (blanks around allowed), or an empty text.
bool IsPlainWholeNumber(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The whole number that the leading numeric part of a text reads as.
int64_t LeadingWhole(std::u16string_view text) {
  const double number = WholeNumber(LeadingNumber(text));
  if (std::fabs(number) > kDatePartLimit) return 0;
  return static_cast<int64_t>(number);
}

// The value of a frame shown in its own column.
HostValue FrameCellValue(const TagFrame& frame, const RowContext& context, const GenreTable& genres) {
  const std::u16string& v0 = FirstValue(frame);
  const std::span<const std::u16string> values(frame.values);
  switch (frame.column) {
    case kColTCON: {
      if (const std::optional<double> number = ReadAsNumber(v0)) {
        const double code = std::fabs(WholeNumber(*number));
        if (code < 256) return TextValue(genres.NameOf(static_cast<uint8_t>(code)));
      }
      return TextValue(v0);
    }
    case kColTDAT: {
      const std::optional<double> k = AbsoluteWhole(v0);
      if (!k) return {};
      const auto whole = static_cast<int64_t>(*k);
      return DateValue(HostDateSerial(2004, whole % 100, whole / 100));
    }
    case kColTDEN:
    case kColTDOR:
    case kColTDRC:
    case kColTDRL:
    case kColTDTG:
      return IsoTimestampToDate(v0);
    case kColTIME: {
      const std::optional<double> k = AbsoluteWhole(v0);
      if (!k) return {};
      const auto whole = static_cast<int64_t>(*k);
      return DateValue(HostTimeSerial(whole / 100, whole % 100));
    }
    case kColTORY:
    case kColTYER:
      // A year is shown as the frame holds it: a date of 1 January would invite
      // typing over it, and a date cell shows it with another year's digits.
      if (!AbsoluteWhole(v0)) return {};
      return TextValue(v0);
    case kColTPOS:
    case kColTRCK:
      // A plain number shows as a number (it sorts); anything more, such as
      // "3/12", stays text, so that writing the row back keeps the total.
      if (IsPlainWholeNumber(v0)) return HostValue::Number(LeadingNumber(v0));
      return TextValue(v0);
    case kColIPLS:
    case kColTIPL:
    case kColTMCL:
      // People lists are (role, name) pairs: one pair per line.
      return TextValue(JoinValues(values, context.sep1, context.sep2, 2, false));
    default: {
      // As the frame kind joins its values: a comment's triples and a user
      // text's pairs one per line; the values of other text frames are alike
      // (artists, genres), one separator between each, so that a line break
      // inside a value stays in it.
      const FrameDef* def = Catalogue().FindByColumn(frame.column);
      const FrameKind kind = def != nullptr ? def->kind : FrameKind::Other;
      return TextValue(JoinCellValues(kind, values, context.sep1, context.sep2));
    }
  }
}

// Whether a frame value is a number written with exactly `length` characters
// (the fixed DDMM and HHMM forms), or at most that many when `atMost`.
bool NumericOfLength(std::u16string_view text, size_t length, bool atMost) {
  if (atMost ? text.size() > length : text.size() != length) return false;
  return ReadAsNumber(text).has_value();
}

// The year that a cell shows as a text of four digits (a year alone).
std::optional<int64_t> YearText(const HostValue& cell) {
  if (!cell.IsText()) return std::nullopt;
  const std::u16string& text = cell.AsText();
  if (text.size() != 4 || !IsPlainWholeNumber(text)) return std::nullopt;
  return LeadingWhole(text);
}

// Folds a frame that has no column of its own into the target cell of an
// equivalent frame's column.
void FoldFrameInto(const TagFrame& frame, HostValue& target, const RowContext& context) {
  const std::u16string& v0 = FirstValue(frame);
  switch (frame.column) {
    case kColIPLS:
    case kColTIPL:
    case kColTMCL: {
      std::u16string joined;
      if (frame.values.size() > 1) {
        joined = frame.values[0] + context.sep1 + frame.values[1];
        for (size_t i = 2; i + 1 < frame.values.size(); i += 2) {
          joined += context.sep2 + frame.values[i] + context.sep1 + frame.values[i + 1];
        }
      } else {
        joined = v0;
      }
      if (joined.empty()) return;
      if (target.IsEmpty()) {
        target = HostValue::Text(std::move(joined));
      } else {
        target = HostValue::Text(target.AsText() + context.sep2 + joined);
      }
      return;
    }
    case kColTDAT: {
      if (!NumericOfLength(v0, 4, false)) return;
      int64_t year = DateOfSerial(context.now).year;
      if (v0 == u"2902" && (year == 2000 || year % 4 != 0)) year = 2004;
      const int64_t day = LeadingWhole(v0.substr(0, 2));
      const int64_t month = LeadingWhole(v0.substr(2, 2));
      const std::optional<double> date = HostDateSerial(year, month, day);
      if (!date) return;
      if (target.IsDate()) {
        const CivilDate d = DateOfSerial(*date);
        const std::optional<double> merged = HostDateSerial(DateOfSerial(target.AsNumber()).year, d.month, d.day);
        if (merged) target = HostValue::Date(*merged + TimeOfDay(target.AsNumber()));
      } else if (const std::optional<int64_t> shownYear = YearText(target)) {
        // A year that a TYER frame put there first.
        const CivilDate d = DateOfSerial(*date);
        if (const std::optional<double> merged = HostDateSerial(*shownYear, d.month, d.day)) {
          target = HostValue::Date(*merged);
        }
      } else {
        target = HostValue::Date(*date);
      }
      return;
    }
    case kColTDOR:
    case kColTDRC:
      target = IsoTimestampToDate(v0);
      return;
    case kColTIME: {
      if (!NumericOfLength(v0, 4, false)) return;
      const std::optional<double> time = HostTimeSerial(LeadingWhole(v0.substr(0, 2)), LeadingWhole(v0.substr(2, 2)));
      if (!time) return;
      if (YearText(target)) return;  // a year alone takes no time of day
      const double base = target.IsDate() ? target.AsNumber() : std::floor(context.now);
      if (InHostDateRange(base + *time)) target = HostValue::Date(base + *time);
      return;
    }
    case kColTORY:
    case kColTYER: {
      if (!NumericOfLength(v0, 4, true)) return;
      const double year = WholeNumber(*ReadAsNumber(v0));  // "9e99" is numeric too
      if (std::fabs(year) > kDatePartLimit) return;
      if (target.IsDate()) {
        const CivilDate d = DateOfSerial(target.AsNumber());
        const std::optional<double> date = HostDateSerial(static_cast<int64_t>(year), d.month, d.day);
        if (date) target = HostValue::Date(*date + TimeOfDay(target.AsNumber()));
      } else {
        target = HostValue::Text(std::u16string(v0));  // a year alone stays a year
      }
      return;
    }
    default:
      return;
  }
}

// Reads unsigned decimal digits (between `minDigits` and `maxDigits` of them).
bool ReadDigits(std::u16string_view text, size_t& pos, size_t minDigits, size_t maxDigits, int64_t& value) {
  size_t count = 0;
  value = 0;
  while (pos < text.size() && count < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
    value = value * 10 + (text[pos++] - u'0');
    ++count;
  }
  return count >= minDigits;
}

bool IsDateSeparator(char16_t c) { return c == u'-' || c == u'/'; }

// Reads "yyyy-MM-dd" with an optional " HH:mm" or " HH:mm:ss" as the host's
// date conversion does for the year-month-day order; a date that does not
// exist (30 February) or a time out of range is refused.
std::optional<double> ReadIsoDateTime(std::u16string_view text) {
  size_t pos = 0;
  int64_t year = 0, month = 0, day = 0;
  if (!ReadDigits(text, pos, 4, 4, year) || year < 100) return std::nullopt;
  if (pos >= text.size() || !IsDateSeparator(text[pos++])) return std::nullopt;
  if (!ReadDigits(text, pos, 1, 2, month) || month < 1 || month > 12) return std::nullopt;
  if (pos >= text.size() || !IsDateSeparator(text[pos++])) return std::nullopt;
  if (!ReadDigits(text, pos, 1, 2, day) || day < 1) return std::nullopt;
  const std::optional<double> date = HostDateSerial(year, month, day);
  if (!date || DateOfSerial(*date).month != month) return std::nullopt;  // day beyond the month's end
  double time = 0;
  size_t blanks = 0;
  while (pos < text.size() && text[pos] == u' ') ++pos, ++blanks;
  if (pos < text.size()) {
    if (blanks == 0) return std::nullopt;
    int64_t hours = 0, minutes = 0, seconds = 0;
    if (!ReadDigits(text, pos, 1, 2, hours) || hours > 23) return std::nullopt;
    if (pos >= text.size() || text[pos++] != u':') return std::nullopt;
    if (!ReadDigits(text, pos, 1, 2, minutes) || minutes > 59) return std::nullopt;
    if (pos < text.size() && text[pos] == u':') {
      ++pos;
      if (!ReadDigits(text, pos, 1, 2, seconds) || seconds > 59) return std::nullopt;
    }
    while (pos < text.size() && text[pos] == u' ') ++pos;
    if (pos != text.size()) return std::nullopt;
    time = static_cast<double>(hours * 3600 + minutes * 60 + seconds) / kSecondsPerDay;
  }
  return *date + time;
}

// The host's millisecond tick count.
int64_t TickCountMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Time of the last status text; the first file of any Read shows one anyway.
int64_t lastStatusMs = 0;

void ShowStatus(HostApplication& app, int32_t processedCount, const std::u16string& name) {
  const int64_t now = TickCountMs();
  if (!StatusTextDue(processedCount, now, lastStatusMs)) return;
  std::u16string text = u"done ";
  for (const char c : std::to_string(processedCount)) text += static_cast<char16_t>(c);
  text += u" (" + name + u")";
  app.SetStatusBar(text);
  lastStatusMs = now;
}

}  // namespace

HostValue IsoTimestampToDate(std::u16string_view text) {
  const size_t n = text.size();
  std::u16string converted;
  // A year, or a year and month, is no day: it stays the text it is, so that
  // it is not shown, nor written back, as the first of January or of a month.
  if (n < 10) return TextValue(std::u16string(text));
  if (n == 10) {
    converted = std::u16string(text);
  } else {
    converted = std::u16string(text);
    for (char16_t& c : converted) {
      if (c == u'T' || c == u't') c = u' ';
    }
    if (converted.size() < 14) converted += u":00";
  }
  if (const std::optional<double> date = ReadIsoDateTime(converted)) return HostValue::Date(*date);
  return HostValue::Text(std::u16string(text));
}

std::vector<HostValue> BuildListRow(const ListContext& list, std::span<const ColumnIndex> columns,
                                    const FileScanRecord& record, const RowContext& context) {
  std::vector<HostValue> row(columns.size());
  const bool hasAudio = record.audio.bitRate != 0;
  const Id3v1Tag& v1 = record.id3v1;
  const bool hasV1 = v1.version == kTagV1_0 || v1.version == kTagV1_1;
  const Id3v2TagInfo& v2 = record.id3v2;
  const bool hasFrames = v2.version >= kTagV2_3;
  std::vector<bool> shown(v2.frames.size(), false);

  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnIndex c = columns[i];
    HostValue& cell = row[i];
    if (c >= kColV1 && c <= kColV1Year && !hasV1) continue;
    switch (c) {
      case kColFileBitRate:
        if (hasAudio) cell = HostValue::Number(record.audio.bitRate);
        break;
      case kColFileDuration:
        if (hasAudio) cell = HostValue::Number(record.audio.duration);
        break;
      case kColFileMode:
        if (hasAudio && record.audio.modeCode < list.channelModes.size()) {
          cell = TextValue(list.channelModes[record.audio.modeCode].shortName);
        }
        break;
      case kColFileNameFull:
        cell = TextValue(record.fullPath);
        break;
      case kColFileNameOnly:
        cell = TextValue(record.nameOnly);
        break;
      case kColFileResCode:
        cell = HostValue::Number(StatusNumber(record.resultCode));
        break;
      case kColFileSize:
        cell = HostValue::Number(static_cast<double>(record.size));
        break;
      case kColFileSRate:
        if (hasAudio && record.audio.sampleRateCode < list.sampleRates.size()) {
          cell = HostValue::Number(list.sampleRates[record.audio.sampleRateCode]);
        }
        break;
      case kColFileTimeCreated:
        cell = HostValue::Number(record.timeCreated);
        break;
      case kColFileTimeModified:
        cell = HostValue::Number(record.timeModified);
        break;
      case kColV1:
        cell = TextValue(list.tagVersionLabels[v1.version]);
        break;
      case kColV1Album:
        cell = TextValue(v1.album);
        break;
      case kColV1Artist:
        cell = TextValue(v1.artist);
        break;
      case kColV1Comment:
        cell = TextValue(v1.comment);
        break;
      case kColV1Genre:
        cell = HostValue::Number(v1.genre);
        break;
      case kColV1GenreText:
        cell = TextValue(v1.genreText);
        break;
      case kColV1Title:
        cell = TextValue(v1.title);
        break;
      case kColV1Track:
        if (v1.track != 0) cell = HostValue::Number(v1.track);
        break;
      case kColV1Year:
        if (v1.year > 0) cell = HostValue::Number(v1.year);
        break;
      case kColV2:
        if (v2.version >= kTagV2_2 && static_cast<size_t>(v2.version) < list.tagVersionLabels.size()) {
          cell = TextValue(list.tagVersionLabels[v2.version]);
        }
        break;
      default:
        if (c >= kColFirstFrame && c <= kColLastFrame && hasFrames) {
          for (size_t f = 0; f < v2.frames.size(); ++f) {
            if (v2.frames[f].column != c) continue;
            cell = FrameCellValue(v2.frames[f], context, list.genres);
            shown[f] = true;
            break;
          }
        }
        break;
    }
  }

  // Frames without a column of their own go into the rightmost column of an
  // equivalent frame (a v2.3 TYER, TDAT and TIME into a v2.4 TDRC column).
  if (v2.version > kTagV2_2) {
    for (size_t f = 0; f < v2.frames.size(); ++f) {
      const TagFrame& frame = v2.frames[f];
      if (shown[f] || frame.column < kColFirstFrame || frame.column > kColLastFrame) continue;
      for (const ColumnIndex equivalent : EquivalentFrames(frame.column)) {
        for (size_t i = columns.size(); i-- > 0;) {
          if (columns[i] != equivalent) continue;
          FoldFrameInto(frame, row[i], context);
          break;
        }
      }
    }
  }
  return row;
}

std::u16string TruncateCellText(std::u16string_view text) {
  const size_t limit = static_cast<size_t>(host::kMaxCellText);
  if (text.size() <= limit) return std::u16string(text);
  std::u16string cut(text.substr(0, limit - kTruncationMarker.size()));
  // Never leave half of a surrogate pair at the cut.
  if (!cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.back() = u'\uFFFD';
  cut += kTruncationMarker;
  return cut;
}

bool StatusTextDue(int32_t processedCount, int64_t nowMs, int64_t lastStatusMs) {
  if ((processedCount - 1) % 50 != 0) return false;
  return processedCount == 1 || nowMs - lastStatusMs >= 200;
}

void PutListRow(ListRows& rows, int32_t row, int32_t firstColumn, std::vector<HostValue> values, bool banded,
                int32_t bandColour) {
  const std::optional<int32_t> rowColour = banded ? std::optional<int32_t>(bandColour) : std::nullopt;
  const int32_t lastError = rows.PutRow(row, firstColumn, values, rowColour);
  // The host refuses the whole row when one text is above its cell limit:
  // write cell by cell, cutting such texts and marking their cells.
  if (lastError != host::kObjectError) return;
  for (size_t i = 0; i < values.size(); ++i) {
    HostValue& value = values[i];
    std::optional<int32_t> mark;
    if (value.IsText() && value.AsText().size() > static_cast<size_t>(host::kMaxCellText)) {
      value = HostValue::Text(TruncateCellText(value.AsText()));
      mark = banded ? host::kNone : bandColour;
    }
    rows.PutCell(row, firstColumn + static_cast<int32_t>(i), value, mark);
  }
}

StatusCode WriteListRow(ListContext& list, std::u16string_view folder, const FileScanRecord& record,
                        RowDigester* digest) {
  HostApplication* app = SpreadsheetApplication(list.command);
  if (app == nullptr) return status::kUnsupportedHost;
  ListSheetLayout& layout = ListSheet();
  StatusCode result = status::kOk;
  if (!layout.Bound()) {
    result = CreateListSheet(list);
    if (IsError(result)) return result;
  }
  if (layout.columnCount < 1 || layout.sheet == nullptr) return status::kColumnNamesNotFound;

  const SettingsTable& settings = list.command.settings;
  if (settings.Flag(READ_Outline)) {
    const StatusCode subtotals = InsertSubtotals(list, list.processedCount, folder).status;
    if (IsError(subtotals)) return subtotals;
  }

  const RowContext context{settings.Text(VIEW_MultiField_Separator1), settings.Text(VIEW_MultiField_Separator2),
                           HostDateNow()};
  const size_t count = std::min(static_cast<size_t>(layout.columnCount), layout.columns.size());
  std::vector<HostValue> row = BuildListRow(list, std::span(layout.columns).first(count), record, context);
  row.resize(static_cast<size_t>(layout.columnCount));
  if (digest != nullptr) {
    for (size_t k = 0; k < count; ++k) {
      const HostValue& value = row[k];
      // A text above the cell limit is kept cut, with the marker at its end.
      if (value.IsText() && value.AsText().size() > static_cast<size_t>(host::kMaxCellText)) {
        digest->Add(layout.columns[k], HostValue::Text(TruncateCellText(value.AsText())));
      } else {
        digest->Add(layout.columns[k], value);
      }
    }
  }

  bool banded = false;
  if (settings.Flag(READ_UseColorsToFormat)) {
    banded = layout.bandFlag;
    layout.bandFlag = !layout.bandFlag;
  }

  PutListRow(*layout.rows, layout.headerRow + layout.rowCounter, layout.firstColumn, std::move(row), banded,
             layout.palette[0]);
  ++layout.rowCounter;
  ShowStatus(*app, list.processedCount, record.nameOnly);
  return result;
}

}  // namespace tagwell
