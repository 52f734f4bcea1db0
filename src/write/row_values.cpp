// Reading a list row back into tag values for the Write command: column binding
// through the sheet's names, the per-column cell rules, and the preparation of
// frames (value shapes, date texts, replacement between ID3v2.3 and ID3v2.4).

#include "write/row_values.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <utility>

#include "support/message_table.h"
#include "listsheet/list_sheet.h"
#include "listsheet/row_output.h"
#include "support/host_date.h"
#include "support/host_values.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"
#include "support/workbook.h"
#include "tags/deferred_exchange.h"
#include "tags/frame_catalogue.h"
#include "tags/tag_version.h"
#include "tags/write_io.h"
#include "write/operation_log.h"
#include "write/row_changes.h"

namespace tagwell {
namespace {

// Genre code meaning "no genre".
constexpr uint8_t kNoGenre = 255;

// A time of day at or below one minute counts as "no time" when a
// recording time is split into ID3v2.3 frames.
constexpr double kOneMinute = 0.0006944444444444444;

bool IsFrameColumn(ColumnIndex column) { return column >= kColFirstFrame && column <= kColLastFrame; }

// A host date number taken apart, the time of day rounded to the second.
struct DateTimeParts {
  CivilDate date;
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
};

std::optional<DateTimeParts> SplitDateNumber(double serial) {
  if (!InHostDateRange(serial)) return std::nullopt;
  double day = std::floor(serial);
  int64_t seconds = std::llround((serial - day) * kSecondsPerDay);
  if (seconds >= kSecondsPerDay) {
    day += 1;
    seconds -= kSecondsPerDay;
  }
  if (day >= kEndHostDate) return std::nullopt;
  DateTimeParts parts;
  parts.date = DateOfSerial(day);
  parts.hour = seconds / 3600;
  parts.minute = seconds / 60 % 60;
  parts.second = seconds % 60;
  return parts;
}

// The civil date of a host date number (whole days only).
std::optional<CivilDate> DateOfNumber(double serial) {
  if (!InHostDateRange(serial)) return std::nullopt;
  return DateOfSerial(serial);
}

// Zero-padded decimal digits.
std::u16string Digits(int64_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  return FromUtf8(buffer);
}

// A timestamp taken apart; -1 marks a part that the value does not have.
struct Timestamp {
  int64_t year = -1;
  int64_t month = -1;
  int64_t day = -1;
  int64_t hour = -1;
  int64_t minute = -1;
  int64_t second = -1;
};

// "yyyy", "yyyy-MM", "yyyy-MM-dd", then "T" (or a blank) and "HH", "HH:mm" or
// "HH:mm:ss": the ID3v2.4 timestamp forms, each part in its range.
std::optional<Timestamp> ParseTimestampText(std::u16string_view text) {
  Timestamp t;
  size_t pos = 0;
  auto digits = [&](size_t count, int64_t low, int64_t high, int64_t& out) {
    if (text.size() - pos < count) return false;
    int64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
      const char16_t c = text[pos + i];
      if (c < u'0' || c > u'9') return false;
      value = value * 10 + (c - u'0');
    }
    if (value < low || value > high) return false;
    out = value;
    pos += count;
    return true;
  };
  auto separator = [&](char16_t a, char16_t b = 0) {
    if (pos >= text.size() || (text[pos] != a && (b == 0 || text[pos] != b))) return false;
    ++pos;
    return true;
  };
  if (!digits(4, 1000, 9999, t.year)) return std::nullopt;
  if (pos < text.size() && !(separator(u'-') && digits(2, 1, 12, t.month))) return std::nullopt;
  if (pos < text.size() && !(separator(u'-') && digits(2, 1, 31, t.day))) return std::nullopt;
  if (pos < text.size() && !(separator(u'T', u' ') && digits(2, 0, 23, t.hour))) return std::nullopt;
  if (pos < text.size() && !(separator(u':') && digits(2, 0, 59, t.minute))) return std::nullopt;
  if (pos < text.size() && !(separator(u':') && digits(2, 0, 59, t.second))) return std::nullopt;
  if (pos != text.size()) return std::nullopt;
  return t;
}

// The timestamp of a host date number, keeping only the precision it has:
// the date, the hour, the minute or the second.
std::optional<Timestamp> TimestampOfSerial(double serial) {
  const std::optional<DateTimeParts> parts = SplitDateNumber(serial);
  if (!parts) return std::nullopt;
  Timestamp t{parts->date.year, parts->date.month, parts->date.day, parts->hour, parts->minute, parts->second};
  if (t.second == 0) t.second = -1;
  if (t.second < 0 && t.minute == 0) t.minute = -1;
  if (t.minute < 0 && t.hour == 0) t.hour = -1;
  return t;
}

std::u16string FormatTimestamp(const Timestamp& t) {
  std::u16string text = Digits(t.year, 4);
  if (t.month < 0) return text;
  text += u"-" + Digits(t.month, 2);
  if (t.day < 0) return text;
  text += u"-" + Digits(t.day, 2);
  if (t.hour < 0) return text;
  text += u"T" + Digits(t.hour, 2);
  if (t.minute < 0) return text;
  text += u":" + Digits(t.minute, 2);
  if (t.second < 0) return text;
  return text + u":" + Digits(t.second, 2);
}

// The timestamp that a cell of a timestamp or year frame stands for: an
// ID3v2.4 timestamp text as it stands (a year, or a year and month, stays
// that), a whole number from 1000 to 9999 as a year (what a user types into a
// year cell), any other number or typed date as a host date number.
std::optional<Timestamp> TimestampOfCell(std::u16string_view cell) {
  const std::u16string text = TrimBlanks(cell);
  if (std::optional<Timestamp> t = ParseTimestampText(text)) return t;
  if (const std::optional<double> number = ReadAsNumber(text)) {
    if (*number == std::floor(*number) && *number >= 1000 && *number <= 9999) {
      Timestamp year;
      year.year = static_cast<int64_t>(*number);
      return year;
    }
    return TimestampOfSerial(*number);
  }
  if (const std::optional<double> serial = DateNumberOfText(text)) return TimestampOfSerial(*serial);
  return std::nullopt;
}

// Four digits of two parts ("DDMM", "HHMM") with the parts in their ranges.
bool IsFourDigitPair(std::u16string_view text, int64_t firstLow, int64_t firstHigh, int64_t secondHigh) {
  if (text.size() != 4 || !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    return false;
  }
  const int64_t first = (text[0] - u'0') * 10 + (text[1] - u'0');
  const int64_t second = (text[2] - u'0') * 10 + (text[3] - u'0');
  return first >= firstLow && first <= firstHigh && second >= (firstLow == 0 ? 0 : 1) && second <= secondHigh;
}

// A date or time frame value in the form its frame needs; nothing when the
// cell does not stand for a date or time. Four digits in a TDAT ("DDMM") or
// TIME ("HHMM") cell are the frame's own form.
std::optional<std::u16string> FormatDateFrame(ColumnIndex column, std::u16string_view cell) {
  const std::u16string text = TrimBlanks(cell);
  if (column == kColTDAT && IsFourDigitPair(text, 1, 31, 12)) return text;
  if (column == kColTIME && IsFourDigitPair(text, 0, 23, 59)) return text;
  const std::optional<Timestamp> t = TimestampOfCell(text);
  if (!t) return std::nullopt;
  switch (column) {
    case kColTDAT:
      if (t->day < 0) return std::nullopt;
      return Digits(t->day, 2) + Digits(t->month, 2);
    case kColTIME:
      return Digits(std::max<int64_t>(t->hour, 0), 2) + Digits(std::max<int64_t>(t->minute, 0), 2);
    case kColTORY:
    case kColTYER:
      return Digits(t->year, 4);
    default:
      return FormatTimestamp(*t);
  }
}

// The host date number that a v2.3 date part stands for when it is merged
// into a recording time: its own four-digit form read as a date in 2004 or a
// time of day, a year (for TYER) as it is, else the cell's date number.
std::optional<double> DatePartNumber(ColumnIndex column, std::u16string_view cell) {
  const std::u16string text = TrimBlanks(cell);
  if (column == kColTDAT && IsFourDigitPair(text, 1, 31, 12)) {
    const int64_t k = ReadAsNumber(text).value_or(0);
    return HostDateSerial(2004, k % 100, k / 100);
  }
  if (column == kColTIME && IsFourDigitPair(text, 0, 23, 59)) {
    const int64_t k = ReadAsNumber(text).value_or(0);
    return static_cast<double>((k / 100) * 60 + k % 100) / 1440.0;
  }
  return DateNumberOfText(text);
}

// The host date number of a recording time for a merge: a timestamp text with
// its missing parts as the first of the year or month at midnight.
std::optional<double> RecordingTimeNumber(std::u16string_view cell) {
  const std::optional<Timestamp> t = ParseTimestampText(TrimBlanks(cell));
  if (!t) return DateNumberOfText(cell);
  const std::optional<double> date = HostDateSerial(t->year, std::max<int64_t>(t->month, 1), std::max<int64_t>(t->day, 1));
  if (!date) return std::nullopt;
  return *date + static_cast<double>(std::max<int64_t>(t->hour, 0) * 3600 + std::max<int64_t>(t->minute, 0) * 60 +
                                     std::max<int64_t>(t->second, 0)) /
                     kSecondsPerDay;
}

bool IsTimestampFrame(ColumnIndex column) {
  return column == kColTDEN || column == kColTDOR || column == kColTDRC || column == kColTDRL || column == kColTDTG;
}

bool IsPeopleList(ColumnIndex column) { return column == kColIPLS || column == kColTIPL || column == kColTMCL; }

bool IsDatePartFrame(ColumnIndex column) {
  return column == kColTDAT || column == kColTIME || column == kColTORY || column == kColTYER;
}

// The sheet column of a reference "=S!C<n>" to one whole column of the sheet; 0 otherwise.
int32_t WholeColumn(const SheetPrefixes& prefixes, std::u16string_view ref) {
  const std::optional<std::u16string_view> found = prefixes.ReferenceRest(ref);
  if (!found) return 0;
  const std::u16string_view rest = *found;
  if (rest.size() < 2 || rest[0] != u'C') return 0;
  int64_t column = 0;
  for (const char16_t c : rest.substr(1)) {
    if (c < u'0' || c > u'9') return 0;
    column = column * 10 + (c - u'0');
    if (column > host::kMaxColumns) return 0;
  }
  return static_cast<int32_t>(column);
}

// Whether the Write command reads or writes back the column.
bool IsWriteColumn(ColumnIndex column) {
  switch (column) {
    case kColFileNameFull:
    case kColFileNameOnly:
    case kColFileResCode:
    case kColFileSize:
    case kColFileTimeModified:
      return true;
    default:
      return column >= kColV1 && column <= kColLastFrame;
  }
}

void UnbindForWrite(ListSheetLayout& layout) {
  layout.Bind(nullptr);
  layout.writeColumns.clear();
}

// A cell as the row reading sees it: its text form and its kind.
struct CellText {
  std::u16string text;
  ValueType type = ValueType::kEmpty;
};

// The Value2 of a row's cells from its first to its last bound column, read
// with one host call; a host that refuses the span is asked cell by cell.
class RowCells {
 public:
  RowCells(ListRows& rows, int32_t row, WriteColumns columns) : rows_(rows), row_(row) {
    for (const auto& entry : columns) {
      first_ = std::min(first_, entry.second);
      last_ = std::max(last_, entry.second);
    }
    if (first_ <= last_) values_ = rows.RowValues(row, first_, last_);
  }
  HostValue At(int32_t column) const {
    if (values_.IsArray()) return values_.AsArray().At(1, column - first_ + 1);
    if (first_ == last_) return values_;
    return rows_.CellValue(row_, column);
  }

