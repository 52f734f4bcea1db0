// What a list row looked like when its file was last known to match it: a
// digest of the row's compared cells and the file's size, times and identity,
// kept per file in a hidden sheet of the list workbook. Write takes a row whose
// cells and file both still match their entry as unchanged without opening the file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "listsheet/column_model.h"
#include "listsheet/file_scan.h"
#include "listsheet/file_scan_record.h"
#include "listsheet/list_context.h"
#include "support/host_values.h"

namespace tagwell {

class Workbook;
class Worksheet;

// The name of the hidden sheet that holds the entries.
inline constexpr std::u16string_view kBaselineSheetName = u"tagwell baseline";

// 128 bits of an XXH3 digest.
using RowDigest = std::array<uint64_t, 2>;

// Which file a path names and whether it changed: any write changes the size,
// a time or (a rewrite through a new file) the inode.
struct FileStamp {
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

struct BaselineEntry {
  RowDigest digest{};
  FileStamp stamp;
  // The day number that stood for "today" when the row was rendered, for a
  // file whose date or time frame lacks its year or date; 0 for the others.
  int64_t day = 0;
};

// The columns whose cells a Write compares with the file: a change in any of
// them is an edit (the name, the ID3v1 fields, the ID3v2 version and frames).
bool IsComparedColumn(ColumnIndex column);

// The digest of a row's compared cells, added in sheet order; cells of other
// columns are skipped. Cells that a Write counts as the same (empty and the
// empty text, CR LF and LF, numbers and dates within a small fraction of a
// second) give the same bytes.
class RowDigester {
 public:
  void Add(ColumnIndex column, const HostValue& value);
  // Nothing when a value was one the digest cannot vouch for (an error value,
  // a number that is not finite).
  std::optional<RowDigest> Finish() const;

 private:
  std::string bytes_;
  bool vouched_ = true;
};

// The digest of what the rendering of a row depends on besides the file: the
// code page, the multi-value separators, the tag version labels and the genre names.
RowDigest RenderingFingerprint(const ListContext& list, std::u16string_view sep1, std::u16string_view sep2);

// The "today" a record's rendering depends on (see BaselineEntry::day) at the
// host date `now`; 0 when it depends on none.
int64_t RenderingDay(const FileScanRecord& record, double now);

FileStamp StampOf(const FileEntryFacts& facts);
// The stamp of the file at `path` (native bytes) with one statx call; false
// when it cannot be examined or is not a regular file.
bool CurrentStamp(const std::string& path, FileStamp& stamp);
// The wall clock in ns since 1970.
int64_t WallClockNs();
// Whether a stamp taken no later than `seenAtNs` tells every later change of
// the file: its times lie far enough before that moment that a change made
// after it cannot carry the same times (file systems keep times in steps).
bool StampSettled(const FileStamp& stamp, int64_t seenAtNs);
// For tests: how far the times must lie before the moment they were seen
// (2 s by default, the coarsest step of common file systems).
void SetStampSettleMargin(int64_t ns);

// The entries of one list, keyed by the file's full path as its row names it.
class RowBaselines {
 public:
  explicit RowBaselines(const RowDigest& fingerprint) : fingerprint_(fingerprint) {}
  // Takes the entries of the workbook's baseline sheet when it was made with
  // the same fingerprint; none otherwise (a list without one, or an older one).
  void Load(Workbook& book);
  const BaselineEntry* Find(std::u16string_view path) const;
  void Put(std::u16string path, const BaselineEntry& entry);
  void Drop(const std::u16string& path);
  bool Changed() const { return changed_; }
  // Writes the entries into the workbook's baseline sheet, made hidden after
  // `listSheet` when the workbook has none; `listSheet` stays the sheet shown.
  // A sheet of that name that this program did not make is left alone.
  void Save(Workbook& book, Worksheet& listSheet) const;

 private:
  RowDigest fingerprint_;
  std::map<std::u16string, BaselineEntry, std::less<>> entries_;
  bool changed_ = false;
};

}  // namespace tagwell
