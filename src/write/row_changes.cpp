// The baseline of a list row: the file read as Read reads it and rendered into
// the row's columns, and the comparison of a cell with its rendering.

#include "write/row_changes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "listsheet/file_scan.h"
#include "listsheet/list_sheet.h"
#include "support/path_bytes.h"
#include "support/text.h"
#include "tags/deferred_exchange.h"

namespace tagwell {
namespace {

// Half a second in days: distinct timestamps in tags differ by a second at least.
constexpr double kDateTolerance = 0.5 / 86400.0;

bool IsBlank(const HostValue& value) { return value.IsEmpty() || (value.IsText() && value.AsText().empty()); }

bool IsNumeric(const HostValue& value) { return value.IsNumber() || value.IsDate(); }

bool SameNumber(double a, double b) { return std::fabs(a - b) <= kDateTolerance; }

// A text with its CR LF line ends as LF: spreadsheet programs keep line breaks
// inside a cell as LF alone.
std::u16string WithLineFeeds(std::u16string_view text) {
  std::u16string out(text);
  ReplaceAll(out, u"\r\n", u"\n");
  return out;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  if (a == b) return true;
  if (a.find(u'\r') == std::u16string::npos && b.find(u'\r') == std::u16string::npos) return false;
  return WithLineFeeds(a) == WithLineFeeds(b);
}

}  // namespace

RowBaseline RenderBaseline(const ListContext& list, std::u16string_view path,
                           std::span<const std::pair<ColumnIndex, int32_t>> columns, const RowContext& context,
                           DeferredExchanges* exchanges) {
  RowBaseline baseline;
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return baseline;
  // A rewrite of this file still on its way (an earlier row naming it) must be
  // in place first: the baseline is the file as the next write will find it.
  const std::string nativePath = ToNativePath(path);
  SettleExchange(exchanges, nativePath);
  FileEntryFacts facts;
  if (!ReadFileEntryFacts(nativePath, facts)) return baseline;
  baseline.stamp = StampOf(facts);

  // The columns in sheet order, so that the fold-in finds the same rightmost
  // column as in a Read.
  std::vector<size_t> order(columns.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return columns[a].second < columns[b].second; });
  std::vector<ColumnIndex> sheetOrder;
  sheetOrder.reserve(columns.size());
  for (const size_t i : order) sheetOrder.push_back(columns[i].first);

  FileHandle file;
  ScanFile(path.substr(0, slash + 1), path.substr(slash + 1), facts, BuildWantedFrames(sheetOrder), file,
           baseline.current, list.tagBuffer, ReadOptions(list));
  file.Close();
  const std::vector<HostValue> rendered = BuildListRow(list, sheetOrder, baseline.current, context);
  baseline.cells.resize(columns.size());
  for (size_t k = 0; k < order.size(); ++k) {
    HostValue value = rendered[k];
    // A text above the cell limit was stored cut, with the marker at its end.
    if (value.IsText() && value.AsText().size() > static_cast<size_t>(host::kMaxCellText)) {
      value = HostValue::Text(TruncateCellText(value.AsText()));
    }
    baseline.cells[order[k]] = std::move(value);
  }
  baseline.known = true;
  return baseline;
}

bool SameCell(const HostValue& cell, const HostValue& rendered) {
  if (IsBlank(cell) || IsBlank(rendered)) return IsBlank(cell) && IsBlank(rendered);
  if (cell.IsText() && rendered.IsText()) return SameText(cell.AsText(), rendered.AsText());
  if (IsNumeric(cell) && IsNumeric(rendered)) return SameNumber(cell.AsNumber(), rendered.AsNumber());
  if (cell.IsBoolean() && rendered.IsBoolean()) return cell.AsBoolean() == rendered.AsBoolean();
  // A number where Read put a text that reads as that number (or the other way
  // round): a spreadsheet program turns retyped digits into a number.
  const HostValue& text = cell.IsText() ? cell : rendered;
  const HostValue& number = cell.IsText() ? rendered : cell;
  if (text.IsText() && number.IsNumber()) {
    const std::optional<double> read = ReadAsNumber(text.AsText());
    return read && SameNumber(*read, number.AsNumber());
  }
  return false;
}

}  // namespace tagwell
