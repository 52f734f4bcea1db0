// Row baselines: the canonical bytes and XXH3 digest of a row's compared
// cells, the fingerprint of the rendering options, file stamps by statx, and
// the hidden sheet that keeps the entries in the list workbook.

#include "listsheet/row_baseline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <xxhash.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

// The first cell of the sheet, which says that this program made it, and the
// version of the layout below it.
constexpr std::u16string_view kMarker = u"tagwell baseline";
// Load compares the whole second cell, version and fingerprint together, so a sheet written by
// another layout or with other rendering options loads as no entries at all.
constexpr std::u16string_view kFormatVersion = u"1";
// Row 1 holds the marker and the version, row 2 the headings Save writes, so entries begin on row
// 3.
constexpr int32_t kFirstEntryRow = 3;

// Numbers are compared on a grid of 2^-20 days (about 0.08 s), well inside the
// half second within which a Write takes two numbers as the same.
constexpr double kNumberGrid = 1048576.0;
// Above this a number is taken by its exact bits: the grid would overflow.
constexpr double kLargestGridded = 1e9;

// Nanoseconds by which a file's newest time must precede the moment it was seen; 2'000'000'000 is
// two seconds, and SetStampSettleMargin replaces it for every later check.
int64_t& SettleMargin() {
  static int64_t margin = 2'000'000'000;
  return margin;
}

// Appends the value's bytes as they lie in memory, so digests and fingerprints depend on the
// machine's byte order and type sizes.
template <typename T>
void AppendRaw(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length prefix keeps neighbouring texts from running together: "ab" then "c" and "a" then
// "bc" give different bytes.
void AppendText(std::string& out, std::u16string_view text) {
  AppendRaw(out, static_cast<uint32_t>(text.size()));
  out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// A cell's canonical bytes; false for a value the digest cannot vouch for.
bool AppendCanonical(std::string& out, const HostValue& value) {
  // An empty cell and a cell holding empty text give the same 'e', so either may stand for the
  // other.
  if (value.IsEmpty() || (value.IsText() && value.AsText().empty())) {
    out.push_back('e');
    return true;
  }
  if (value.IsText()) {
    out.push_back('t');
    const std::u16string& text = value.AsText();
    // The copy is made only when a carriage return is present; each CR LF becomes LF, while a lone
    // CR stays as it is.
    if (text.find(u'\r') == std::u16string::npos) {
      AppendText(out, text);
    } else {
      std::u16string lineFeeds = text;
      ReplaceAll(lineFeeds, u"\r\n", u"\n");
      AppendText(out, lineFeeds);
    }
    return true;
  }
  if (value.IsNumber() || value.IsDate()) {
    const double number = value.AsNumber();
    if (!std::isfinite(number)) return false;
    // Example: 1.5 days times 1048576 gives 1572864; values that round to the same grid step share
    // bytes, though two close values on either side of a half step do not.
    if (std::fabs(number) < kLargestGridded) {
      out.push_back('n');
      AppendRaw(out, static_cast<int64_t>(std::llround(number * kNumberGrid)));
    } else {
      // The separate tag keeps an exact number from ever sharing bytes with a gridded one.
      out.push_back('N');
      AppendRaw(out, number);
    }
    return true;
  }
  if (value.IsBoolean()) {
    out.push_back(value.AsBoolean() ? 'T' : 'F');
    return true;
  }
  // Any other kind of value makes the digester stop vouching: Add appends nothing more and Finish
  // gives no digest.
  return false;
}

// The 128-bit XXH3 hash, low word in element 0 and high word in element 1.
RowDigest DigestOf(const std::string& bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  return {hash.low64, hash.high64};
}

std::u16string Hex(const RowDigest& digest) {
  char buffer[40];
  // High word first, 16 lowercase hex digits each, 32 in all, which is the form ParseHex accepts.
  std::snprintf(buffer, sizeof buffer, "%016" PRIx64 "%016" PRIx64, digest[1], digest[0]);
  return FromUtf8(buffer);
}

std::optional<RowDigest> ParseHex(std::string_view text) {
  // Only lowercase digits pass, as Hex writes them; uppercase text is rejected.
  if (text.size() != 32) return std::nullopt;
  RowDigest digest{};
  for (size_t half = 0; half < 2; ++half) {
    uint64_t value = 0;
    for (size_t i = 0; i < 16; ++i) {
      const char c = text[half * 16 + i];
      int nibble = 0;
      if (c >= '0' && c <= '9') {
        nibble = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        nibble = c - 'a' + 10;
      } else {
        return std::nullopt;
      }
      value = value << 4 | static_cast<uint64_t>(nibble);
    }
    // The first 16 digits are the high word, so they go to element 1, mirroring Hex.
    digest[1 - half] = value;
  }
  return digest;
}

// An entry's cell: the digest, then size, times, inode, device and day in decimal.
std::u16string EntryText(const BaselineEntry& e) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRIu64 " %" PRIu64 " %" PRId64,
                e.stamp.size, e.stamp.modifiedNs, e.stamp.changedNs, e.stamp.inode, e.stamp.device, e.day);
  return Hex(e.digest) + FromUtf8(buffer);
}