 private:
  ListRows& rows_;
  int32_t row_;
  int32_t first_ = INT32_MAX;
  int32_t last_ = 0;
  HostValue values_;
};

// A cell's value as the row reading sees it. Error values and anything that is
// not empty, a number, a text or a Boolean give nothing (the column is skipped).
std::optional<CellText> ReadCell(const HostValue& value) {
  switch (value.Type()) {
    case ValueType::kEmpty:
      return CellText{};
    case ValueType::kText:
      return CellText{value.AsText(), ValueType::kText};
    case ValueType::kNumber:
    case ValueType::kDate:
      return CellText{HostNumberText(value.AsNumber()), ValueType::kNumber};
    case ValueType::kBoolean:
      return CellText{value.AsBoolean() ? u"True" : u"False", ValueType::kBoolean};
    default:
      return std::nullopt;
  }
}

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

// The values of a non-empty frame cell for the frame's kind in the target version.
FrameValues FrameCellValues(ColumnIndex column, FrameKind kind, const std::u16string& text,
                            std::u16string_view sep1, std::u16string_view sep2) {
  // People lists keep their (role, name) pairs also when the target version
  // lacks the frame, so that they reach the equivalent frame as pairs.
  if (IsPeopleList(column)) return SplitCell(text, sep1, sep2, false);
  return CodecOf(kind).split(text, sep1, sep2);
}

void ResetForRow(FileScanRecord& record) {
  record.fullPath.clear();
  record.newName.clear();
  record.id3v1 = Id3v1Tag{};  // action 0: leave the ID3v1 tag alone
  // Without a v1_Genre column the genre name column alone decides (no genre when empty).
  record.id3v1.genre = kNoGenre;
  record.id3v2.version = kTagUnknown;  // leave the ID3v2 tag alone
  record.id3v2.frames.clear();
}

// The cell rules of the ID3v1 field columns 13..20.
void ReadVersionOneField(const GenreTable& genres, ColumnIndex column, const std::u16string& text, Id3v1Tag& tag,
                         StatusCode& status) {
  switch (column) {
    case kColV1Album:
      tag.album = text;
      return;
    case kColV1Artist:
      tag.artist = text;
      return;
    case kColV1Comment:
      tag.comment = text;
      return;
    case kColV1Title:
      tag.title = text;
      return;
    case kColV1Genre: {
      if (text.empty()) {
        tag.genre = kNoGenre;
        return;
      }
      const std::optional<double> number = ReadAsNumber(text);
      if (!number || *number < 0 || *number > 255.4999) {
        status = status::kBadGenre;
        return;
      }
      tag.genre = static_cast<uint8_t>(WholeNumber(*number));
      return;
    }
    case kColV1GenreText:
      if (tag.genre == kNoGenre && !text.empty()) tag.genre = genres.CodeOf(text);
      return;
    case kColV1Track: {
      if (text.empty()) return;
      const std::optional<double> number = ReadAsNumber(text);
      if (!number) {
        status = status::kBadTrack;
        return;
      }
      const double magnitude = std::fabs(*number);
      if (magnitude > 0 && magnitude < 255.4999) {
        tag.track = static_cast<uint8_t>(std::fabs(WholeNumber(*number)));
        tag.version = kTagV1_1;
      }
      return;
    }
    case kColV1Year: {
      if (text.empty()) return;
      const std::optional<double> number = ReadAsNumber(text);
      if (!number || std::fabs(*number) >= 10000) {
        status = status::kBadYear;
        return;
      }
      tag.year = static_cast<int16_t>(std::fabs(WholeNumber(*number)));
      return;
    }
    default:
      return;
  }
}

// The ID3v1 action of a v1_ cell: "-" removes the tag, a label with "1." writes it.
int32_t VersionOneAction(std::u16string_view text) {
  if (text.size() == 1) return text == u"-" ? kTagNone : kTagUnknown;
  return Contains(text, u"1.") ? kTagV1_0 : kTagUnknown;
}

// The ID3v2 target of a v2_ cell: "-" removes the tag; "2.3" (also found in
// the long ID3v2.2 label) writes ID3v2.3, "2.4" ID3v2.4.
int32_t VersionTwoTarget(std::u16string_view text) {
  if (text.size() == 1) return text == u"-" ? kTagNone : kTagUnknown;
  if (Contains(text, u"2.3")) return kTagV2_3;
  if (Contains(text, u"2.4")) return kTagV2_4;
  return kTagUnknown;
}

// The host date of a year, month and day, rolling over like the host's date function.
std::optional<double> DateSerial(double year, int64_t month, int64_t day) {
  if (!std::isfinite(year) || std::fabs(year) > kDatePartLimit) return std::nullopt;
  return HostDateSerial(static_cast<int64_t>(WholeNumber(year)), month, day);
}

// Merges a v2.3 date part (TDAT, TIME or TYER value `a`) into a recording
// time `b`; nothing when a date falls outside the host's range.
std::optional<double> MergeIntoRecordingTime(ColumnIndex part, double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  switch (part) {
    case kColTDAT: {
      const std::optional<CivilDate> da = DateOfNumber(a);
      const std::optional<CivilDate> db = DateOfNumber(b);
      if (!da || !db) return std::nullopt;
      const std::optional<double> date = HostDateSerial(db->year, da->month, da->day);
      if (!date) return std::nullopt;
      return *date + TimeOfDay(b);
    }
    case kColTIME:
      if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
      return std::floor(b) + TimeOfDay(a);
    case kColTYER: {
      double year = a;
      if (a >= 10000) {
        const std::optional<CivilDate> da = DateOfNumber(a);
        if (!da) return std::nullopt;
        year = static_cast<double>(da->year);
      }
      std::optional<double> date;
      if (b < 101) {
        date = DateSerial(year, 1, 1);
      } else if (b > 3112) {
        const std::optional<CivilDate> db = DateOfNumber(b);
        if (!db) return std::nullopt;
        date = DateSerial(year, db->month, db->day);
      } else {
        // A day-month number DDMM.
        const auto k = static_cast<int64_t>(std::floor(b));
        date = DateSerial(year, k % 100, k / 100);
      }
      if (!date) return std::nullopt;
      return *date + TimeOfDay(b);
    }
    default:
      return std::nullopt;
  }
}

// A frame column's cell on its way into the record, with what decides whether
// it may be written.
struct PendingFrame {
  TagFrame frame;
  bool edited = false;       // the cell differs from the file's rendering
  bool tooLarge = false;     // the cell is at the host's limit: Read cut its text
  bool typedAsDate = false;  // a track or disc number that a spreadsheet made a date
};

// Frames whose values a Read folds into the column of an equivalent frame.
bool IsFoldedFrame(ColumnIndex column) {
  switch (column) {
    case kColIPLS:
    case kColTIPL:
    case kColTMCL:
    case kColTDAT:
    case kColTDOR:
    case kColTDRC:
    case kColTIME:
    case kColTORY:
    case kColTYER:
      return true;
    default:
      return false;
  }
}

// An edited cell that showed frames folded in from columns the sheet lacks
// (a v2.3 TYER, TDAT and TIME in a TDRC column) replaces those frames too: each
// gets a removal marker unless the edit writes it anew.
void RemoveFoldedFrames(WriteColumns columns, const std::bitset<kColLastFrame + 1>& edited,
                        const Id3v2TagInfo& current, std::vector<TagFrame>& frames) {
  for (ColumnIndex column = kColFirstFrame; column <= kColLastFrame; ++column) {
    if (!edited.test(static_cast<size_t>(column))) continue;
    for (const ColumnIndex e : EquivalentFrames(column)) {
      const bool hasColumn = std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c.first == e; });
      if (!IsFoldedFrame(e) || hasColumn) continue;
      const bool inFile = std::any_of(current.frames.begin(), current.frames.end(),
                                      [&](const TagFrame& f) { return f.column == e; });
      const bool named = std::any_of(frames.begin(), frames.end(),
                                     [&](const TagFrame& f) { return f.column == e; });
      if (!inFile || named) continue;
      TagFrame& marker = frames.emplace_back();
      marker.column = e;
      marker.edit = FrameEdit::Remove;
      if (const FrameDef* def = Catalogue().FindByColumn(e)) marker.frameId = def->id;
    }
  }
}

}  // namespace

