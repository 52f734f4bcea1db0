// The rows of a list as Read and Write use them, one row at a time: a row's
// values put at a sheet row, a row's values read back, one cell set, and whether
// a cell holds a date. SheetRows puts it over the spreadsheet object model.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "support/host_values.h"

namespace tagwell {

// Rows and columns are the sheet's (1-based); colours are host colour-index numbers.
class ListRows {
 public:
  virtual ~ListRows() = default;

  // Puts `values` into row `row` from column `first` on with one host call and,
  // when `colour` is given, gives those cells that interior colour. 0, or the
  // host's error number of the last step that failed: host::kObjectError when
  // the host refused the row (a text above its cell limit) or has no such cells.
  virtual int32_t PutRow(int32_t row, int32_t first, std::span<const HostValue> values,
                         std::optional<int32_t> colour) = 0;

  // Sets one cell: its interior colour first when `colour` is given, then its
  // value. A cell the host does not give is left as it is.
  virtual void PutCell(int32_t row, int32_t column, const HostValue& value,
                       std::optional<int32_t> colour = std::nullopt) = 0;

  // The values of row `row` from column `first` to `last`, read with one host
  // call: an array of one row, or the value itself when first == last; empty
  // when the host does not give the cells.
  virtual HostValue RowValues(int32_t row, int32_t first, int32_t last) = 0;

  // One cell's value; the error value #VALUE! when the host does not give the cell.
  virtual HostValue CellValue(int32_t row, int32_t column) = 0;

  // Whether the cell holds a date: a number that the sheet shows as a date.
  virtual bool IsDate(int32_t row, int32_t column) = 0;
};

}  // namespace tagwell
