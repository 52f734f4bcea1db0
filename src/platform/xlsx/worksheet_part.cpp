// A worksheet part: parsing rows and cells into the compact model, the sheet
// views and column ranges, and writing the part back with the untouched
// elements as they were.
#include "platform/xlsx/worksheet_part.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/package.h"
#include "platform/xlsx/shared_strings.h"
#include "support/host_date.h"
#include "support/text.h"

namespace tagwell::xlsx {
namespace {

// The schema order of a worksheet's child elements; EnsureElement passes it to EnsureChild
// whenever an element has to be found or added, so that an added element can take its place among
// the existing ones.
constexpr std::string_view kWorksheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr", "sheetProtection",
    "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate", "customSheetViews", "mergeCells",
    "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions", "pageMargins",
    "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties", "cellWatches", "ignoredErrors",
    "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls",
    "webPublishItems", "tableParts", "extLst"};

// The serialized form of the comment that MakeWriter puts inside the emptied sheetData; the saved
// text is cut where this string is found, so it must match the comment value set there.
constexpr std::string_view kCellsMarker = "<!--tagwell:cells-->";
// Twips per row and per column for a split that is not frozen.
constexpr double kTwipsPerRow = 300;
// An unfrozen split is stored in twips and read back as whole rows and columns: an xSplit of 2040
// is 2 columns, and a ySplit of 900 is 3 rows.
constexpr double kTwipsPerColumn = 1020;

// The codes whose literals an "e" cell is compared against; a literal matching none of them is
// kept as kErrorValue.
constexpr int32_t kErrorCodes[] = {kErrorNull, kErrorDiv0, kErrorValue, kErrorRef, kErrorName, kErrorNum, kErrorNA};

// std::from_chars accepts neither leading spaces nor a '+', so one run of spaces and then one '+'
// are dropped first. ok is set only when every remaining character was consumed and the value is
// finite: " +1.5" gives 1.5, while "1.5 " (trailing space), "1.5x", empty text and an infinite
// result all fail.
double ParseDouble(std::string_view text, bool& ok) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  ok = result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
  return value;
}

// Out is std::string or ByteCounter and must take append(first, last). 24 bytes hold the 20 digits
// of the largest uint64_t.
template <typename Out>
void AppendInteger(Out& out, uint64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

// std::to_chars without a format writes the shortest text that reads back as the same double; the
// longest such text has 24 characters, which fits in 32 bytes.
template <typename Out>
void AppendNumber(Out& out, double value) {
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}


// Day number of an ISO 8601 date-time text (cell type "d").
double IsoDateSerial(std::string_view text, bool& ok) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0;
  double ss = 0;
  // The text is copied into a std::string so that sscanf gets a terminated buffer. At least year,
  // month and day must match; the time fields are optional, so a date without a time has zero
  // hours, minutes and seconds.
  ok = std::sscanf(std::string(text).c_str(), "%d-%d-%dT%d:%d:%lf", &y, &m, &d, &hh, &mm, &ss) >= 3;
  if (!ok) return 0;
  // The whole days are counted from kHostDateEpoch, and the time of day is added as a fraction of
  // kSecondsPerDay.
  const double days = static_cast<double>(DaysFromCivil(y, m, d) - kHostDateEpoch);
  return days + (hh * 3600 + mm * 60 + ss) / kSecondsPerDay;
}

}  // namespace