std::u16string HostNumberText(double number) {
  if (!std::isfinite(number)) return u"0";
  if (number == 0) return u"0";  // also for -0
  char buffer[40];
  if (number == std::floor(number) && std::fabs(number) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", number);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.15G", number);
  }
  return FromUtf8(buffer);
}

std::optional<double> DateNumberOfText(std::u16string_view text) {
  if (const std::optional<double> number = ReadAsNumber(text)) return number;
  // A timestamp typed as text: only the ID3v2.4 shapes (digits, "-", "T", ":").
  if (text.size() < 4 || text.size() > 19) return std::nullopt;
  for (const char16_t c : text) {
    if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'T' || c == u':')) return std::nullopt;
  }
  const HostValue date = IsoTimestampToDate(text);
  if (!date.IsDate()) return std::nullopt;
  return date.AsNumber();
}

StatusCode BindWriteColumns(const ColumnNames& names) {
  ListSheetLayout& layout = ListSheet();
  layout.writeColumns.clear();
  Worksheet* sheet = layout.sheet;
  if (sheet == nullptr) return status::kColumnNamesNotFound;

  // Names whose cells were deleted would otherwise be taken for columns. The
  // bound sheet is the active sheet, so its workbook is the active one.
  DeleteBrokenNames(sheet->Parent());

  const SheetPrefixes prefixes(sheet->Name());
  StatusCode result = status::kColumnNamesNotFound;
  for (int32_t i = 1; i <= sheet->NameCount(); ++i) {
    const WorkbookName* name = sheet->NameAt(i);
    if (name == nullptr) continue;
    const int32_t sheetColumn = WholeColumn(prefixes, name->RefersToR1C1());
    if (sheetColumn <= 0) continue;
    const std::u16string fullName = name->Name();
    const ColumnIndex column = names.IndexOf(prefixes.NameRest(fullName));
    if (!IsWriteColumn(column)) continue;
    layout.writeColumns.emplace_back(column, sheetColumn);
    if (column == kColFileNameFull) result = status::kOk;
  }
  if (result != status::kOk || layout.writeColumns.size() < 2) {
    UnbindForWrite(layout);
    return status::kColumnNamesNotFound;
  }
  std::stable_sort(layout.writeColumns.begin(), layout.writeColumns.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return status::kOk;
}

int32_t WriteColumn(ColumnIndex column) {
  for (const auto& [listColumn, sheetColumn] : ListSheet().writeColumns) {
    if (listColumn == column) return sheetColumn;
  }
  return 0;
}

namespace {

// Edited cells of a tag whose version cell names no version to write cannot
// reach the file: the row gets a warning that says so, rather than a clean result.
void NoteEditsLeftOut(std::u16string_view versionColumn, std::u16string_view versionText,
                      std::u16string_view versions, StatusDetail& result) {
  if (result.status == status::kOk) result.status = status::kWarning;
  std::u16string detail = u"edited " + std::u16string(versionColumn) + u" cells not written: the " +
                          std::u16string(versionColumn) + u" cell ";
  detail += versionText.empty() ? u"is empty" : u"holds \"" + std::u16string(versionText) + u"\"";
  detail += u", which names no tag version to write (" + std::u16string(versions) + u")";
  result.detail = std::move(detail);
}

// The digest of a row's compared cells in sheet order.
std::optional<RowDigest> CellsDigest(const RowCells& cells, WriteColumns columns) {
  std::vector<std::pair<int32_t, ColumnIndex>> order;
  order.reserve(columns.size());
  for (const auto& [column, sheetColumn] : columns) {
    if (IsComparedColumn(column)) order.emplace_back(sheetColumn, column);
  }
  std::sort(order.begin(), order.end());
  RowDigester digest;
  for (const auto& [sheetColumn, column] : order) digest.Add(column, cells.At(sheetColumn));
  return digest.Finish();
}

// Whether the row's cells and its file are as its entry saw them: then the row
// asks no change, as reading the file would show. A rewrite of the file still
// on its way is waited for first, so that the file examined is the one to come.
bool UnchangedSinceBaseline(const BaselineUse& baselines, const std::u16string& path, const RowDigest& digest,
                            DeferredExchanges* exchanges) {
  const BaselineEntry* entry = baselines.table.Find(path);
  if (entry == nullptr || entry->digest != digest) return false;
  if (entry->day != 0 && entry->day != static_cast<int64_t>(std::floor(HostDateNow()))) return false;
  const std::string nativePath = ToNativePath(path);
  SettleExchange(exchanges, nativePath);
  FileStamp now;
  return CurrentStamp(nativePath, now) && now == entry->stamp;
}

}  // namespace

void ReadListRow(const ListContext& list, ListRows& rows, WriteColumns columns, int32_t row, FileScanRecord& record,
                 StatusDetail& result, DeferredExchanges* exchanges, BaselineUse* baselines) {
  StatusCode& status = result.status;
  if (IsError(status)) return;
  // Everything a row sets starts afresh, so that nothing of the previous row
  // (above all its path) survives a cell that cannot be read.
  ResetForRow(record);

  const SettingsTable& settings = list.command.settings;
  const std::u16string sep1 = settings.Text(VIEW_MultiField_Separator1);
  const std::u16string sep2 = settings.Text(VIEW_MultiField_Separator2);
  const bool keepOthers = settings.Flag(WRITE_KeepExistingOtherFrames);
  const FrameCatalogue& catalogue = Catalogue();
  const RowCells cells(rows, row, columns);

  // The row's file first: without one there is nothing to do.
  for (const auto& [column, sheetColumn] : columns) {
    if (column != kColFileNameFull) continue;
    if (const std::optional<CellText> cell = ReadCell(cells.At(sheetColumn))) {
      std::u16string path = TrimBlanks(cell->text);
      if (IsMp3Name(path)) record.fullPath = std::move(path);
    }
    break;
  }
  if (record.fullPath.empty()) return;  // the row names no file

  std::optional<RowDigest> digest;
  if (baselines != nullptr) {
    digest = CellsDigest(cells, columns);
    if (digest && UnchangedSinceBaseline(*baselines, record.fullPath, *digest, exchanges)) return;
  }

  // The cells the user edited: those that differ from the row Read gives for
  // the file as it is now. A file that cannot be read has every cell edited.
  const double now = HostDateNow();
  const RowBaseline baseline = RenderBaseline(list, record.fullPath, columns, RowContext{sep1, sep2, now}, exchanges);
  std::bitset<kColLastFrame + 1> edited;
  bool v1Edited = false;
  bool v2Edited = false;
  bool v1FieldsEdited = false;
  bool framesEdited = false;
  bool comparedEdited = false;  // an edit in a column whose change the write acts on
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& [column, sheetColumn] = columns[i];
    if (baseline.known && SameCell(cells.At(sheetColumn), baseline.cells[i])) continue;
    edited.set(static_cast<size_t>(column));
    v1Edited = v1Edited || (column >= kColV1 && column <= kColV1Year);
    v2Edited = v2Edited || (column >= kColV2 && column <= kColLastFrame);
    v1FieldsEdited = v1FieldsEdited || (column > kColV1 && column <= kColV1Year);
    framesEdited = framesEdited || IsFrameColumn(column);
    comparedEdited = comparedEdited || IsComparedColumn(column);
  }
  if (digest && baseline.known && !comparedEdited && StampSettled(baseline.stamp, baselines->startNs)) {
    baselines->table.Put(record.fullPath, {*digest, baseline.stamp, RenderingDay(baseline.current, now)});
  }
  // A file without a tag shows an empty version cell. Cells of that tag typed
  // into its row, with the version cell left as it was, ask for a new tag.
  const bool newTrailer = baseline.known && v1FieldsEdited && !edited.test(kColV1) &&
                          baseline.current.id3v1.version != kTagV1_0 && baseline.current.id3v1.version != kTagV1_1;
  const bool newTag = baseline.known && framesEdited && !edited.test(kColV2) &&
                      baseline.current.id3v2.version == kTagNone;

  std::vector<PendingFrame> pending;
  for (const auto& [column, sheetColumn] : columns) {
    if (IsError(status)) return;
    const std::optional<CellText> cell = ReadCell(cells.At(sheetColumn));
    if (!cell) continue;
    const std::u16string& text = cell->text;
    if (column == kColFileNameOnly) {
      // A name cell as Read left it asks for no rename, whatever the letter
      // case of the file's extension.
      if (!edited.test(static_cast<size_t>(column))) continue;
      if (cell->type == ValueType::kBoolean) {
        status = status::kInvalidFileName;
      } else {
        record.newName = text;
      }
    } else if (column == kColV1) {
      if (v1Edited) record.id3v1.version = VersionOneAction(text);
      if (newTrailer && text.empty()) record.id3v1.version = kTagV1_0;  // v1.1 when a track is given
      if (baseline.known && v1FieldsEdited && record.id3v1.version == kTagUnknown) {
        NoteEditsLeftOut(u"v1_", text, u"v1.0 or v1.1", result);
      }
    } else if (column > kColV1 && column <= kColV1Year) {
      if (v1Edited && record.id3v1.version >= kTagV1_0) ReadVersionOneField(list.genres, column, text, record.id3v1, status);
    } else if (column == kColV2) {
      if (v2Edited) record.id3v2.version = VersionTwoTarget(text);
      if (newTag && text.empty()) record.id3v2.version = kNewTagVersion;
      if (baseline.known && framesEdited && record.id3v2.version == kTagUnknown) {
        NoteEditsLeftOut(u"v2_", text, u"v2.3 or v2.4", result);
      }
    } else if (IsFrameColumn(column)) {
      const int32_t version = record.id3v2.version;
      if ((version != kTagV2_3 && version != kTagV2_4) || (text.empty() && !keepOthers)) continue;
      PendingFrame& entry = pending.emplace_back();
      entry.edited = edited.test(static_cast<size_t>(column));
      entry.tooLarge = text.size() >= static_cast<size_t>(host::kMaxCellText);
      if ((column == kColTRCK || column == kColTPOS) && cell->type == ValueType::kNumber) {
        entry.typedAsDate = rows.IsDate(row, sheetColumn);
      }
      TagFrame& frame = entry.frame;
      const FrameDef* def = catalogue.FindByColumn(column);
      if (def != nullptr) frame.frameId = def->id;
      if (text.empty()) {
        // An empty cell removes the frame from the file's tag.
        frame.column = column;
        frame.edit = FrameEdit::Remove;
      } else {
        frame.column = column;
        frame.kind = catalogue.ValidIn(column, version) && def != nullptr ? def->kind : FrameKind::Other;
        frame.values = FrameCellValues(column, frame.kind, text, sep1, sep2);
      }
    }
  }

  const int32_t target = record.id3v2.version;
  if (target != kTagV2_3 && target != kTagV2_4) return;
  // With the other frames kept and the version unchanged, only the edited
  // columns reach the tag; every other frame keeps its bytes. A new version
  // (or a tag built from the list alone) takes every column.
  const bool onlyEdits = baseline.known && keepOthers && target == baseline.current.id3v2.version;
  for (PendingFrame& entry : pending) {
    if (onlyEdits && !entry.edited) continue;
    const std::u16string& id = entry.frame.frameId;
    if (entry.tooLarge) {
      status = status::kCellTooLarge;
      return;
    }
    if (entry.typedAsDate) {
      // "3/12" typed into a track cell becomes a date in a spreadsheet program;
      // its day number is no track number.
      status = status::kInvalidFrameData;
      result.detail = u"the v2_" + id + u" cell holds a date, not a number like 3/12 (type it as text: '3/12)";
      return;
    }
    record.id3v2.frames.push_back(std::move(entry.frame));
  }
  if (onlyEdits) RemoveFoldedFrames(columns, edited, baseline.current.id3v2, record.id3v2.frames);
}

