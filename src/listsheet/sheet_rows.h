// The list rows over a worksheet of the spreadsheet object model: each row
// operation is the range and cell calls that Read and Write make on the host.
#pragma once

#include "listsheet/list_rows.h"

namespace tagwell {

class Worksheet;

class SheetRows final : public ListRows {
 public:
  explicit SheetRows(Worksheet& sheet) : sheet_(sheet) {}

  int32_t PutRow(int32_t row, int32_t first, std::span<const HostValue> values, std::optional<int32_t> colour) override;
  void PutCell(int32_t row, int32_t column, const HostValue& value, std::optional<int32_t> colour) override;
  HostValue RowValues(int32_t row, int32_t first, int32_t last) override;
  HostValue CellValue(int32_t row, int32_t column) override;
  bool IsDate(int32_t row, int32_t column) override;

 private:
  Worksheet& sheet_;
};

}  // namespace tagwell