// Loads a minimal worksheet with one sheetView, an empty sheetData and page margins, and sets the
// flags so that the single default view is written on save.
void WorksheetPart::InitEmpty() {
  static const char kEmpty[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
      "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
      "</worksheet>";
  // The size excludes the terminating NUL of the literal; parse_declaration keeps the XML
  // declaration as a node so that it is saved again.
  doc_.load_buffer(kEmpty, sizeof kEmpty - 1, pugi::parse_default | pugi::parse_declaration);
  views.assign(1, SheetViewData{});
  dirty = true;
  viewsDirty = true;
}

// Wraps the whole text as a source for the chunked overload: the first call appends all of it, and
// every later call returns false, which ends the input.
bool WorksheetPart::Parse(const std::string& xml, const std::string& partName, const SharedStrings& strings,
                          std::string& error) {
  bool given = false;
  return Parse(
      [&](std::string& out) {
        if (given) return false;
        out += xml;
        given = true;
        return true;
      },
      partName, strings, error);
}

bool WorksheetPart::Parse(const std::function<bool(std::string&)>& more, const std::string& partName,
                          const SharedStrings& strings, std::string& error) {
  // The text up to the start of the cells is gathered; the cells are parsed
  // piece by piece as the text comes; the rest of the part, without the
  // cells, is then parsed as one tree.
  std::string head;
  ElementSpan span;
  size_t from = 0;
  StartTag found = StartTag::kNone;
  // When FindStartTag reports kNone, the search restarts 80 characters before the end of the
  // gathered text, so a tag cut at a piece boundary is seen once the next piece arrives. For any
  // other result that is not kFound, from is left as it was. The loop also stops when the source
  // runs dry.
  while ((found = FindStartTag(head, "sheetData", from, span)) != StartTag::kFound) {
    // A name or prefix cut by the end of a piece is looked for again.
    if (found == StartTag::kNone) from = head.size() > 80 ? head.size() - 80 : 0;
    if (!more(head)) break;
  }
  // Without a sheetData start tag, the whole text is parsed only so that the error can report
  // either the XML failure from ParseXml or which of the two cases applies.
  if (found != StartTag::kFound) {
    // The whole part is read for the reason: malformed, another kind of part, or no cells.
    if (!ParseXml(doc_, head, partName, error)) return false;
    error = partName + (LocalName(Root()) != "worksheet" ? " is not a worksheet" : " has no sheetData element");
    return false;
  }
  // The skeleton ends just after the sheetData start tag; the text after the cells is appended to
  // it below, so the tree parsed later holds no rows.
  std::string skeleton = head.substr(0, span.contentBegin);
  std::string rest;
  // For a self-closing sheetData, everything from contentBegin on is the rest of the part, and the
  // empty loop drains the whole source into rest.
  if (span.end != std::string::npos) {
    // <sheetData/>: no cells.
    rest = head.substr(span.contentBegin);
    // Swapping with an empty string frees the buffer. clear() alone would keep the capacity of a
    // possibly large text.
    std::string().swap(head);
    while (more(rest)) {
    }
  } else {
    std::string begun = head.substr(span.contentBegin);
    std::string().swap(head);
    const size_t colon = span.qualifiedName.find(':');
    // Rows carry the same prefix as sheetData, so "x:sheetData" looks for "x:row" and an
    // unprefixed sheetData looks for "row".
    const std::string rowName = (colon == std::string::npos ? "" : span.qualifiedName.substr(0, colon + 1)) + "row";
    // Kept outside the callback so that a row without an r attribute continues the numbering from
    // the previous piece.
    int32_t rowNumber = 0;
    // Only rows are read from the cells, and only cells from a row: anything
    // else there is skipped unparsed (and not written back).
    static constexpr std::string_view kRowChildren[] = {"c"};
    // ParseRows is called on pieces of the cell text. The 8 MiB figure is passed as the piece
    // limit, and rest is where the text after the cells comes back, to be appended to the
    // skeleton.
    if (!ParseInChunks(
            std::move(begun), more, span.qualifiedName, rest, rowName, partName, size_t{8} << 20,
            [&](pugi::xml_node rowsNode) { return ParseRows(rowsNode, rowNumber, partName, strings, error); }, error,
            kRowChildren)) {
      return false;
    }
  }
  skeleton += rest;
  std::string().swap(rest);
  if (!ParseXml(doc_, skeleton, partName, error)) return false;
  std::string().swap(skeleton);
  const pugi::xml_node root = Root();
  if (LocalName(root) != "worksheet") {
    error = partName + " is not a worksheet";
    return false;
  }
  pugi::xml_node sheetData = Child(root, "sheetData");
  if (!sheetData) {
    error = partName + " has no sheetData element";
    return false;
  }
  // The parsed tree must hold no cells: the cell data lives in rows, and MakeWriter later marks
  // this element as the place where they are written.
  sheetData.remove_children();
  // A missing cols element is a null pugi node, whose children() range is empty, so the loop does
  // nothing.
  for (pugi::xml_node col : Child(root, "cols").children()) {
    if (LocalName(col) != "col") continue;
    ColumnData data;
    int64_t min = 0, max = 0;
    for (pugi::xml_attribute a : col.attributes()) {
      const std::string_view name = a.name();
      // A missing min or max stays 0; after the clamping below, a range whose max is below its min
      // assigns nothing.
      if (name == "min") min = a.as_llong();
      else if (name == "max") max = a.as_llong();
      else if (name == "width") data.width = a.as_double();
      else if (name == "style") { data.style = a.as_uint(); data.hasStyle = true; }
      else if (name == "hidden") data.hidden = a.as_bool();
      else if (name == "outlineLevel") data.outlineLevel = static_cast<uint8_t>(std::clamp(a.as_int(), 0, 7));
      else if (name == "customWidth") continue;
      else AppendAttribute(data.extra, a.name(), a.value());
    }
    // The range is clamped to 1..host::kMaxColumns, and every column in it gets its own copy of
    // data. A col covering min 1 to max 100 therefore makes 100 map entries, which WriteColumns
    // later merges back into one span.
    min = std::max<int64_t>(min, 1);
    max = std::min<int64_t>(max, host::kMaxColumns);
    for (int64_t c = min; c <= max; ++c) columns[static_cast<int32_t>(c)] = data;
  }
  ParseViews();
  return true;
}

bool WorksheetPart::ParseRows(pugi::xml_node sheetData, int32_t& rowNumber, const std::string& partName,
                              const SharedStrings& strings, std::string& error) {
  // A row's cells in column order are gathered here and copied into the row
  // at its end, so that it holds no spare capacity.
  std::vector<CellData> pending;
  for (pugi::xml_node rowNode = sheetData.first_child(); rowNode; rowNode = rowNode.next_sibling()) {
    if (rowNode.type() != pugi::node_element || LocalName(rowNode) != "row") continue;
    // An explicit r must lie in 1..host::kMaxRows. A row without r takes the number after the
    // previous row. A number that repeats reaches the same RowData, so its cells merge.
    if (pugi::xml_attribute r = rowNode.attribute("r")) {
      const long long n = r.as_llong();
      if (n < 1 || n > host::kMaxRows) {
        error = "row number " + std::string(r.value()) + " out of range in " + partName;
        return false;
      }
      rowNumber = static_cast<int32_t>(n);
    } else if (++rowNumber > host::kMaxRows) {
      error = "too many rows in " + partName;
      return false;
    }
    // RowAt creates the row if it is absent, so a row with no cells and no attributes still gets
    // an entry in rows.
    RowData& row = RowAt(rowNumber);
    pending.clear();
    // On a row's first appearance, one assign gives the cells exact capacity. When the row already
    // has cells from an earlier element with the same number, each pending cell goes through At
    // instead, which keeps the order and replaces a cell in the same column.
    auto flushPending = [&]() {
      if (pending.empty()) return;
      if (row.cells.empty()) {
        row.cells.assign(pending.begin(), pending.end());
      } else {
        for (const CellData& cell : pending) At(rowNumber, cell.column) = cell;
      }
      pending.clear();
    };
    for (pugi::xml_attribute a : rowNode.attributes()) {
      const std::string_view name = a.name();
      // r was read above; spans is dropped, and WriteRow writes none.
      if (name == "r" || name == "spans") continue;
      if (name == "hidden") row.hidden = a.as_bool();
      else if (name == "collapsed") row.collapsed = a.as_bool();
      else if (name == "outlineLevel") row.outlineLevel = static_cast<uint8_t>(std::clamp(a.as_int(), 0, 7));
      else if (name == "customFormat") row.customFormat = a.as_bool();
      else if (name == "s") row.style = a.as_uint();
      else if (name == "ht") row.height = a.as_double();
      else if (name == "customHeight") continue;
      else AppendAttribute(row.extra, a.name(), a.value());
    }
    // A cell without an r attribute takes the column after the previous cell, so the first such
    // cell in a row gets column 1.
    int32_t columnNumber = 0;
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || LocalName(c) != "c") continue;
      CellData cell;
      std::string_view type;
      for (pugi::xml_attribute a : c.attributes()) {
        const std::string_view name = a.name();
        if (name == "r") {
          const auto ref = ParseCell(a.value());
          // ParseCell gives (row, column); a reference that points into another row, or that does
          // not parse, fails the whole part.
          if (!ref || ref->first != rowNumber) {
            error = "bad cell reference \"" + std::string(a.value()).substr(0, 32) + "\" in " + partName;
            return false;
          }
          columnNumber = ref->second;
        } else if (name == "s") {
          cell.style = a.as_uint();
        } else if (name == "t") {
          type = a.value();
        }
      }
      // An implicit column past host::kMaxColumns is caught by the range check that follows.
      if (!c.attribute("r")) ++columnNumber;
      if (columnNumber < 1 || columnNumber > host::kMaxColumns) {
        error = "too many cells in a row of " + partName;
        return false;
      }
      cell.column = static_cast<int16_t>(columnNumber);
      pugi::xml_node v, f, is;
      // When a cell repeats one of these children, the last one wins.
      for (pugi::xml_node ch = c.first_child(); ch; ch = ch.next_sibling()) {
        const std::string_view n = LocalName(ch);
        if (n == "v") v = ch;
        else if (n == "f") f = ch;
        else if (n == "is") is = ch;
      }
      // AddFormula returns a 1-based index, so a cell.formula of 0 always means the cell has no
      // formula.
      if (f) {
        std::string attrs;
        for (pugi::xml_attribute a : f.attributes()) AppendAttribute(attrs, a.name(), a.value());
        cell.formula = AddFormula(f.child_value(), std::move(attrs));
      }
      const std::string_view value = v.child_value();
      // Some writers leave an empty <v/> for a formula they did not calculate.
      if (value.empty() && type != "str" && type != "inlineStr") v = pugi::xml_node();
      bool ok = true;
      // The index is parsed as a double, so "3.0" is accepted; it must name an existing entry,
      // from 0 to strings.Size() - 1.
      if (type == "s") {
        if (v) {
          const double index = ParseDouble(value, ok);
          if (!ok || index < 0 || index >= static_cast<double>(strings.Size())) {
            error = "cell " + CellName(rowNumber, columnNumber) + " of " + partName + " names a missing shared string";
            return false;
          }
          cell.kind = CellKind::kShared;
          cell.text = static_cast<uint32_t>(index);
        }
      } else if (type == "str") {
        if (v) {
          cell.kind = CellKind::kLocalText;
          cell.text = AddLocalText(DecodeCellText(value));
        }
      } else if (type == "inlineStr") {
        // Concatenates the plain t and the t of each run. A missing is element gives empty text,
        // and the cell becomes local text whether or not v exists.
        std::string text;
        for (pugi::xml_node part : is.children()) {
          if (LocalName(part) == "t") text += part.child_value();
          else if (LocalName(part) == "r") text += Child(part, "t").child_value();
        }
        cell.kind = CellKind::kLocalText;
        cell.text = AddLocalText(DecodeCellText(text));
      } else if (type == "b") {
        if (v) {
          cell.kind = CellKind::kBoolean;
          // Only "1" and "true" are true; any other value gives false.
          cell.number = value == "1" || value == "true" ? 1 : 0;
        }
      } else if (type == "e") {
        if (v) {
          // Starts as kErrorValue and is replaced by the code whose literal equals the value. The
          // comparison is made after FromUtf8 converts the value.
          cell.kind = CellKind::kError;
          cell.number = kErrorValue;
          for (int32_t code : kErrorCodes) {
            if (FromUtf8(value) == ErrorLiteral(code)) cell.number = code;
          }
        }
      } else if (type == "d") {
        if (v) {
          // A date that fails to parse leaves the cell empty instead of failing the part.
          cell.number = IsoDateSerial(value, ok);
          cell.kind = ok ? CellKind::kNumber : CellKind::kEmpty;
        }
      } else if (v) {
        cell.number = ParseDouble(value, ok);
        if (!ok) {
          error = "cell " + CellName(rowNumber, columnNumber) + " of " + partName + " holds a malformed number";
          return false;
        }
        cell.kind = CellKind::kNumber;
      }
      // While the row has no stored cells and the columns keep rising, cells collect in pending.
      // Otherwise pending is flushed, so row.cells is not empty below. With cells B, D, C: B and D
      // are pending; C is not after D, so they are flushed and C goes through At between them.
      // This keeps cells sorted by column, which Find and At rely on.
      if (row.cells.empty() && (pending.empty() || pending.back().column < cell.column)) {
        pending.push_back(cell);
        continue;
      }
      flushPending();
      if (row.cells.back().column < cell.column) {
        row.cells.push_back(cell);
      } else {
        At(rowNumber, cell.column) = cell;
      }
    }
    // Stores what is left of the row once its last cell has been read.
    flushPending();
  }
  return true;
}

