// The workbook part (xl/workbook.xml): the sheet list with names and part
// links, the defined names (workbook-level and sheet-level by localSheetId),
// and the workbook views (windows). Other elements are kept as parsed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace tagwell::xlsx {

struct SheetEntry {
  std::string name;       // UTF-8
  uint32_t sheetId = 0;
  std::string relId;      // relationship id from the workbook part
  std::string state;      // "", "hidden" or "veryHidden"
};

struct DefinedNameData {
  std::string name;
  int32_t localSheetId = -1;  // -1 for a workbook-level name
  std::string formula;        // A1 form without "="
  std::string extra;          // other attributes (hidden, comment, ...)
};

struct BookViewData {
  int32_t activeTab = 0;
  int32_t firstSheet = 0;
  double left = 0, top = 0, width = 0, height = 0;  // twips; 0 when unset
  bool minimized = false;
  std::string extra;
};

class WorkbookPart {
 public:
  void InitEmpty();
  bool Parse(const std::string& xml, const std::string& partName, std::string& error);
  std::string Serialize();

  std::vector<SheetEntry> sheets;
  std::vector<DefinedNameData> names;
  std::vector<BookViewData> views;
  bool dirty = false;
  bool namesDirty = false;
  bool sheetsDirty = false;
  bool viewsDirty = false;

 private:
  pugi::xml_document doc_;
};

}  // namespace tagwell::xlsx