std::optional<BaselineEntry> ParseEntry(std::u16string_view cell) {
  const std::string text = ToUtf8(cell);
  // The digest must be followed by a space at offset 32, as EntryText writes it.
  if (text.size() < 33 || text[32] != ' ') return std::nullopt;
  const std::optional<RowDigest> digest = ParseHex(std::string_view(text).substr(0, 32));
  if (!digest) return std::nullopt;
  BaselineEntry e;
  e.digest = *digest;
  int consumed = 0;
  // Parsing starts at that space; %n counts the characters read from offset 32, so any trailing
  // text makes the entry invalid.
  const int fields =
      std::sscanf(text.c_str() + 32, " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNu64 " %" SCNu64 " %" SCNd64 "%n",
                  &e.stamp.size, &e.stamp.modifiedNs, &e.stamp.changedNs, &e.stamp.inode, &e.stamp.device, &e.day,
                  &consumed);
  if (fields != 6 || static_cast<size_t>(consumed) + 32 != text.size()) return std::nullopt;
  return e;
}

// The second cell of the sheet: the layout's version and the fingerprint of
// the rendering options its digests were made with.
std::u16string VersionText(const RowDigest& fingerprint) {
  // For example "1 " followed by the fingerprint's 32 hex digits.
  return std::u16string(kFormatVersion) + u" " + Hex(fingerprint);
}

Worksheet* FindSheet(Workbook& book) {
  // Sheets are numbered from 1; only a worksheet of the baseline name counts, so another kind of
  // sheet with that name is passed over.
  for (int32_t i = 1; i <= book.SheetCount(); ++i) {
    Worksheet* sheet = book.Sheet(i);
    if (sheet != nullptr && sheet->Type() == host::kWorksheetType && sheet->Name() == kBaselineSheetName) {
      return sheet;
    }
  }
  return nullptr;
}

// The sheet's cells from A1 over two columns and its used rows.
HostArray SheetCells(Worksheet& sheet, int32_t& rows) {
  rows = 0;
  std::unique_ptr<Range> used = sheet.UsedRange();
  if (!used) return {};
  // Rows are counted from row 1 to the last used row, so array rows match sheet rows; a used range
  // of 5 rows starting at row 3 gives 7.
  rows = used->Row() + used->RowCount() - 1;
  std::unique_ptr<Range> cells = sheet.CellRange(1, 1, rows, 2);
  if (!cells) return {};
  const HostValue values = cells->Value2();
  if (values.IsArray()) return values.AsArray();
  // A single value from Value2 is placed at row 1, column 1 of a one-by-two array, so callers
  // index it like any other result.
  HostArray single(1, 1, 1, 2);
  single.Set(1, 1, values);
  return single;
}