// Views are indexed by workbookViewId. Ids above 64 are skipped, and gaps get a default
// SheetViewData. A missing sheetViews element gives one default view.
void WorksheetPart::ParseViews() {
  views.clear();
  for (pugi::xml_node viewNode : Child(Root(), "sheetViews").children()) {
    if (LocalName(viewNode) != "sheetView") continue;
    const uint32_t id = viewNode.attribute("workbookViewId").as_uint();
    if (id > 64) continue;
    if (views.size() <= id) views.resize(id + 1);
    SheetViewData& view = views[id];
    // These are the schema defaults when the attributes are absent: zoom 100, gridlines shown, tab
    // not selected.
    view.zoom = viewNode.attribute("zoomScale").as_double(100);
    view.gridlines = viewNode.attribute("showGridLines").as_bool(true);
    view.tabSelected = viewNode.attribute("tabSelected").as_bool(false);
    if (auto top = ParseCell(viewNode.attribute("topLeftCell").value())) {
      view.topRow = top->first;
      view.leftColumn = top->second;
    }
    const pugi::xml_node pane = Child(viewNode, "pane");
    std::string activePane = "topLeft";
    if (pane) {
      const std::string_view state = pane.attribute("state").value();
      // A frozen pane stores counts of columns and rows. A plain split stores twips, which are
      // rounded to the nearest row or column: a ySplit of 450 is 1.5 rows, and std::lround makes
      // it 2.
      view.frozen = state == "frozen" || state == "frozenSplit";
      const double x = pane.attribute("xSplit").as_double(), y = pane.attribute("ySplit").as_double();
      view.splitColumn = static_cast<int32_t>(view.frozen ? x : std::lround(x / kTwipsPerColumn));
      view.splitRow = static_cast<int32_t>(view.frozen ? y : std::lround(y / kTwipsPerRow));
      // When the pane's top-left cell parses, it replaces the one read from the sheetView.
      if (auto top = ParseCell(pane.attribute("topLeftCell").value())) {
        view.topRow = top->first;
        view.leftColumn = top->second;
      }
      if (pane.attribute("activePane")) activePane = pane.attribute("activePane").value();
    }
    pugi::xml_node chosen;
    // The first selection is the fallback, and a selection whose pane equals the active pane
    // replaces it and ends the search. A selection without a pane attribute counts as topLeft.
    for (pugi::xml_node sel : viewNode.children()) {
      if (LocalName(sel) != "selection") continue;
      const std::string_view p = sel.attribute("pane") ? sel.attribute("pane").value() : "topLeft";
      if (!chosen || p == activePane) chosen = sel;
      if (p == activePane) break;
    }
    if (chosen) {
      if (auto active = ParseCell(chosen.attribute("activeCell").value())) {
        view.activeRow = active->first;
        view.activeColumn = active->second;
      }
      view.selection = ParseAreaList(chosen.attribute("sqref").value());
    }
  }
  if (views.empty()) views.resize(1);
}

