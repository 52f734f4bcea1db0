// Which cells of a list row the user changed. The file is read as Read reads it
// and its row rendered again; a cell that differs from that rendering is an edit.
// Write then puts only the edits into the file, so everything else keeps its bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listsheet/column_model.h"
#include "listsheet/file_scan_record.h"
#include "listsheet/row_baseline.h"
#include "listsheet/row_output.h"
#include "support/host_values.h"
#include "tags/deferred_exchange.h"

namespace tagwell {

// The row that Read would give for a file as it is now.
struct RowBaseline {
  bool known = false;           // the file could be read (a regular file)
  FileScanRecord current;       // the file as it is now
  std::vector<HostValue> cells; // Read's value for each write column, in the order of the columns given
  FileStamp stamp;              // the file as examined before it was read
};

// Reads the file at `path` with the frames of the columns and renders the cell
// of each (ColumnIndex, sheet column) pair. The fold-in of frames without a
// column of their own goes into the rightmost sheet column of an equivalent,
// as it does in a Read. A pending exchange of `exchanges` (may be null) for the
// file is waited for first; the tags are read into the context's tag buffer.
RowBaseline RenderBaseline(const ListContext& list, std::u16string_view path,
                           std::span<const std::pair<ColumnIndex, int32_t>> columns, const RowContext& context,
                           DeferredExchanges* exchanges);

// Whether a cell read back from a list still holds what Read put there. Texts
// compare exactly, but for CR LF line ends that a spreadsheet program kept as LF
// alone; numbers and dates within half a second (spreadsheet programs
// may round the last digits of a day number); a number typed over a text that
// reads as the same number is the same value; empty equals the empty text.
bool SameCell(const HostValue& cell, const HostValue& rendered);

}  // namespace tagwell
