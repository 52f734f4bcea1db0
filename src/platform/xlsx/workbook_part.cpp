// The workbook part: parsing and writing the sheet list, the defined names
// and the workbook views, keeping every other element as it was.
#include "platform/xlsx/workbook_part.h"

#include <string_view>

#include "platform/xlsx/package.h"
#include "platform/xlsx/relationships.h"

namespace tagwell::xlsx {
namespace {

// These are the workbook's child elements in order, handed to `EnsureChild` with each container
// that Serialize may need to create.
constexpr std::string_view kWorkbookOrder[] = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets", "functionGroups",
    "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches",
    "smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};

// Serialises every attribute whose qualified name is not in `known`, so ApplyAttributes can
// restore them on write. Matching is exact, so a prefixed `x:name` is kept.
std::string OtherAttributes(const pugi::xml_node& node, std::initializer_list<std::string_view> known) {
  std::string extra;
  for (pugi::xml_attribute a : node.attributes()) {
    bool skip = false;
    for (std::string_view k : known) skip = skip || k == a.name();
    if (skip) continue;
    AppendAttribute(extra, a.name(), a.value());
  }
  return extra;
}

// Copies attributes written as ` name="value"` onto a node.
void ApplyAttributes(pugi::xml_node node, const std::string& extra) {
  if (extra.empty()) return;
  // Wraps the saved attributes in a dummy element and parses them. If that fails, they are dropped
  // without error.
  const std::string xml = "<x" + extra + "/>";
  pugi::xml_document tmp;
  if (!tmp.load_buffer(xml.data(), xml.size())) return;
  for (pugi::xml_attribute a : tmp.first_child().attributes()) node.append_attribute(a.name()).set_value(a.value());
}

}  // namespace

// Every dirty flag is set, so the first Serialize rebuilds the sheets, names and views from the
// members.
void WorkbookPart::InitEmpty() {
  static const char kEmpty[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<workbookPr/><bookViews><workbookView/></bookViews><sheets/><calcPr calcId=\"191029\"/></workbook>";
  // The length leaves out the literal's terminating null. `parse_declaration` keeps the XML
  // declaration as a node of `doc_`.
  doc_.load_buffer(kEmpty, sizeof kEmpty - 1, pugi::parse_default | pugi::parse_declaration);
  views.assign(1, BookViewData{});
  dirty = sheetsDirty = viewsDirty = namesDirty = true;
}

// Results are appended to `sheets`, `names` and `views` without clearing them first. Parsing fails
// on a root other than `workbook` or on an empty sheet list.
bool WorkbookPart::Parse(const std::string& xml, const std::string& partName, std::string& error) {
  if (!ParseXml(doc_, xml, partName, error)) return false;
  const pugi::xml_node root = doc_.document_element();
  if (LocalName(root) != "workbook") {
    error = partName + " is not a workbook";
    return false;
  }
  for (pugi::xml_node s : Child(root, "sheets").children()) {
    if (LocalName(s) != "sheet") continue;
    SheetEntry entry;
    entry.name = s.attribute("name").value();
    entry.sheetId = s.attribute("sheetId").as_uint();
    for (pugi::xml_attribute a : s.attributes()) {
      // Any attribute ending in ":id", or a bare "id", counts as the relationship id, whatever
      // prefix the part uses; the last match wins.
      if (std::string_view(a.name()).ends_with(":id") || std::string_view(a.name()) == "id") entry.relId = a.value();
    }
    entry.state = s.attribute("state").value();
    sheets.push_back(std::move(entry));
  }
  if (sheets.empty()) {
    error = partName + " lists no sheets";
    return false;
  }
  for (pugi::xml_node n : Child(root, "definedNames").children()) {
    if (LocalName(n) != "definedName") continue;
    DefinedNameData name;
    name.name = n.attribute("name").value();
    // -1 marks a name with workbook scope, and Serialize writes no `localSheetId` for it.
    name.localSheetId = n.attribute("localSheetId") ? n.attribute("localSheetId").as_int() : -1;
    name.formula = n.child_value();
    name.extra = OtherAttributes(n, {"name", "localSheetId"});
    names.push_back(std::move(name));
  }
  for (pugi::xml_node v : Child(root, "bookViews").children()) {
    if (LocalName(v) != "workbookView") continue;
    BookViewData view;
    // Missing attributes read as 0 or false.
    view.activeTab = v.attribute("activeTab").as_int();
    view.firstSheet = v.attribute("firstSheet").as_int();
    view.left = v.attribute("xWindow").as_double();
    view.top = v.attribute("yWindow").as_double();
    view.width = v.attribute("windowWidth").as_double();
    view.height = v.attribute("windowHeight").as_double();
    view.minimized = v.attribute("minimized").as_bool();
    view.extra = OtherAttributes(
        v, {"activeTab", "firstSheet", "xWindow", "yWindow", "windowWidth", "windowHeight", "minimized"});
    views.push_back(std::move(view));
  }
  // The rest of the code can then rely on at least one view existing.
  if (views.empty()) views.resize(1);
  return true;
}

// Only sections whose flag is set are rebuilt; every other element stays as parsed. The flags are
// not cleared here.
std::string WorkbookPart::Serialize() {
  pugi::xml_node root = doc_.document_element();
  if (sheetsDirty) {
    pugi::xml_node container = EnsureChild(root, "sheets", kWorkbookOrder);
    container.remove_children();
    // The relationship namespace may be bound to any prefix; "r" unless the part says otherwise.
    std::string relPrefix = "r";
    for (pugi::xml_attribute a : root.attributes()) {
      if (std::string_view(a.name()).starts_with("xmlns:") && std::string_view(a.value()) == kRelationshipsNs) {
        // `substr(6)` strips "xmlns:", so `xmlns:r2` bound to the relationships namespace gives
        // the prefix "r2". If several prefixes are bound to it, the last one wins.
        relPrefix = std::string(a.name()).substr(6);
      }
    }
    if (!root.attribute(("xmlns:" + relPrefix).c_str())) {
      root.append_attribute(("xmlns:" + relPrefix).c_str()).set_value(std::string(kRelationshipsNs).c_str());
    }
    for (const SheetEntry& entry : sheets) {
      // Child elements take the container's prefix, so a part written with a prefixed main
      // namespace stays consistent.
      pugi::xml_node s = container.append_child((PrefixOf(container) + "sheet").c_str());
      s.append_attribute("name").set_value(entry.name.c_str());
      s.append_attribute("sheetId").set_value(entry.sheetId);
      if (!entry.state.empty()) s.append_attribute("state").set_value(entry.state.c_str());
      s.append_attribute((relPrefix + ":id").c_str()).set_value(entry.relId.c_str());
    }
  }
  if (namesDirty) {
    pugi::xml_node container = Child(root, "definedNames");
    // An empty list removes the element rather than leaving an empty `definedNames`.
    if (names.empty()) {
      if (container) root.remove_child(container);
    } else {
      if (!container) container = EnsureChild(root, "definedNames", kWorkbookOrder);
      container.remove_children();
      for (const DefinedNameData& name : names) {
        pugi::xml_node n = container.append_child((PrefixOf(container) + "definedName").c_str());
        n.append_attribute("name").set_value(name.name.c_str());
        if (name.localSheetId >= 0) n.append_attribute("localSheetId").set_value(name.localSheetId);
        ApplyAttributes(n, name.extra);
        n.text().set(name.formula.c_str());
      }
    }
  }
  if (viewsDirty) {
    pugi::xml_node container = EnsureChild(root, "bookViews", kWorkbookOrder);
    container.remove_children();
    for (const BookViewData& view : views) {
      pugi::xml_node v = container.append_child((PrefixOf(container) + "workbookView").c_str());
      // Geometry is written only when a width is known. The casts truncate, so 1234.7 is written
      // as 1234.
      if (view.width > 0) {
        v.append_attribute("xWindow").set_value(static_cast<long long>(view.left));
        v.append_attribute("yWindow").set_value(static_cast<long long>(view.top));
        v.append_attribute("windowWidth").set_value(static_cast<long long>(view.width));
        v.append_attribute("windowHeight").set_value(static_cast<long long>(view.height));
      }
      if (view.minimized) v.append_attribute("minimized").set_value("1");
      // `extra` never holds the attributes written here, because Parse excluded them, so applying
      // it creates no duplicates.
      ApplyAttributes(v, view.extra);
      // A value of 0 is left out, and Parse reads a missing attribute back as 0.
      if (view.firstSheet > 0) v.append_attribute("firstSheet").set_value(view.firstSheet);
      if (view.activeTab > 0) v.append_attribute("activeTab").set_value(view.activeTab);
    }
  }
  return SaveXml(doc_);
}

}  // namespace tagwell::xlsx