// A single cached row serves runs of calls on the same row. std::map::operator[] inserts a default
// row when the row is absent, and pointers to map elements stay valid when other rows are
// inserted.
RowData& WorksheetPart::RowAt(int32_t row) {
  if (cachedRow_ == nullptr || cachedRowNumber_ != row) {
    cachedRow_ = &rows[row];
    cachedRowNumber_ = row;
  }
  return *cachedRow_;
}

// Shares RowAt's cache but never inserts. The cast writes the cache through a const method.
const RowData* WorksheetPart::FindRow(int32_t row) const {
  if (cachedRow_ != nullptr && cachedRowNumber_ == row) return cachedRow_;
  const auto it = rows.find(row);
  if (it == rows.end()) return nullptr;
  cachedRow_ = const_cast<RowData*>(&it->second);
  cachedRowNumber_ = row;
  return cachedRow_;
}

const CellData* WorksheetPart::Find(int32_t row, int32_t column) const {
  const RowData* r = FindRow(row);
  if (r == nullptr) return nullptr;
  // A binary search, which is correct only because cells stay sorted by column.
  const auto it = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                                   [](const CellData& c, int32_t col) { return c.column < col; });
  return it != r->cells.end() && it->column == column ? &*it : nullptr;
}

// A column past the last cell is appended; otherwise the cell is found or inserted in sorted
// position. A new cell takes the row's style when the row has customFormat, else its column's
// style when that is set, else style 0. The returned reference is invalidated by the next
// insertion into the same row.
CellData& WorksheetPart::At(int32_t row, int32_t column) {
  RowData& r = RowAt(row);
  if (r.cells.empty() || r.cells.back().column < column) {
    CellData& cell = r.cells.emplace_back();
    cell.column = static_cast<int16_t>(column);
    if (r.customFormat) cell.style = r.style;
    else if (const auto it = columns.find(column); it != columns.end() && it->second.hasStyle) cell.style = it->second.style;
    return cell;
  }
  auto it = std::lower_bound(r.cells.begin(), r.cells.end(), column,
                             [](const CellData& c, int32_t col) { return c.column < col; });
  if (it != r.cells.end() && it->column == column) return *it;
  CellData cell;
  cell.column = static_cast<int16_t>(column);
  if (r.customFormat) cell.style = r.style;
  else if (const auto c = columns.find(column); c != columns.end() && c->second.hasStyle) cell.style = c->second.style;
  return *r.cells.insert(it, cell);
}

