// Table parts (xl/tables/tableN.xml): list objects over a range with a header
// row, their workbook-unique id and name, and renaming.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/host_values.h"

namespace tagwell::xlsx {

struct TableData {
  std::string partName;
  std::string relId;  // from the sheet part
  uint32_t id = 0;
  std::string name;   // UTF-8, also the display name
  CellArea ref;
  std::string xml;    // the part as it will be written
  bool dirty = false;
};

bool ParseTable(const std::string& xml, const std::string& partName, TableData& table, std::string& error);
// A new table with a header row; `headers` are the column names (made unique and non-empty).
std::string NewTableXml(uint32_t id, const std::string& name, const CellArea& area, std::vector<std::string> headers);
// The part with the table renamed; "" when the part cannot be read.
std::string RenameTableXml(const std::string& xml, const std::string& newName);

}  // namespace tagwell::xlsx
