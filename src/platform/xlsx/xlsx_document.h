// A whole .xlsx document: the package and the part modules tied together.
// Opening reads and checks every part the model needs and drops each part's
// text once the model holds it; saving writes the parts that changed and
// copies every other part as the file stored it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/comments_part.h"
#include "platform/xlsx/doc_props.h"
#include "platform/xlsx/package.h"
#include "platform/xlsx/relationships.h"
#include "platform/xlsx/shared_strings.h"
#include "platform/xlsx/styles.h"
#include "platform/xlsx/table_part.h"
#include "platform/xlsx/workbook_part.h"
#include "platform/xlsx/worksheet_part.h"

namespace tagwell::xlsx {

// Content types of the workbook part for each kind of file.
inline constexpr std::string_view kTypeWorkbook =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr std::string_view kTypeTemplate =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
inline constexpr std::string_view kTypeMacroWorkbook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr std::string_view kTypeMacroTemplate = "application/vnd.ms-excel.template.macroEnabled.main+xml";

// One sheet of the workbook as the package holds it.
struct SheetSlot {
  std::string partName;
  bool worksheet = true;  // false for chart and dialog sheets, kept as they are
  std::unique_ptr<WorksheetPart> part;
  Relationships rels;
  std::vector<CommentData> comments;
  bool commentsDirty = false;
  std::vector<TableData> tables;
  bool tablesDirty = false;
};

class XlsxDocument {
 public:
  // Opens the workbook at `path`; `limits` bound the package's inflated bytes
  // and the elements its parsers may build.
  bool Open(const std::string& path, std::string& error, const PackageLimits& limits = {});
  void CreateNew(std::string_view fontName, double fontSize, std::string_view author);
  // Writes the document to `path` as a workbook or a template (the workbook
  // part's content type follows).
  bool Save(const std::string& path, bool asTemplate, std::string& error);
  // A new, empty worksheet at `position` (0-based) of the tab order.
  SheetSlot& InsertWorksheet(size_t position, const std::string& name);
  // Adds the core properties part when the package has none.
  void EnsureCoreProperties(std::string_view author);
  // The next free table id of the workbook.
  uint32_t NextTableId() const;

  Package package;
  ContentTypes types;
  Relationships rootRels;
  Relationships bookRels;
  std::string bookPart = "xl/workbook.xml";
  std::string stylesPart;
  std::string stringsPart;
  std::string corePart;
  WorkbookPart workbook;
  SharedStrings strings;
  Styles styles;
  CoreProperties core;
  bool hasCore = false;
  std::vector<std::unique_ptr<SheetSlot>> sheets;  // in tab order, as workbook.sheets

 private:
  bool OpenSheet(SheetSlot& slot, std::string& error);
  void WriteSheetExtras(SheetSlot& slot, size_t index);
  std::string FreePartName(std::string_view folder, std::string_view stem, std::string_view ext) const;
};

// Refreshes the cached results of SUBTOTAL(9, range) formulas: the sum of the
// numbers in the range, leaving out cells that hold SUBTOTAL formulas.
void RecalculateSubtotals(WorksheetPart& sheet);

}  // namespace tagwell::xlsx