void WorksheetPart::ReserveCells(int32_t row, size_t count) {
  std::vector<CellData>& cells = RowAt(row).cells;
  // Only ever grows the capacity, to room for count more cells than the row now has.
  if (cells.capacity() < cells.size() + count) cells.reserve(cells.size() + count);
}

// The map yields rows in ascending order, so the first row with cells fixes firstRow and each
// later one moves lastRow. The columns come from each row's first and last cells, since cells are
// sorted. Rows with cells in B..D at row 2 and A..C at row 5 give A2:D5. Rows with attributes but
// no cells do not count.
std::optional<CellArea> WorksheetPart::UsedArea() const {
  std::optional<CellArea> area;
  for (const auto& [number, row] : rows) {
    if (row.cells.empty()) continue;
    const int32_t first = row.cells.front().column, last = row.cells.back().column;
    if (!area) {
      area = CellArea{number, first, number, last};
    } else {
      area->lastRow = number;
      area->firstColumn = std::min(area->firstColumn, first);
      area->lastColumn = std::max(area->lastColumn, last);
    }
  }
  return area;
}

uint32_t WorksheetPart::AddFormula(std::string text, std::string attrs) {
  formulas.push_back({std::move(text), std::move(attrs)});
  // Returns the new size, a 1-based index, so that 0 can mean no formula; WriteRow reads
  // formulas[formula - 1].
  return static_cast<uint32_t>(formulas.size());
}

uint32_t WorksheetPart::AddLocalText(std::string text) {
  localTexts.push_back(std::move(text));
  // Unlike AddFormula, this index is 0-based.
  return static_cast<uint32_t>(localTexts.size() - 1);
}

int32_t WorksheetPart::MaxOutlineLevel() const {
  int32_t level = 0;
  // Only row levels are counted; MakeWriter writes the result as outlineLevelRow.
  for (const auto& [n, row] : rows) level = std::max<int32_t>(level, row.outlineLevel);
  return level;
}

pugi::xml_node WorksheetPart::EnsureElement(std::string_view localName) {
  return EnsureChild(Root(), localName, kWorksheetOrder);
}

