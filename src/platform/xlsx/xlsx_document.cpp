// A whole .xlsx document: opening (package, content types, relationships,
// workbook, styles, shared strings, sheets with their comments and tables,
// document properties), creating a new one, and saving what changed.
#include "platform/xlsx/xlsx_document.h"

#include <algorithm>
#include <cstring>

#include "platform/xlsx/cell_reference.h"

namespace tagwell::xlsx {
namespace {

// These are the content types written into [Content_Types].xml for parts this document creates:
// worksheets, styles, shared strings, comments, tables, the legacy drawing (registered as a
// default for the vml extension) and core properties.
constexpr std::string_view kTypeWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view kTypeStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr std::string_view kTypeStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr std::string_view kTypeComments =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
constexpr std::string_view kTypeTable = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
constexpr std::string_view kTypeVml = "application/vnd.openxmlformats-officedocument.vmlDrawing";
constexpr std::string_view kTypeCore = "application/vnd.openxmlformats-package.core-properties+xml";

// The prefix bound to the relationships namespace on the root, adding "r" when none is.
std::string RelationshipPrefix(pugi::xml_node root) {
  // Scans the root's namespace declarations for one whose value is the relationships namespace and
  // returns its prefix, e.g. "xmlns:rel" gives "rel". When none matches it declares xmlns:r on the
  // root, so an attribute written with the returned prefix resolves.
  for (pugi::xml_attribute a : root.attributes()) {
    const std::string_view name = a.name();
    if (name.starts_with("xmlns:") && std::string_view(a.value()) == kRelationshipsNs) {
      return std::string(name.substr(6));
    }
  }
  root.append_attribute("xmlns:r").set_value(std::string(kRelationshipsNs).c_str());
  return "r";
}

// An ASCII case-insensitive prefix test. toupper gets unsigned char values, so bytes above 127 are
// not passed as negative ints.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The order matters: content types, root relationships, workbook, workbook relationships, then
// styles, shared strings, sheets and last the core properties. Sheets follow shared strings
// because their parsers take `strings`. Any refused part stops the open with `error` set.
bool XlsxDocument::Open(const std::string& path, std::string& error, const PackageLimits& limits) {
  if (!package.Open(path, error, limits)) return false;
  // Every part parsed below takes its elements from one budget.
  ElementBudget budget(limits.maxElements);
  ElementBudgetScope scope(budget);
  // A part is inflated to be parsed and its text dropped once the model holds
  // it: the save writes the model, or copies the part as the file stored it.
  // Absent parts give nullptr with `error` empty; refused ones set it.
  const auto read = [&](const std::string& part) {
    // Cleared before each read, so an empty `error` after a nullptr means the part is absent and
    // not text left from an earlier step.
    error.clear();
    return package.Read(part, error);
  };
  // Releases the part's text whether or not parsing succeeded, then passes the parse result
  // through.
  const auto parsed = [&](const std::string& part, bool ok) {
    package.Release(part);
    return ok;
  };
  const std::string typesPart = "[Content_Types].xml";
  const std::string* typesXml = read(typesPart);
  if (typesXml == nullptr) {
    if (error.empty()) error = "the package has no [Content_Types].xml";
    return false;
  }
  if (!parsed(typesPart, types.Parse(*typesXml, error))) return false;
  const std::string rootRelsPart = "_rels/.rels";
  const std::string* rootRelsXml = read(rootRelsPart);
  if (rootRelsXml == nullptr) {
    if (error.empty()) error = "the package has no _rels/.rels";
    return false;
  }
  if (!parsed(rootRelsPart, rootRels.Parse(*rootRelsXml, rootRelsPart, error))) return false;
  // Only the first officeDocument relationship is used. Without one there is no workbook to open.
  const Relationship* office = rootRels.FirstOfType(kRelOfficeDocument);
  if (office == nullptr) {
    error = "the package has no workbook part";
    return false;
  }
  // Root relationships resolve against the package root, hence the empty base part.
  bookPart = ResolveTarget("", office->target);
  const std::string* bookXml = read(bookPart);
  if (bookXml == nullptr) {
    if (error.empty()) error = "the workbook part " + bookPart + " is missing";
    return false;
  }
  if (!parsed(bookPart, workbook.Parse(*bookXml, bookPart, error))) return false;
  const std::string bookRelsPart = Relationships::PartFor(bookPart);
  const std::string* bookRelsXml = read(bookRelsPart);
  if (bookRelsXml == nullptr) {
    if (error.empty()) error = "the package has no " + bookRelsPart;
    return false;
  }
  if (!parsed(bookRelsPart, bookRels.Parse(*bookRelsXml, bookRelsPart, error))) return false;
  // Styles are optional. A package without a styles relationship gets default styles with an
  // 11-point Calibri normal font. A relationship that names an absent part fails the open.
  if (const Relationship* rel = bookRels.FirstOfType(kRelStyles)) {
    stylesPart = ResolveTarget(bookPart, rel->target);
    const std::string* xml = read(stylesPart);
    if (xml == nullptr) {
      if (error.empty()) error = "the styles part " + stylesPart + " is missing";
      return false;
    }
    if (!parsed(stylesPart, styles.Parse(*xml, stylesPart, error))) return false;
  } else {
    styles.InitDefault("Calibri", 11);
  }
  // Shared strings are optional in two ways: no relationship, or a relationship whose part is
  // absent, both leave the table untouched. Only a refused part fails.
  if (const Relationship* rel = bookRels.FirstOfType(kRelSharedStrings)) {
    stringsPart = ResolveTarget(bookPart, rel->target);
    if (const std::string* xml = read(stringsPart)) {
      if (!parsed(stringsPart, strings.Parse(*xml, stringsPart, error))) return false;
    } else if (!error.empty()) {
      return false;
    }
  }
  // One slot per workbook sheet entry, in the workbook's order, so sheets[i] matches
  // workbook.sheets[i]. An entry whose relationship id is unknown fails the open.
  for (const SheetEntry& entry : workbook.sheets) {
    auto slot = std::make_unique<SheetSlot>();
    const Relationship* rel = bookRels.ById(entry.relId);
    if (rel == nullptr) {
      error = "sheet \"" + entry.name + "\" has no part";
      return false;
    }
    slot->partName = ResolveTarget(bookPart, rel->target);
    // Only worksheet parts are parsed. Chart and dialog sheets keep a null part, and Save skips
    // them.
    slot->worksheet = rel->type == kRelWorksheet;
    if (slot->worksheet && !OpenSheet(*slot, error)) return false;
    sheets.push_back(std::move(slot));
  }
  // Core properties are optional like shared strings. hasCore records that a part was read;
  // without one the book has none until EnsureCoreProperties adds it.
  if (const Relationship* rel = rootRels.FirstOfType(kRelCoreProperties)) {
    corePart = ResolveTarget("", rel->target);
    if (const std::string* xml = read(corePart)) {
      if (!parsed(corePart, core.Parse(*xml, corePart, error))) return false;
      hasCore = true;
    } else if (!error.empty()) {
      return false;
    }
  }
  // A successful open returns with `error` empty, even after optional parts were found absent.
  error.clear();
  return true;
}

// The worksheet part is read first, a piece at a time. Then comes its relationships part, which
// leads to the comments, their drawing and the tables.
bool XlsxDocument::OpenSheet(SheetSlot& slot, std::string& error) {
  error.clear();
  slot.part = std::make_unique<WorksheetPart>();
  // The cells are parsed as the part is inflated, a piece at a time: the
  // whole text of a large sheet never exists at once.
  std::unique_ptr<PartPieces> pieces = package.ReadInPieces(slot.partName, error);
  if (pieces) {
    std::string inflateError;
    // The parser pulls text through the callback, each call inflating up to 1 MiB (1 << 20 bytes)
    // into `out`.
    const bool sheetParsed = slot.part->Parse(
        [&](std::string& out) { return pieces->Next(out, size_t{1} << 20, inflateError); }, slot.partName, strings,
        error);
    // A part refused while it was inflated is refused for that reason.
    if (!inflateError.empty()) {
      error = std::move(inflateError);
      return false;
    }
    if (!sheetParsed) return false;
  } else if (const std::string* xml = error.empty() ? package.Read(slot.partName, error) : nullptr) {
    // A part put since the file was read.
    if (!slot.part->Parse(*xml, slot.partName, strings, error)) return false;
  } else {
    if (error.empty()) error = "the sheet part " + slot.partName + " is missing";
    return false;
  }
  // The sheet's relationships, comments (with their drawing) and tables: each
  // read, parsed and its text dropped; a part that is refused fails the open.
  const auto withPart = [&](const std::string& part, const auto& parse) {
    error.clear();
    const std::string* text = package.Read(part, error);
    if (text == nullptr) return error.empty();
    const bool ok = parse(*text);
    package.Release(part);
    return ok;
  };
  const std::string relsPart = Relationships::PartFor(slot.partName);
  if (!withPart(relsPart, [&](const std::string& text) { return slot.rels.Parse(text, relsPart, error); })) {
    return false;
  }
  // Only the first comments relationship is used. The drawing is read before the comments and kept
  // until ParseComments, which takes both texts, has finished; only then is it released.
  if (const Relationship* rel = slot.rels.FirstOfType(kRelComments)) {
    const std::string part = ResolveTarget(slot.partName, rel->target);
    std::string vmlPart;
    const std::string* vml = nullptr;
    if (const Relationship* v = slot.rels.FirstOfType(kRelVmlDrawing)) {
      vmlPart = ResolveTarget(slot.partName, v->target);
      error.clear();
      vml = package.Read(vmlPart, error);
      // An absent drawing leaves `vml` null, and the comments are parsed without it. A refused
      // drawing fails the open.
      if (vml == nullptr && !error.empty()) return false;
    }
    const bool ok = withPart(part, [&](const std::string& text) {
      return ParseComments(text, vml, part, slot.comments, error);
    });
    if (!vmlPart.empty()) package.Release(vmlPart);
    if (!ok) return false;
  }
  // Every table relationship is followed, in relationship order. `present` records whether
  // withPart found the part, so an absent table part is skipped instead of adding an empty
  // TableData.
  for (const Relationship& rel : slot.rels.All()) {
    if (rel.type != kRelTable) continue;
    TableData table;
    const std::string part = ResolveTarget(slot.partName, rel.target);
    bool present = false;
    if (!withPart(part, [&](const std::string& text) {
          present = true;
          return ParseTable(text, part, table, error);
        })) {
      return false;
    }
    if (!present) continue;
    // The relationship id links the table to its tablePart entry when WriteSheetExtras rebuilds
    // the sheet's tableParts list.
    table.relId = rel.id;
    slot.tables.push_back(std::move(table));
  }
  return true;
}

// Builds a minimal workbook in memory: content types with the workbook override, root
// relationships to the workbook and the core properties, default styles with the given font, and
// one worksheet "Sheet1". None of these parts has been put in the package yet.
void XlsxDocument::CreateNew(std::string_view fontName, double fontSize, std::string_view author) {
  types.InitDefaults();
  types.SetOverride("xl/workbook.xml", std::string(kTypeWorkbook));
  bookPart = "xl/workbook.xml";
  rootRels.Add(kRelOfficeDocument, "xl/workbook.xml");
  workbook.InitEmpty();
  styles.InitDefault(fontName, fontSize);
  stylesPart = "xl/styles.xml";
  // Workbook relationship targets are relative to xl/workbook.xml, so "styles.xml" names
  // xl/styles.xml. Root relationships use full part names.
  bookRels.Add(kRelStyles, "styles.xml");
  types.SetOverride(stylesPart, std::string(kTypeStyles));
  core.InitNew(author);
  corePart = "docProps/core.xml";
  rootRels.Add(kRelCoreProperties, corePart);
  types.SetOverride(corePart, std::string(kTypeCore));
  hasCore = true;
  InsertWorksheet(0, "Sheet1");
  // InsertWorksheet sizes the new sheet's views to at least one, so views[0] exists. Sheet1
  // becomes the selected tab of the first window.
  sheets[0]->part->views[0].tabSelected = true;
}

// Tries folder + stem + N + ext for N = 1, 2, … and returns the first name found neither in the
// package nor among the sheets' part names. For example, with sheet1.xml taken the result is
// "xl/worksheets/sheet2.xml".
std::string XlsxDocument::FreePartName(std::string_view folder, std::string_view stem, std::string_view ext) const {
  for (int n = 1;; ++n) {
    std::string name = std::string(folder) + std::string(stem) + std::to_string(n) + std::string(ext);
    if (package.Has(name)) continue;
    bool taken = false;
    for (const auto& s : sheets) taken = taken || s->partName == name;
    if (!taken) return name;
  }
}

SheetSlot& XlsxDocument::InsertWorksheet(size_t position, const std::string& name) {
  auto slot = std::make_unique<SheetSlot>();
  slot->partName = FreePartName("xl/worksheets/", "sheet", ".xml");
  slot->part = std::make_unique<WorksheetPart>();
  slot->part->InitEmpty();
  slot->part->views.resize(std::max<size_t>(1, workbook.views.size()));
  types.SetOverride(slot->partName, std::string(kTypeWorksheet));
  SheetEntry entry;
  entry.name = name;
  // The new sheetId is one above the largest in use; ids 1 and 3 give 4.
  for (const auto& e : workbook.sheets) entry.sheetId = std::max(entry.sheetId, e.sheetId);
  ++entry.sheetId;
  entry.relId = bookRels.Add(kRelWorksheet, RelativeTarget(bookPart, slot->partName));
  // A position past the end appends. The same index is used for workbook.sheets and for sheets, so
  // the two lists stay parallel.
  position = std::min(position, sheets.size());
  workbook.sheets.insert(workbook.sheets.begin() + static_cast<ptrdiff_t>(position), entry);
  workbook.sheetsDirty = true;
  sheets.insert(sheets.begin() + static_cast<ptrdiff_t>(position), std::move(slot));
  return *sheets[position];
}

// Does nothing when a core part exists. Otherwise it adds one exactly as CreateNew does.
void XlsxDocument::EnsureCoreProperties(std::string_view author) {
  if (hasCore) return;
  core.InitNew(author);
  corePart = "docProps/core.xml";
  rootRels.Add(kRelCoreProperties, corePart);
  types.SetOverride(corePart, std::string(kTypeCore));
  hasCore = true;
}

// One above the largest table id on any sheet: no tables give 1, ids 2 and 5 give 6.
uint32_t XlsxDocument::NextTableId() const {
  uint32_t id = 0;
  for (const auto& s : sheets) {
    for (const auto& t : s->tables) id = std::max(id, t.id);
  }
  return id + 1;
}

// Turns the sheet's comment and table models into parts before Save writes the sheet, adding
// parts, relationships and content types as needed. Both branches set part.dirty because they
// change the sheet XML (legacyDrawing, tableParts).
void XlsxDocument::WriteSheetExtras(SheetSlot& slot, size_t /*index*/) {
  WorksheetPart& part = *slot.part;
  if (slot.commentsDirty) {
    const Relationship* commentsRel = slot.rels.FirstOfType(kRelComments);
    const Relationship* vmlRel = slot.rels.FirstOfType(kRelVmlDrawing);
    std::string commentsPart = commentsRel ? ResolveTarget(slot.partName, commentsRel->target) : "";
    std::string vmlPart = vmlRel ? ResolveTarget(slot.partName, vmlRel->target) : "";
    std::string vmlId = vmlRel ? vmlRel->id : "";
    // With no comments left, the comments part, its content-type override and its relationship are
    // removed.
    if (slot.comments.empty()) {
      if (commentsRel) {
        package.Remove(commentsPart);
        types.RemoveOverride(commentsPart);
        slot.rels.RemoveById(commentsRel->id);
      }
    } else {
      // A new comments part is named commentsN.xml under xl/ and linked from the sheet's
      // relationships.
      if (commentsPart.empty()) {
        commentsPart = FreePartName("xl/", "comments", ".xml");
        slot.rels.Add(kRelComments, RelativeTarget(slot.partName, commentsPart));
        types.SetOverride(commentsPart, std::string(kTypeComments));
      }
      if (vmlPart.empty()) {
        vmlPart = FreePartName("xl/drawings/", "vmlDrawing", ".vml");
        vmlId = slot.rels.Add(kRelVmlDrawing, RelativeTarget(slot.partName, vmlPart));
        types.SetDefault("vml", std::string(kTypeVml));
      }
      // Shape ids are numbered per drawing: the part's number keeps them apart.
      int32_t drawing = 1;
      const size_t dot = vmlPart.rfind('.');
      size_t digits = dot;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(vmlPart[digits - 1]))) --digits;
      if (digits < dot) drawing = std::max(1, std::atoi(vmlPart.substr(digits, dot - digits).c_str()));
      package.Put(commentsPart, SerializeComments(slot.comments));
      package.Put(vmlPart, SerializeCommentsVml(slot.comments, drawing));
      // The legacyDrawing's id attribute is removed and written again, so exactly one points at
      // the current drawing's relationship.
      const std::string prefix = RelationshipPrefix(part.Root());
      pugi::xml_node legacy = part.EnsureElement("legacyDrawing");
      legacy.remove_attribute((prefix + ":id").c_str());
      legacy.append_attribute((prefix + ":id").c_str()).set_value(vmlId.c_str());
    }
    part.dirty = true;
    slot.commentsDirty = false;
  }
  // Only changed tables are put. A new table (no relId yet) first gets a free tableN.xml part, a
  // relationship and an override. tableParts is then rebuilt from scratch with its count and one
  // entry per table, in slot order.
  if (slot.tablesDirty) {
    for (TableData& table : slot.tables) {
      if (!table.dirty) continue;
      if (table.relId.empty()) {
        table.partName = FreePartName("xl/tables/", "table", ".xml");
        table.relId = slot.rels.Add(kRelTable, RelativeTarget(slot.partName, table.partName));
        types.SetOverride(table.partName, std::string(kTypeTable));
      }
      package.Put(table.partName, table.xml);
      table.dirty = false;
    }
    const std::string prefix = RelationshipPrefix(part.Root());
    pugi::xml_node tableParts = part.EnsureElement("tableParts");
    tableParts.remove_children();
    tableParts.remove_attribute("count");
    tableParts.append_attribute("count").set_value(static_cast<unsigned>(slot.tables.size()));
    for (const TableData& table : slot.tables) {
      // Each tablePart takes the element prefix of tableParts, while its id attribute takes the
      // relationships prefix.
      tableParts.append_child((PrefixOf(tableParts) + "tablePart").c_str())
          .append_attribute((prefix + ":id").c_str())
          .set_value(table.relId.c_str());
    }
    part.dirty = true;
    slot.tablesDirty = false;
  }
}

