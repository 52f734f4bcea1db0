// The list rows over a worksheet: a row is one range of the row's cells written
// or read through Value2, a cell one Cell range.

#include "listsheet/sheet_rows.h"

#include <memory>
#include <utility>

#include "support/workbook.h"

namespace tagwell {

// Writes all values as one single-row array in one Value2 call, then colours the whole range when
// `colour` is given. Returns 0 when both succeed, else the host error of the later failing step,
// or kObjectError when the range cannot be had.
int32_t SheetRows::PutRow(int32_t row, int32_t first, std::span<const HostValue> values,
                          std::optional<int32_t> colour) {
  const auto count = static_cast<int32_t>(values.size());
  // The range spans `count` cells: with first 2 and three values it covers columns 2 to 4.
  const std::unique_ptr<Range> range = sheet_.CellRange(row, first, row, first + count - 1);
  if (!range) return host::kObjectError;
  // One row by `count` columns with bounds starting at 1, so value i goes to column i + 1.
  HostArray array(1, 1, 1, count);
  for (int32_t i = 0; i < count; ++i) array.Set(1, i + 1, values[static_cast<size_t>(i)]);
  int32_t lastError = 0;
  const HostResult written = range->SetValue2(HostValue::Array(std::move(array)));
  if (!written.ok()) lastError = written.error;
  if (colour) {
    const HostResult coloured = range->SetInteriorColorIndex(*colour);
    // A colouring error replaces a write error, so the caller sees the later one.
    if (!coloured.ok()) lastError = coloured.error;
  }
  return lastError;
}

void SheetRows::PutCell(int32_t row, int32_t column, const HostValue& value, std::optional<int32_t> colour) {
  const std::unique_ptr<Range> cell = sheet_.Cell(row, column);
  if (!cell) return;
  // Host errors of the colouring and the write are not reported.
  if (colour) cell->SetInteriorColorIndex(*colour);
  cell->SetValue2(value);
}

HostValue SheetRows::RowValues(int32_t row, int32_t first, int32_t last) {
  const std::unique_ptr<Range> span = sheet_.CellRange(row, first, row, last);
  return span ? span->Value2() : HostValue();
}

HostValue SheetRows::CellValue(int32_t row, int32_t column) {
  const std::unique_ptr<Range> cell = sheet_.Cell(row, column);
  // A cell that cannot be had reads as an error value, not as empty.
  return cell ? cell->Value2() : ErrorValue(kErrorValue);
}

bool SheetRows::IsDate(int32_t row, int32_t column) {
  const std::unique_ptr<Range> cell = sheet_.Cell(row, column);
  // Value, unlike Value2, keeps a date cell's date type.
  return cell && cell->Value().IsDate();
}

}  // namespace tagwell