// Each view is written to the sheetView with its id; when several share an id the last is used,
// and a missing one is appended. Only the modeled attributes and the pane and selection children
// are replaced, so any other attributes and children stay as parsed.
void WorksheetPart::WriteViews() {
  pugi::xml_node container = EnsureElement("sheetViews");
  const std::string prefix = PrefixOf(container);
  std::vector<pugi::xml_node> nodes;
  for (pugi::xml_node n : container.children()) {
    if (LocalName(n) == "sheetView") nodes.push_back(n);
  }
  for (size_t id = 0; id < views.size(); ++id) {
    const SheetViewData& view = views[id];
    pugi::xml_node node;
    for (pugi::xml_node n : nodes) {
      if (n.attribute("workbookViewId").as_uint() == id) node = n;
    }
    if (!node) {
      node = container.append_child((prefix + "sheetView").c_str());
      node.append_attribute("workbookViewId").set_value(static_cast<unsigned>(id));
    }
    for (const char* a : {"tabSelected", "showGridLines", "zoomScale", "zoomScaleNormal", "topLeftCell"}) {
      node.remove_attribute(a);
    }
    // Attributes go before workbookViewId in the schema's order only by
    // convention; readers accept any order.
    if (view.tabSelected) node.prepend_attribute("tabSelected").set_value("1");
    // Defaults are left out: gridlines shown and zoom 100.
    if (!view.gridlines) node.append_attribute("showGridLines").set_value("0");
    if (view.zoom != 100) {
      // zoomScaleNormal gets the same rounded zoom as zoomScale.
      node.append_attribute("zoomScale").set_value(static_cast<int>(std::lround(view.zoom)));
      node.append_attribute("zoomScaleNormal").set_value(static_cast<int>(std::lround(view.zoom)));
    }
    const bool split = view.splitRow > 0 || view.splitColumn > 0;
    // A frozen split carries its top-left cell on the pane, and A1 is the default, so in both
    // cases the attribute is omitted.
    if (!(split && view.frozen) && (view.topRow != 1 || view.leftColumn != 1)) {
      node.append_attribute("topLeftCell").set_value(CellName(view.topRow, view.leftColumn).c_str());
    }
    for (pugi::xml_node c = node.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if (LocalName(c) == "pane" || LocalName(c) == "selection") node.remove_child(c);
      c = next;
    }
    std::string activePane;
    // Once pane and selection are removed, the new ones go before the first remaining child, or at
    // the end when none remains.
    pugi::xml_node insertBefore = node.first_child();  // pivotSelection and extLst follow
    if (split) {
      // The pane that holds the cursor is the one below and to the right of the split lines that
      // exist.
      activePane = view.splitRow > 0 && view.splitColumn > 0 ? "bottomRight"
                   : view.splitRow > 0                        ? "bottomLeft"
                                                              : "topRight";
      pugi::xml_node pane = insertBefore ? node.insert_child_before((prefix + "pane").c_str(), insertBefore)
                                         : node.append_child((prefix + "pane").c_str());
      if (view.splitColumn > 0) {
        // The inverse of ParseViews: frozen panes write counts, while a split writes twips, so 2
        // columns become 2040.
        pane.append_attribute("xSplit").set_value(view.frozen ? view.splitColumn : view.splitColumn * kTwipsPerColumn);
      }
      if (view.splitRow > 0) {
        pane.append_attribute("ySplit").set_value(view.frozen ? view.splitRow : view.splitRow * kTwipsPerRow);
      }
      // The pane's top-left cell lies at least one past the split: with splitRow 3 and topRow 1 it
      // is row 4.
      pane.append_attribute("topLeftCell")
          .set_value(CellName(std::max(view.topRow, view.splitRow + 1), std::max(view.leftColumn, view.splitColumn + 1))
                         .c_str());
      pane.append_attribute("activePane").set_value(activePane.c_str());
      pane.append_attribute("state").set_value(view.frozen ? "frozen" : "split");
    }
    std::string sqref;
    for (const CellArea& area : view.selection) sqref += (sqref.empty() ? "" : " ") + AreaName(area);
    // With no stored selection, the active cell alone is selected.
    if (sqref.empty()) sqref = CellName(view.activeRow, view.activeColumn);
    pugi::xml_node sel = insertBefore ? node.insert_child_before((prefix + "selection").c_str(), insertBefore)
                                      : node.append_child((prefix + "selection").c_str());
    // A pane attribute is written only when there is a split; otherwise the selection belongs to
    // the top-left pane by default.
    if (!activePane.empty()) sel.append_attribute("pane").set_value(activePane.c_str());
    sel.append_attribute("activeCell").set_value(CellName(view.activeRow, view.activeColumn).c_str());
    sel.append_attribute("sqref").set_value(sqref.c_str());
  }
}

void WorksheetPart::WriteColumns() {
  pugi::xml_node cols = Child(Root(), "cols");
  if (columns.empty()) {
    if (cols) Root().remove_child(cols);
    return;
  }
  if (!cols) cols = EnsureElement("cols");
  cols.remove_children();
  const std::string prefix = PrefixOf(cols);
  for (auto it = columns.begin(); it != columns.end();) {
    auto last = it;
    auto next = std::next(it);
    while (next != columns.end() && next->first == last->first + 1 && next->second == it->second) {
      last = next;
      ++next;
    }
    const ColumnData& data = it->second;
    pugi::xml_node col = cols.append_child((prefix + "col").c_str());
    col.append_attribute("min").set_value(it->first);
    col.append_attribute("max").set_value(last->first);
    // Columns without a width of their own keep the sheet's default width.
    col.append_attribute("width").set_value(data.width >= 0 ? data.width : 9.140625);
    if (data.hasStyle) col.append_attribute("style").set_value(data.style);
    if (data.hidden) col.append_attribute("hidden").set_value("1");
    // customWidth follows from the same test as the written width, so a width below zero gets
    // neither the flag nor a width of its own.
    if (data.width >= 0) col.append_attribute("customWidth").set_value("1");
    if (data.outlineLevel > 0) col.append_attribute("outlineLevel").set_value(data.outlineLevel);
    it = next;
  }
  // Attributes we do not model were kept per column; they go back on the span's element.
  size_t i = 0;
  for (pugi::xml_node col : cols.children()) {
    (void)i;
    // A span is matched to its data by its min column, whose extra is shared by the whole merged
    // run.
    const auto found = columns.find(col.attribute("min").as_int());
    if (found == columns.end() || found->second.extra.empty()) continue;
    // The kept attribute text is parsed by wrapping it in a throwaway element. Attributes already
    // written are not overwritten, and text that fails to parse is dropped.
    const std::string xml = "<x" + found->second.extra + "/>";
    pugi::xml_document tmp;
    if (tmp.load_buffer(xml.data(), xml.size())) {
      for (pugi::xml_attribute a : tmp.first_child().attributes()) {
        if (!col.attribute(a.name())) col.append_attribute(a.name()).set_value(a.value());
      }
    }
  }
}

