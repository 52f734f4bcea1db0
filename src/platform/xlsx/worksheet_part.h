// A worksheet part (xl/worksheets/sheetN.xml): the cells by row, row and
// column properties (heights, widths, outline levels, hidden rows), the sheet
// views (zoom, gridlines, panes, selection) and the rest of the part's XML,
// which is kept as parsed and written back unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "support/host_values.h"

namespace tagwell::xlsx {

class SharedStrings;
class PartWriter;

enum class CellKind : uint8_t {
  kEmpty,
  kNumber,
  kShared,      // text in the shared string table
  kLocalText,   // text kept in the sheet (inline text, text result of a formula)
  kBoolean,
  kError,
};

// 24 bytes: a 100,000-row list holds millions of these.
struct CellData {
  int16_t column = 0;  // 1 to host::kMaxColumns (16,384)
  CellKind kind = CellKind::kEmpty;
  uint32_t style = 0;    // xf index
  uint32_t formula = 0;  // 1-based index into WorksheetPart::formulas, 0 for none
  uint32_t text = 0;     // shared string or local text index
  double number = 0;     // number, Boolean (0/1) or error code
};
static_assert(sizeof(CellData) == 24);

struct RowData {
  std::vector<CellData> cells;  // sorted by column, without spare capacity where the row is written whole
  uint8_t outlineLevel = 0;
  bool hidden = false;
  bool collapsed = false;
  bool customFormat = false;
  uint32_t style = 0;
  double height = 0;  // custom height in points, 0 for the default
  std::string extra;  // other attributes as written (name="value" pairs)
};

struct FormulaData {
  std::string text;   // A1 form without "="
  std::string attrs;  // other attributes of <f> (shared and array formulas)
};

struct ColumnData {
  double width = -1;  // in the file's unit (characters plus padding); -1 for the default
  uint32_t style = 0;
  bool hasStyle = false;
  bool hidden = false;
  uint8_t outlineLevel = 0;
  std::string extra;
  bool operator==(const ColumnData&) const = default;
};

// One window's view of the sheet (sheetView with that workbookViewId).
struct SheetViewData {
  double zoom = 100;
  bool gridlines = true;
  bool tabSelected = false;
  bool frozen = false;
  int32_t splitRow = 0;  // rows above the split
  int32_t splitColumn = 0;
  int32_t topRow = 1;  // first row and column in view (of the scrolling pane)
  int32_t leftColumn = 1;
  int32_t activeRow = 1;
  int32_t activeColumn = 1;
  std::vector<CellArea> selection;
};

class WorksheetPart {
 public:
  // A new, empty sheet.
  void InitEmpty();
  // Parses the part; cells with shared texts are checked against `strings`.
  bool Parse(const std::string& xml, const std::string& partName, const SharedStrings& strings, std::string& error);
  // The same for a text that comes piece by piece: `more` appends the next
  // piece to its argument, false once none comes. Only the text before the
  // cells, the rows in hand and the text after the cells are kept meanwhile.
  bool Parse(const std::function<bool(std::string&)>& more, const std::string& partName,
             const SharedStrings& strings, std::string& error);
  // Brings the element tree up to date (dimension, views, columns, outline)
  // and returns a writer of the part's XML: the cells are written from the
  // model as the writer is read, row by row, so the model must stay as it is
  // until then.
  std::unique_ptr<PartWriter> MakeWriter();
  // The part's XML with the model's cells, rows, columns and views, whole.
  std::string Serialize(const SharedStrings& strings);

  // Cell access.
  const CellData* Find(int32_t row, int32_t column) const;
  CellData& At(int32_t row, int32_t column);  // creates an empty cell when missing
  // Room for `count` more cells in a row about to be written, so that it
  // holds no spare capacity.
  void ReserveCells(int32_t row, size_t count);
  RowData& Row(int32_t row) { return RowAt(row); }
  const RowData* FindRow(int32_t row) const;
  // The area from the first to the last cell holding a value or format; nothing when none.
  std::optional<CellArea> UsedArea() const;
  uint32_t AddFormula(std::string text, std::string attrs = {});
  uint32_t AddLocalText(std::string text);
  int32_t MaxOutlineLevel() const;

  // The part's element tree (everything but the cells).
  pugi::xml_document& Document() { return doc_; }
  pugi::xml_node Root() const { return doc_.document_element(); }
  // Adds an element in its place among the worksheet's children.
  pugi::xml_node EnsureElement(std::string_view localName);

  std::map<int32_t, RowData> rows;
  std::vector<FormulaData> formulas;
  std::vector<std::string> localTexts;
  std::map<int32_t, ColumnData> columns;
  std::vector<SheetViewData> views;  // by workbookViewId
  bool dirty = false;          // anything of the part changed
  bool viewsDirty = false;     // views to write back
  bool columnsDirty = false;   // columns to write back

 private:
  bool ParseRows(pugi::xml_node rowsParent, int32_t& rowNumber, const std::string& partName,
                 const SharedStrings& strings, std::string& error);
  void ParseViews();
  void WriteViews();
  void WriteColumns();
  // The row, created when missing; the last one asked for is remembered, as
  // cells are mostly written and read row by row (rows are never erased, so
  // the pointer stays valid).
  RowData& RowAt(int32_t row);

  mutable int32_t cachedRowNumber_ = 0;
  mutable RowData* cachedRow_ = nullptr;

  pugi::xml_document doc_;
};

}  // namespace tagwell::xlsx