void PrepareFrames(const MessageTable& messages, FileScanRecord& record, StatusCode& status) {
  std::vector<TagFrame>& frames = record.id3v2.frames;
  const int32_t version = record.id3v2.version;
  FramePresence present;
  bool presenceBuilt = false;
  for (size_t i = 0; i < frames.size() && !IsError(status); ++i) {
    TagFrame& frame = frames[i];
    const ColumnIndex column = frame.column;
    FrameValues& values = frame.values;
    if (frame.kind == FrameKind::Other) {
      // A frame the target version cannot hold goes to its equivalents.
      if (frame.edit == FrameEdit::Remove || !IsFrameColumn(column)) continue;
      if (!presenceBuilt) {
        for (const TagFrame& f : frames) {
          if (f.edit == FrameEdit::Set && IsFrameColumn(f.column)) present.set(static_cast<size_t>(f.column - kColV2));
        }
        presenceBuilt = true;
      }
      ShiftFrameVersion(messages, i, record, status, present);
      continue;
    }
    CodecOf(frame.kind).shape(values, version);
    // Column rules of text frames: people lists in (role, name) pairs, dates in their frame's form.
    if (IsPeopleList(column) && values.size() % 2 != 0) values.emplace_back();
    if (IsDatePartFrame(column) || IsTimestampFrame(column)) {
      const std::optional<std::u16string> text = values.empty() ? std::nullopt : FormatDateFrame(column, values[0]);
      if (!text) {
        status = status::kInvalidFrameData;
        continue;
      }
      values[0] = *text;
      frame.textEncoding = kEncoding8Bit;
    }
  }
}