namespace {

// The markup of rows and cells with the prefix of their sheetData element, so
// that they stay in its namespace when the part binds it to a prefix.
struct CellTags {
  // Built once per writer so that each tag is not rebuilt for every cell.
  explicit CellTags(const std::string& prefix)
      : rowOpen("<" + prefix + "row r=\""), rowEnd("</" + prefix + "row>"), cellOpen("<" + prefix + "c r=\""),
        cellEnd("</" + prefix + "c>"), formulaOpen("<" + prefix + "f"), formulaEnd("</" + prefix + "f>"),
        valueOpen("<" + prefix + "v>"), valueEnd("</" + prefix + "v>"),
        inlineOpen("<" + prefix + "is><" + prefix + "t xml:space=\"preserve\">"),
        inlineEnd("</" + prefix + "t></" + prefix + "is>") {}
  std::string rowOpen, rowEnd, cellOpen, cellEnd, formulaOpen, formulaEnd, valueOpen, valueEnd, inlineOpen, inlineEnd;
};

// Text appended escaped; a counter only adds its escaped length.
void AppendCellTextTo(std::string& out, std::string_view text) { AppendCellText(out, text); }
// The counter gets the length of the escaped text without building it.
void AppendCellTextTo(ByteCounter& out, std::string_view text) { out.size += CellTextSize(text); }
void AppendEscapedTo(std::string& out, std::string_view text) { AppendEscaped(out, text); }
// No size-only escape is used here, so the text is escaped into a temporary just to count its
// length.
void AppendEscapedTo(ByteCounter& out, std::string_view text) {
  std::string escaped;
  AppendEscaped(escaped, text);
  out += escaped;
}

// A row, written to a text or counted (Out is std::string or ByteCounter).
template <typename Out>
void WriteRow(Out& out, const CellTags& tags, const WorksheetPart& part, int32_t number, const RowData& row) {
  // A row with neither cells nor modeled or kept attributes is not written at all.
  const bool hasAttrs =
      row.outlineLevel || row.hidden || row.collapsed || row.customFormat || row.height > 0 || !row.extra.empty();
  if (row.cells.empty() && !hasAttrs) return;
  // Twelve bytes hold any int32_t. The number is formatted once and reused for every cell
  // reference in the row.
  char rowDigits[12];
  const std::string_view rowText(rowDigits, static_cast<size_t>(
                                                std::to_chars(rowDigits, rowDigits + sizeof rowDigits, number).ptr -
                                                rowDigits));
  out += tags.rowOpen;
  out += rowText;
  out += '"';
  // The style is written only together with customFormat, since a row style without it is ignored.
  if (row.customFormat) {
    out += " s=\"";
    AppendInteger(out, row.style);
    out += "\" customFormat=\"1\"";
  }
  if (row.height > 0) {
    out += " ht=\"";
    AppendNumber(out, row.height);
    out += "\" customHeight=\"1\"";
  }
  if (row.hidden) out += " hidden=\"1\"";
  if (row.outlineLevel) {
    out += " outlineLevel=\"";
    AppendInteger(out, row.outlineLevel);
    out += '"';
  }
  if (row.collapsed) out += " collapsed=\"1\"";
  // The kept attributes go back verbatim, after the modeled ones.
  out += row.extra;
  if (row.cells.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const CellData& cell : row.cells) {
    // A cell with no value, formula or style is dropped.
    if (cell.kind == CellKind::kEmpty && cell.formula == 0 && cell.style == 0) continue;
    out += tags.cellOpen;
    char letters[4];
    int n = 0;
    // Bijective base 26, built from the last letter backward: 28 gives 'B', then (27)/26 = 1 gives
    // 'A', and the loop writes them reversed as "AB". Four letters cover every column the loop
    // allows.
    for (int32_t c = cell.column; c > 0 && n < 4; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) out += letters[--n];
    out += rowText;
    out += '"';
    if (cell.style != 0) {
      out += " s=\"";
      AppendInteger(out, cell.style);
      out += '"';
    }
    switch (cell.kind) {
      case CellKind::kShared: out += " t=\"s\""; break;
      // Text under a formula is its cached result ("str" in v); text without a formula is written
      // inline.
      case CellKind::kLocalText: out += cell.formula ? " t=\"str\"" : " t=\"inlineStr\""; break;
      case CellKind::kBoolean: out += " t=\"b\""; break;
      case CellKind::kError: out += " t=\"e\""; break;
      default: break;
    }
    // A style-only cell closes at once.
    if (cell.kind == CellKind::kEmpty && cell.formula == 0) {
      out += "/>";
      continue;
    }
    out += '>';
    if (cell.formula != 0) {
      const FormulaData& f = part.formulas[cell.formula - 1];
      out += tags.formulaOpen;
      out += f.attrs;
      // A formula element that had no text is written self-closing with its attributes.
      if (f.text.empty()) {
        out += "/>";
      } else {
        out += '>';
        AppendEscapedTo(out, f.text);
        out += tags.formulaEnd;
      }
    }
    switch (cell.kind) {
      case CellKind::kNumber:
        out += tags.valueOpen;
        AppendNumber(out, cell.number);
        out += tags.valueEnd;
        break;
      case CellKind::kShared:
        out += tags.valueOpen;
        AppendInteger(out, cell.text);
        out += tags.valueEnd;
        break;
      case CellKind::kLocalText:
        out += cell.formula ? tags.valueOpen : tags.inlineOpen;
        AppendCellTextTo(out, part.localTexts[cell.text]);
        out += cell.formula ? tags.valueEnd : tags.inlineEnd;
        break;
      case CellKind::kBoolean:
        out += tags.valueOpen;
        out += cell.number != 0 ? '1' : '0';
        out += tags.valueEnd;
        break;
      case CellKind::kError:
        out += tags.valueOpen;
        // A code without a literal is written as #VALUE!.
        out += ToUtf8(ErrorLiteral(static_cast<int32_t>(cell.number)).empty()
                          ? u"#VALUE!"
                          : ErrorLiteral(static_cast<int32_t>(cell.number)));
        out += tags.valueEnd;
        break;
      case CellKind::kEmpty: break;
    }
    out += tags.cellEnd;
  }
  out += tags.rowEnd;
}

// Writes the part: the element tree before the cells, the rows in pieces of
// about kPieceBytes, the element tree after them.
class WorksheetWriter : public PartWriter {
 public:
  // Next appends whole rows until the piece reaches this size, so a piece can exceed it by one
  // row.
  static constexpr size_t kPieceBytes = size_t{64} << 10;

