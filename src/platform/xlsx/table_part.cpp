// Table parts: reading the id, name and range of a table, writing a new one
// with its columns and style, and renaming an existing one.
#include "platform/xlsx/table_part.h"

#include <algorithm>
#include <set>

#include <pugixml.hpp>

#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/package.h"

namespace tagwell::xlsx {

// Fills the table from the part's root: `id` is 0 when absent, and `relId` and `dirty` are left
// untouched. The raw text is kept in `xml` so an unchanged table can be written back as read.
bool ParseTable(const std::string& xml, const std::string& partName, TableData& table, std::string& error) {
  pugi::xml_document doc;
  if (!ParseXml(doc, xml, partName, error)) return false;
  const pugi::xml_node root = doc.document_element();
  table.partName = partName;
  table.id = root.attribute("id").as_uint();
  // `displayName` wins over `name`; with neither attribute the name is empty.
  table.name = root.attribute("displayName") ? root.attribute("displayName").value() : root.attribute("name").value();
  // When `ref` is missing or does not parse, `table.ref` keeps whatever value it had before.
  if (auto area = ParseArea(root.attribute("ref").value())) table.ref = *area;
  table.xml = xml;
  return true;
}

std::string NewTableXml(uint32_t id, const std::string& name, const CellArea& area, std::vector<std::string> headers) {
  std::set<std::string> seen;
  for (size_t i = 0; i < headers.size(); ++i) {
    // Empty headers are named after their 1-based position. For example, {"", "A", "A", "A2"}
    // becomes {"Column1", "A", "A2", "A22"}: the third "A" takes the first free suffix, 2, and the
    // last "A2" collides with that.
    if (headers[i].empty()) headers[i] = "Column" + std::to_string(i + 1);
    std::string candidate = headers[i];
    // Suffixes start at 2 and are always appended to this column's own header, never to an earlier
    // candidate.
    for (int n = 2; seen.count(candidate) != 0; ++n) candidate = headers[i] + std::to_string(n);
    headers[i] = candidate;
    seen.insert(candidate);
  }
  // The same range serves as the table's `ref` and the autoFilter's `ref`, so the filter spans the
  // header row as well as the data.
  const std::string ref = AreaName(area);
  std::string out(kXmlDeclaration);
  out += "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"" + std::to_string(id) +
         "\" name=\"";
  AppendEscaped(out, name);
  out += "\" displayName=\"";
  AppendEscaped(out, name);
  out += "\" ref=\"" + ref + "\" totalsRowShown=\"0\"><autoFilter ref=\"" + ref + "\"/><tableColumns count=\"" +
         std::to_string(headers.size()) + "\">";
  // Column ids run from 1 in header order, matching the `count` written above.
  for (size_t i = 0; i < headers.size(); ++i) {
    out += "<tableColumn id=\"" + std::to_string(i + 1) + "\" name=\"";
    AppendEscaped(out, headers[i]);
    out += "\"/>";
  }
  out += "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" "
         "showRowStripes=\"1\" showColumnStripes=\"0\"/></table>";
  return out;
}

// Both `name` and `displayName` get the new name, and each is created if missing. The parse error
// is discarded, and "table" only labels it.
std::string RenameTableXml(const std::string& xml, const std::string& newName) {
  pugi::xml_document doc;
  std::string error;
  if (!ParseXml(doc, xml, "table", error)) return "";
  pugi::xml_node root = doc.document_element();
  for (const char* attr : {"name", "displayName"}) {
    if (!root.attribute(attr)) root.append_attribute(attr);
    root.attribute(attr).set_value(newName.c_str());
  }
  return SaveXml(doc);
}

}  // namespace tagwell::xlsx