void ShiftFrameVersion(const MessageTable& messages, size_t index, FileScanRecord& record, StatusCode& status,
                       FramePresence& present) {
  std::vector<TagFrame>& frames = record.id3v2.frames;
  if (index >= frames.size()) return;
  const int32_t version = record.id3v2.version;
  const ColumnIndex f = frames[index].column;
  const std::u16string frameId = frames[index].frameId;
  const std::vector<ColumnIndex> equivalents =
      frames[index].kind == FrameKind::Other && f > kColV2 ? EquivalentFrames(f) : std::vector<ColumnIndex>{};
  if (equivalents.empty()) {
    status = status::kFrameNotWritable;
  } else {
    size_t last = index;
    for (size_t k = 0; k < frames.size(); ++k) {
      if (IsFrameColumn(frames[k].column)) last = k;
    }
    const std::u16string value = frames[index].values.empty() ? std::u16string() : frames[index].values[0];
    // A recording time goes into the v2.3 parts it has: a year alone gives only
    // TYER, a date without a time of day no TIME.
    const std::optional<Timestamp> stamp = IsTimestampFrame(f) ? TimestampOfCell(value) : std::nullopt;
    const int64_t secondsOfDay = stamp && stamp->hour >= 0 ? stamp->hour * 3600 + std::max<int64_t>(stamp->minute, 0) * 60 +
                                                                 std::max<int64_t>(stamp->second, 0)
                                                           : 0;
    std::optional<double> number;
    if (!IsTimestampFrame(f)) number = DatePartNumber(f, value);
    const FrameCatalogue& catalogue = Catalogue();

    for (const ColumnIndex e : equivalents) {
      if (IsError(status)) break;
      // Equalisation and volume adjustment differ in content between the versions.
      if (e == kColEQU2 || e == kColEQUA || e == kColRVA2 || e == kColRVAD) continue;
      // A recording time without a time of day past the first minute gives no TIME frame.
      if (e == kColTIME && secondsOfDay <= kOneMinute * kSecondsPerDay + 0.5) continue;
      if (e == kColTDAT && (!stamp || stamp->day < 0)) continue;
      // TRDA is free text: only a value that is not a date goes there.
      if (e == kColTRDA && stamp) continue;

      const auto bit = static_cast<size_t>(e - kColV2);
      if (!present.test(bit)) {
        present.set(bit);
        TagFrame added;
        added.column = e;
        if (const FrameDef* def = catalogue.FindByColumn(e)) added.frameId = def->id;
        added.kind = catalogue.ValidIn(e, version) ? catalogue.ByColumn(e).kind : FrameKind::Other;
        // A people list moves with all its pairs; other frames with their first value.
        if (IsPeopleList(e) && IsPeopleList(f)) {
          added.values = frames[index].values;
        } else if (stamp && IsDatePartFrame(e)) {
          added.values = {FormatDateFrame(e, FormatTimestamp(*stamp)).value_or(value)};
        } else if (number && (f == kColTDAT || f == kColTIME)) {
          added.values = {HostNumberText(*number)};  // the part's own form is no timestamp
        } else {
          added.values = {value};
        }
        frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(last + 1), std::move(added));
        ++last;
        continue;
      }
      if (e == kColTIPL) continue;
      if (e != kColTDRC) {
        status = status::kReplacementFailed;
        continue;
      }
      // Merge the date part into the recording time, which must still be ahead.
      size_t target = 0;
      while (target <= last && (frames[target].column != kColTDRC || frames[target].edit == FrameEdit::Remove)) {
        ++target;
      }
      if (target > last || target < index) {
        status = status::kReplacementFailed;
        break;
      }
      status = status::kFrameReplaced;
      TagFrame& recording = frames[target];
      const std::optional<double> b = recording.values.empty() ? std::nullopt : RecordingTimeNumber(recording.values[0]);
      std::optional<double> merged;
      if (number.has_value() && b.has_value()) merged = MergeIntoRecordingTime(f, number.value(), b.value());
      const std::optional<Timestamp> stampMerged = merged ? TimestampOfSerial(*merged) : std::nullopt;
      if (!stampMerged) {
        status = status::kInvalidFrameData;
        break;
      }
      recording.values[0] = FormatTimestamp(*stampMerged);
    }
  }
  if (status != status::kOk) LogLine(messages, status, frameId);
  TagFrame& removed = frames[index];
  removed.kind = FrameKind::Other;
  removed.column = 0;
  if (IsFrameColumn(f)) present.reset(static_cast<size_t>(f - kColV2));
}

}  // namespace tagwell