  WorksheetWriter(const WorksheetPart& part, std::string head, std::string tail, const std::string& prefix)
      : part_(part), head_(std::move(head)), tail_(std::move(tail)), tags_(prefix) {}

  // Resets the position so that the writer can be run again from the head.
  void Start() override {
    headDone_ = false;
    next_ = part_.rows.begin();
  }

  // Counts the bytes without building the text; this matches the written output only because
  // WriteRow emits the same bytes for both Out types.
  uint64_t Size() override {
    ByteCounter counter;
    for (const auto& [number, row] : part_.rows) WriteRow(counter, tags_, part_, number, row);
    return head_.size() + counter.size + tail_.size();
  }

  // The head goes into the first piece. Each call returns true while rows remain, and the call
  // that writes the last rows also adds the tail and returns false.
  bool Next(std::string& out) override {
    if (!headDone_) {
      out += head_;
      headDone_ = true;
    }
    while (next_ != part_.rows.end() && out.size() < kPieceBytes) {
      WriteRow(out, tags_, part_, next_->first, next_->second);
      ++next_;
    }
    if (next_ != part_.rows.end()) return true;
    out += tail_;
    return false;
  }

 private:
  const WorksheetPart& part_;
  std::string head_, tail_;
  CellTags tags_;
  bool headDone_ = false;
  // Iterates the part's own rows, so the part must not change between Start and the last Next.
  std::map<int32_t, RowData>::const_iterator next_;
};

}  // namespace

// Brings the tree up to date first: dimension, then views and columns when flagged, then the row
// outline level. It then saves the tree with a marker in the empty sheetData and splits the text
// at the marker into the head and tail around the rows.
std::unique_ptr<PartWriter> WorksheetPart::MakeWriter() {
  const pugi::xml_node root = Root();
  if (pugi::xml_node dimension = EnsureElement("dimension")) {
    const auto used = UsedArea();
    dimension.remove_attribute("ref");
    // With no cells at all, the dimension is written as A1.
    dimension.append_attribute("ref").set_value(used ? AreaName(*used).c_str() : "A1");
  }
  if (viewsDirty) WriteViews();
  if (columnsDirty) WriteColumns();
  const int32_t outline = MaxOutlineLevel();
  pugi::xml_node format = Child(root, "sheetFormatPr");
  // The element is created only when there is an outline level to write, with the same default row
  // height as InitEmpty. A stale outlineLevelRow is removed when no row is outlined.
  if (outline > 0 || format.attribute("outlineLevelRow")) {
    if (!format) {
      format = EnsureElement("sheetFormatPr");
      format.append_attribute("defaultRowHeight").set_value("15");
    }
    format.remove_attribute("outlineLevelRow");
    if (outline > 0) format.append_attribute("outlineLevelRow").set_value(outline);
  }
  pugi::xml_node sheetData = EnsureElement("sheetData");
  sheetData.remove_children();
  sheetData.append_child(pugi::node_comment).set_value("tagwell:cells");
  std::string skeleton = SaveXml(doc_);
  // Removing the marker leaves sheetData empty again, as Parse left it.
  sheetData.remove_children();
  // The head ends with the sheetData start tag and the tail begins with its end tag, so the rows
  // fall between them.
  const size_t at = skeleton.find(kCellsMarker);
  std::string tail = skeleton.substr(at + kCellsMarker.size());
  skeleton.resize(at);
  // The sheetData prefix goes to the tags, so that written rows and cells stay in its namespace.
  return std::make_unique<WorksheetWriter>(*this, std::move(skeleton), std::move(tail), PrefixOf(sheetData));
}

// The shared strings are not needed: WriteAll drives the writer from MakeWriter through all its
// pieces.
std::string WorksheetPart::Serialize(const SharedStrings& /*strings*/) { return WriteAll(*MakeWriter()); }

}  // namespace tagwell::xlsx