// Each sheet's extras are written first because they can set part.dirty. A sheet is rewritten when
// it is dirty or not yet in the package.
bool XlsxDocument::Save(const std::string& path, bool asTemplate, std::string& error) {
  for (size_t i = 0; i < sheets.size(); ++i) {
    SheetSlot& slot = *sheets[i];
    // Slots without a parsed part (chart and dialog sheets) are skipped.
    if (!slot.part) continue;
    WriteSheetExtras(slot, i);
    if (slot.part->dirty || !package.Has(slot.partName)) {
      // SUBTOTAL results are refreshed just before the cells are handed over, so the cached values
      // written match the cells.
      RecalculateSubtotals(*slot.part);
      // The cells are written from the model while the package is saved.
      package.PutStreamed(slot.partName, slot.part->MakeWriter());
      slot.part->dirty = slot.part->viewsDirty = slot.part->columnsDirty = false;
    }
    if (slot.rels.Dirty()) package.Put(Relationships::PartFor(slot.partName), slot.rels.Serialize());
  }
  // Shared strings are written when changed, or when the workbook names a part the package lacks.
  // A book without a strings part gets xl/sharedStrings.xml with its relationship and override.
  if (strings.Dirty() || (!stringsPart.empty() && !package.Has(stringsPart))) {
    if (stringsPart.empty()) {
      stringsPart = "xl/sharedStrings.xml";
      bookRels.Add(kRelSharedStrings, RelativeTarget(bookPart, stringsPart));
      types.SetOverride(stringsPart, std::string(kTypeStrings));
    }
    package.PutStreamed(stringsPart, strings.MakeWriter());
  }
  // Likewise for styles. xl/styles.xml and its relationship are created only when the workbook
  // relationships have no styles entry.
  if (styles.Dirty() || !package.Has(stylesPart)) {
    if (!bookRels.FirstOfType(kRelStyles)) {
      stylesPart = "xl/styles.xml";
      bookRels.Add(kRelStyles, RelativeTarget(bookPart, stylesPart));
      types.SetOverride(stylesPart, std::string(kTypeStyles));
    }
    package.Put(stylesPart, styles.Serialize());
  }
  if (workbook.dirty || workbook.namesDirty || workbook.sheetsDirty || workbook.viewsDirty || !package.Has(bookPart)) {
    package.Put(bookPart, workbook.Serialize());
    workbook.dirty = workbook.namesDirty = workbook.sheetsDirty = workbook.viewsDirty = false;
  }
  if (bookRels.Dirty() || !package.Has(Relationships::PartFor(bookPart))) {
    package.Put(Relationships::PartFor(bookPart), bookRels.Serialize());
  }
  if (hasCore && (core.Dirty() || !package.Has(corePart))) package.Put(corePart, core.Serialize());
  // The workbook part's content type says whether the file is a template.
  const std::string current = types.TypeOf(bookPart);
  const bool macro = current == kTypeMacroWorkbook || current == kTypeMacroTemplate;
  const std::string wanted(asTemplate ? (macro ? kTypeMacroTemplate : kTypeTemplate)
                                      : (macro ? kTypeMacroWorkbook : kTypeWorkbook));
  types.SetOverride(bookPart, wanted);
  if (rootRels.Dirty() || !package.Has("_rels/.rels")) package.Put("_rels/.rels", rootRels.Serialize());
  // Content types go last because the steps before add overrides, the workbook's type among them.
  if (types.Dirty() || !package.Has("[Content_Types].xml")) package.Put("[Content_Types].xml", types.Serialize());
  // Nothing reaches the file before this call, which writes the put and streamed parts together
  // with the rest of the package.
  return package.Save(path, error);
}

