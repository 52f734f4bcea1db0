// Track starts and the CDDB disc ID: starts in whole seconds from the lead-in
// (2 s), the checksum of their decimal digit sums, the playing time and the
// track count packed into 32 bits.

#include "freedb/disc_id.h"

#include <cmath>
#include <cstdio>

#include "listsheet/list_sheet.h"
#include "support/host_date.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

constexpr double kShortestTrack = 5.0 / 24 / 60 / 60;  // 5 seconds, in days
constexpr double kLongestTrack = 99.0 / 24 / 60;       // 99 minutes, in days

int32_t DigitSum(int32_t value) {
  int32_t sum = 0;
  for (; value > 0; value /= 10) sum += value % 10;
  return sum;
}

}  // namespace

SelectionTracks TrackStartsFromDurations(std::span<const HostValue> durations) {
  SelectionTracks tracks;
  if (durations.size() < 2 || durations.size() > static_cast<size_t>(kMaxDiscTracks)) return tracks;
  const int32_t n = static_cast<int32_t>(durations.size());
  TrackStarts starts(static_cast<size_t>(n) + 1, 0);
  starts[0] = 2;
  std::u16string offsets = Decimal(n);
  offsets += u"+150";
  for (int32_t i = 1; i <= n; ++i) {
    const HostValue& cell = durations[static_cast<size_t>(i - 1)];
    if (!cell.IsNumber() && !cell.IsDate()) return tracks;
    const double days = cell.AsNumber();
    if (!std::isfinite(days) || days < kShortestTrack || days > kLongestTrack) return tracks;
    // To the nearest second, halves to the even neighbour (the default rounding mode).
    starts[i] = starts[i - 1] + static_cast<int32_t>(std::nearbyint(kSecondsPerDay * days));
    if (i < n) {
      offsets += u'+';
      offsets += Decimal(int64_t{75} * starts[i]);
    }
  }
  offsets += u'+';
  offsets += Decimal(starts[n] - 2);
  tracks.n = n;
  tracks.starts = std::move(starts);
  tracks.offsetText = std::move(offsets);
  return tracks;
}

SelectionTracks TrackStartsFromSelection(HostApplication* workbooks) {
  HostApplication* app = workbooks;
  if (app == nullptr) return {};
  Workbook* book = app->ActiveWorkbook();
  if (book == nullptr) return {};
  WorkbookName* name = book->FindName(u"kzr_FileDuration");
  if (name == nullptr) return {};
  std::unique_ptr<Range> durationColumn = name->RefersToRange();
  std::unique_ptr<Range> selection = app->Selection();
  if (!durationColumn || !selection || selection->AreaCount() < 1) return {};
  std::unique_ptr<Range> block = selection->Area(1);
  if (!block) return {};
  // The duration column must be on the sheet of the selection.
  if (&block->Sheet() != &durationColumn->Sheet()) return {};
  const int32_t rows = block->RowCount();
  if (rows < 2 || rows > kMaxDiscTracks) return {};
  std::vector<HostValue> durations;
  durations.reserve(static_cast<size_t>(rows));
  Worksheet& sheet = block->Sheet();
  for (int32_t i = 0; i < rows; ++i) {
    std::unique_ptr<Range> cell = sheet.Cell(block->Row() + i, durationColumn->Column());
    durations.push_back(cell ? cell->Value2() : HostValue());
  }
  return TrackStartsFromDurations(durations);
}

std::u16string DiscId(int32_t n, const TrackStarts& starts) {
  if (n < 1 || n > kMaxDiscTracks || starts.size() < static_cast<size_t>(n) + 1) return {};
  const int32_t total = starts[n] - starts[0];
  if (total < 1 || total > kMaxDiscSeconds) return {};
  int32_t checksum = 0;
  for (int32_t i = 0; i < n; ++i) checksum += DigitSum(starts[i]);
  checksum %= 255;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%02x%06x", static_cast<unsigned>(checksum),
                static_cast<unsigned>(total * 256 + n) & 0xffffffu);
  return std::u16string(digits, digits + 8);
}

}  // namespace tagwell