std::u16string TextAt(const HostArray& cells, int32_t row, int32_t column) {
  const HostValue& value = cells.At(row, column);
  // Numbers and other non-text cells read as empty text, which Load skips or rejects.
  return value.IsText() ? value.AsText() : std::u16string();
}

}  // namespace

bool IsComparedColumn(ColumnIndex column) {
  // Only the file name column and the columns from V1 through the last frame feed a row's digest.
  return column == kColFileNameOnly || (column >= kColV1 && column <= kColLastFrame);
}

void RowDigester::Add(ColumnIndex column, const HostValue& value) {
  // Once one value fails to vouch, later columns are skipped; the column number precedes each
  // value, so the same value in another column gives other bytes.
  if (!IsComparedColumn(column) || !vouched_) return;
  AppendRaw(bytes_, static_cast<int32_t>(column));
  vouched_ = AppendCanonical(bytes_, value);
}

std::optional<RowDigest> RowDigester::Finish() const {
  if (!vouched_) return std::nullopt;
  return DigestOf(bytes_);
}

RowDigest RenderingFingerprint(const ListContext& list, std::u16string_view sep1, std::u16string_view sep2) {
  // The leading label is part of every fingerprint, so changing it invalidates every saved sheet
  // through VersionText.
  std::string bytes = "tagwell row rendering 1";
  AppendRaw(bytes, static_cast<uint32_t>(list.command.codePage));
  AppendText(bytes, sep1);
  AppendText(bytes, sep2);
  for (const std::u16string& label : list.tagVersionLabels) AppendText(bytes, label);
  // Every genre name goes in by code, so renaming any genre changes the fingerprint.
  for (int code = 0; code < GenreTable::kGenreCount; ++code) {
    AppendText(bytes, list.genres.NameOf(static_cast<uint8_t>(code)));
  }
  return DigestOf(bytes);
}

int64_t RenderingDay(const FileScanRecord& record, double now) {
  // A date without its year takes this year's, a time without its date today's.
  for (const TagFrame& frame : record.id3v2.frames) {
    // Today's day number when a date or time frame is present; 0 otherwise, so other rows keep the
    // same day whenever they are rendered.
    if (frame.column == kColTDAT || frame.column == kColTIME || frame.frameId == u"TDAT" || frame.frameId == u"TIME") {
      return static_cast<int64_t>(std::floor(now));
    }
  }
  return 0;
}

FileStamp StampOf(const FileEntryFacts& facts) {
  return {facts.size, facts.device, facts.inode, facts.modifiedNs, facts.changedNs};
}

bool CurrentStamp(const std::string& path, FileStamp& stamp) {
  struct statx sx {};
  // Flags 0 follow symbolic links; on failure or a non-regular file the stamp is left untouched
  // and false returned.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &sx) != 0 || !S_ISREG(sx.stx_mode)) return false;
  stamp.size = sx.stx_size;
  stamp.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  stamp.inode = sx.stx_ino;
  stamp.modifiedNs = sx.stx_mtime.tv_sec * int64_t{1000000000} + sx.stx_mtime.tv_nsec;
  stamp.changedNs = sx.stx_ctime.tv_sec * int64_t{1000000000} + sx.stx_ctime.tv_nsec;
  return true;
}

int64_t WallClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The realtime clock, on the same nanosecond scale as the file times it is compared with.
  return now.tv_sec * int64_t{1000000000} + now.tv_nsec;
}

bool StampSettled(const FileStamp& stamp, int64_t seenAtNs) {
  // Example: with the two-second margin and seenAtNs at 100 s, a file last changed at 98.5 s is
  // not settled, one at 97.9 s is.
  return std::max(stamp.modifiedNs, stamp.changedNs) <= seenAtNs - SettleMargin();
}