// Handles only SUBTOTAL(9,…) over one parsed area; every other formula keeps its cached result.
// Cells holding any SUBTOTAL formula are left out of the sums, so nested subtotals are not counted
// twice.
void RecalculateSubtotals(WorksheetPart& sheet) {
  for (auto& [rowNumber, row] : sheet.rows) {
    for (CellData& cell : row.cells) {
      if (cell.formula == 0) continue;
      // cell.formula is a 1-based index into sheet.formulas; 0 means the cell has no formula.
      const std::string& text = sheet.formulas[cell.formula - 1].text;
      // The prefix test runs first, so the text has at least 11 characters when back() is read.
      if (!StartsWithNoCase(text, "SUBTOTAL(9,") || text.back() != ')') continue;
      // The area is the text between the comma and the closing parenthesis. "SUBTOTAL(9,B2:B10)"
      // has 18 characters, and substr(11, 6) gives "B2:B10".
      const auto area = ParseArea(std::string_view(text).substr(11, text.size() - 12));
      if (!area) continue;
      double sum = 0;
      // Rows are a sorted map, so lower_bound starts at the area's first row. Only number cells
      // within the columns count, e.g. B2=3, B3="x", B4=4 sum to 7.
      for (auto it = sheet.rows.lower_bound(area->firstRow); it != sheet.rows.end() && it->first <= area->lastRow;
           ++it) {
        for (const CellData& c : it->second.cells) {
          if (c.column < area->firstColumn || c.column > area->lastColumn || c.kind != CellKind::kNumber) continue;
          if (c.formula != 0 && StartsWithNoCase(sheet.formulas[c.formula - 1].text, "SUBTOTAL(")) continue;
          sum += c.number;
        }
      }
      // The result replaces the cached value as a number, 0 when the area holds no numbers.
      cell.kind = CellKind::kNumber;
      cell.number = sum;
    }
  }
}

}  // namespace tagwell::xlsx
