// The Write command's reading of a list row: the sheet's columns bound through
// their names, one row's cells turned back into a FileScanRecord (the inverse of
// row output's cell forms), and the frames shaped for the target ID3v2 version.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listsheet/column_model.h"
#include "listsheet/file_scan_record.h"
#include "listsheet/list_context.h"
#include "listsheet/list_rows.h"
#include "listsheet/row_baseline.h"
#include "support/message_table.h"
#include "support/status.h"
#include "tags/deferred_exchange.h"
#include "tags/frame_codecs.h"
#include "tags/tag_version.h"

namespace tagwell {

// Which frame columns a row holds: bit (column - 21) for the columns 22..113.
using FramePresence = std::bitset<kColLastFrame - kColV2 + 1>;

// The version of an ID3v2 tag that a Write gives a file which had none, when frame
// cells of its row were filled while its v2_ cell stayed empty: the version that
// players and other taggers read most widely.
inline constexpr int32_t kNewTagVersion = kTagV2_3;

// The columns a Write reads and answers: (ColumnIndex, sheet column) pairs,
// sorted by ColumnIndex, as BindWriteColumns binds them.
using WriteColumns = std::span<const std::pair<ColumnIndex, int32_t>>;

// The row baselines a Write consults and keeps current (see row_baseline.h),
// with the moment it started, before it examined any file.
struct BaselineUse {
  RowBaselines& table;
  int64_t startNs = 0;
};

// 0, or 35 (the sheet is then unbound). Uses the bound ListSheet() and the active workbook.
StatusCode BindWriteColumns(const ColumnNames& names);
// The sheet column that the write column list gives for a list column; 0 when it has none.
int32_t WriteColumn(ColumnIndex column);
// Reads row `row` of `rows` over `columns` into `record` (does nothing when
// result.status is an error); a cell at fault or edits left out say so in
// result.detail. The file's pending exchange in `exchanges` (may be null) is
// waited for before it is read. With `baselines`, a row whose compared cells
// and file both match the file's entry is taken as unchanged without reading
// the file (the record then names only the file), and a row found unchanged by
// reading its file gets its entry renewed.
void ReadListRow(const ListContext& list, ListRows& rows, WriteColumns columns, int32_t row, FileScanRecord& record,
                 StatusDetail& result, DeferredExchanges* exchanges, BaselineUse* baselines = nullptr);
// Shapes the frames for the target version (5 or 6), with ShiftFrameVersion for frames the version lacks.
void PrepareFrames(const MessageTable& messages, FileScanRecord& record, StatusCode& status);
// Replaces the frame at `index`, which the target version cannot hold, by its
// equivalents (new frames, or a merge into a later TDRC), logs any status with
// the frame's ID and removes the frame (column 0, its bit cleared).
void ShiftFrameVersion(const MessageTable& messages, size_t index, FileScanRecord& record, StatusCode& status,
                       FramePresence& present);

// A number as the host turns it into text: up to 15 significant digits,
// whole numbers without a fraction, exponent form for very large or small ones.
std::u16string HostNumberText(double number);

// The host date number a date or time frame value stands for: a numeric text,
// or an ID3v2.4 timestamp typed as text ("2004-05-17T10:30"); nothing otherwise.
std::optional<double> DateNumberOfText(std::u16string_view text);

}  // namespace tagwell
