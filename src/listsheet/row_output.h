// Row output of a Read: one FileScanRecord becomes one row of the list sheet,
// with frame texts turned into numbers, dates and joined multi-value texts,
// frames without a column folded into an equivalent column, banding and truncation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listsheet/column_model.h"
#include "listsheet/file_scan_record.h"
#include "listsheet/list_context.h"
#include "listsheet/list_rows.h"
#include "listsheet/row_baseline.h"
#include "support/host_values.h"
#include "support/status.h"
#include "tags/frame_codecs.h"

namespace tagwell {

// The end of a cell text that was cut to the host's cell limit.
inline constexpr std::u16string_view kTruncationMarker = u"<... - too large string TRUNCATED !>";

// What a row needs besides the record: the multi-field separators and the
// moment of the Read (a host date number) that gives "today" and "this year".
struct RowContext {
  std::u16string sep1;
  std::u16string sep2;
  double now = 0;
};

// An ID3v2.4 timestamp as a cell value: "yyyy-MM-dd", "yyyy-MM-ddTHH",
// "yyyy-MM-ddTHH:mm" and "yyyy-MM-ddTHH:mm:ss" as a date; a shorter text (a
// year, or a year and month) and a text that does not read as a date stay the
// text they are, so that no tag data is lost or made more precise.
HostValue IsoTimestampToDate(std::u16string_view text);

// The cell values of one row: one per entry of `columns` (ColumnIndex values),
// followed by the fold-in of frames that have no column of their own. Uses
// the list's start-up tables (sample rates, channel modes, genres, version labels).
std::vector<HostValue> BuildListRow(const ListContext& list, std::span<const ColumnIndex> columns,
                                    const FileScanRecord& record, const RowContext& context);

// A text longer than the host's cell limit cut so that, with the truncation
// marker at its end, it is exactly host::kMaxCellText characters long.
std::u16string TruncateCellText(std::u16string_view text);

// Whether the status bar gets "done N (name)" for file number `processedCount`:
// every 50th file starting with the first, at most once per 200 ms (the first
// file always).
bool StatusTextDue(int32_t processedCount, int64_t nowMs, int64_t lastStatusMs);

// Puts the cell values of one list row into sheet row `row` of `rows` from
// column `firstColumn` on: the whole row at once, coloured `bandColour` when
// `banded`. When the host refuses the row (a text above its cell limit), the
// cells go one by one, such texts cut to the limit and their cells marked:
// `bandColour`, or no colour on a banded row.
void PutListRow(ListRows& rows, int32_t row, int32_t firstColumn, std::vector<HostValue> values, bool banded,
                int32_t bandColour);

// Writes the row of one file into the bound list sheet (creating the sheet
// when none is bound) and advances the row counter. `folder` is the file's
// folder as the walk passes it (with its trailing "/"). Returns 11 for a host
// other than the spreadsheet, the code of a failed sheet creation (above 4),
// 35 for a layout without columns, the code of a failed subtotal step, else 0
// or the warning code (1..4) of the sheet creation.
// When `digest` is given, the row's compared cells as the sheet keeps them are
// added to it in sheet order (see RowDigester).
StatusCode WriteListRow(ListContext& list, std::u16string_view folder, const FileScanRecord& record,
                        RowDigester* digest = nullptr);

}  // namespace tagwell