void SetStampSettleMargin(int64_t ns) { SettleMargin() = ns; }

void RowBaselines::Load(Workbook& book) {
  // Cleared first, so a missing or mismatched sheet leaves the baselines empty and unchanged.
  entries_.clear();
  changed_ = false;
  Worksheet* sheet = FindSheet(book);
  if (sheet == nullptr) return;
  int32_t rows = 0;
  const HostArray cells = SheetCells(*sheet, rows);
  if (TextAt(cells, 1, 1) != kMarker || TextAt(cells, 1, 2) != VersionText(fingerprint_)) return;
  for (int32_t row = kFirstEntryRow; row <= rows; ++row) {
    std::u16string path = TextAt(cells, row, 1);
    // Rows blanked by Save for dropped entries are skipped here.
    if (path.empty()) continue;
    if (const std::optional<BaselineEntry> entry = ParseEntry(TextAt(cells, row, 2))) {
      // A later row for the same path overwrites an earlier one.
      entries_[std::move(path)] = *entry;
    }
  }
}

const BaselineEntry* RowBaselines::Find(std::u16string_view path) const {
  const auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

void RowBaselines::Put(std::u16string path, const BaselineEntry& entry) {
  BaselineEntry& slot = entries_[std::move(path)];
  // An entry equal to the one held leaves changed_ as it was.
  if (slot.digest == entry.digest && slot.stamp == entry.stamp && slot.day == entry.day) return;
  slot = entry;
  changed_ = true;
}

void RowBaselines::Drop(const std::u16string& path) {
  if (entries_.erase(path) != 0) changed_ = true;
}

void RowBaselines::Save(Workbook& book, Worksheet& listSheet) const {
  Worksheet* sheet = FindSheet(book);
  int32_t oldRows = 0;
  if (sheet != nullptr) {
    const HostArray cells = SheetCells(*sheet, oldRows);
    // A sheet of that name with nothing in it is taken over like a new one.
    const bool blank = oldRows <= 1 && cells.At(1, 1).IsEmpty() && cells.At(1, 2).IsEmpty();
    if (!blank && TextAt(cells, 1, 1) != kMarker) return;  // someone else's sheet of that name
  } else {
    sheet = book.AddSheetAfter(listSheet);
    if (sheet == nullptr) return;
    if (!sheet->SetName(kBaselineSheetName).ok()) return;
    sheet->SetHidden(true);
    // The list sheet is activated again once the new sheet is named and hidden.
    listSheet.Activate();
  }
  const int32_t used = kFirstEntryRow - 1 + static_cast<int32_t>(entries_.size());
  // At least as many rows as before, so rows left by a longer earlier save are overwritten with
  // empty text.
  const int32_t rows = std::max(used, oldRows);
  HostArray cells(1, rows, 1, 2);
  cells.Set(1, 1, HostValue::Text(std::u16string(kMarker)));
  cells.Set(1, 2, HostValue::Text(VersionText(fingerprint_)));
  cells.Set(2, 1, HostValue::Text(u"file"));
  cells.Set(2, 2, HostValue::Text(u"row digest, size, modified, changed (ns), inode, device, day"));
  int32_t row = kFirstEntryRow;
  for (const auto& [path, entry] : entries_) {
    cells.Set(row, 1, HostValue::Text(path));
    cells.Set(row, 2, HostValue::Text(EntryText(entry)));
    ++row;
  }
  for (; row <= rows; ++row) {  // rows of dropped entries are emptied
    cells.Set(row, 1, HostValue::Text(u""));
    cells.Set(row, 2, HostValue::Text(u""));
  }
  // The whole block is written in one call; if the range cannot be had, nothing is written.
  if (std::unique_ptr<Range> range = sheet->CellRange(1, 1, rows, 2)) range->SetValue2(HostValue::Array(std::move(cells)));
}

}  // namespace tagwell
