// Relationship parts: parsing, adding links with fresh ids, and writing them.
#include "platform/xlsx/relationships.h"

#include <algorithm>

#include <pugixml.hpp>

#include "platform/xlsx/package.h"

namespace tagwell::xlsx {

// Takes the name after the first PartFolder(sourcePart).size() characters, inserts "_rels/"
// between the folder and that name, and adds ".rels".
std::string Relationships::PartFor(std::string_view sourcePart) {
  const std::string folder = PartFolder(sourcePart);
  return folder + "_rels/" + std::string(sourcePart.substr(folder.size())) + ".rels";
}

// Appends to items_ without clearing it, so a second Parse adds to the first. It leaves dirty_
// untouched, so a freshly parsed part does not count as changed.
bool Relationships::Parse(const std::string& xml, const std::string& partName, std::string& error) {
  pugi::xml_document doc;
  if (!ParseXml(doc, xml, partName, error)) return false;
  for (pugi::xml_node n : doc.document_element().children()) {
    // Children are matched by local name, so a namespace prefix on Relationship does not matter.
    // Other elements are skipped.
    if (LocalName(n) != "Relationship") continue;
    // A missing attribute yields pugixml's empty string. Only TargetMode exactly "External" marks
    // the link external.
    items_.push_back({n.attribute("Id").value(), n.attribute("Type").value(), n.attribute("Target").value(),
                      std::string_view(n.attribute("TargetMode").value()) == "External"});
  }
  return true;
}

// Linear scan in document order. With duplicate ids, the first one wins.
const Relationship* Relationships::ById(std::string_view id) const {
  for (const auto& r : items_) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// Returns the earliest entry in document order, even when several share the type.
const Relationship* Relationships::FirstOfType(std::string_view type) const {
  for (const auto& r : items_) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

// Starts at count + 1 and steps up past taken ids. For example, with rId1 and rId3 present, n
// starts at 3, which is taken, so the result is "rId4".
std::string Relationships::Add(std::string_view type, std::string_view target) {
  int n = static_cast<int>(items_.size()) + 1;
  while (ById("rId" + std::to_string(n)) != nullptr) ++n;
  items_.push_back({"rId" + std::to_string(n), std::string(type), std::string(target), false});
  // Marks the part as needing to be written again.
  dirty_ = true;
  return items_.back().id;
}

// Removes every entry with this id. Dirty is set only when at least one was removed.
void Relationships::RemoveById(std::string_view id) {
  const auto it = std::remove_if(items_.begin(), items_.end(), [&](const Relationship& r) { return r.id == id; });
  if (it != items_.end()) {
    items_.erase(it, items_.end());
    dirty_ = true;
  }
}

// Rebuilds the whole part from items_ in their current order. The root always uses the default
// namespace, whatever prefix the parsed input had.
std::string Relationships::Serialize() const {
  std::string out(kXmlDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : items_) {
    out += "<Relationship Id=\"";
    AppendEscaped(out, r.id);
    out += "\" Type=\"";
    AppendEscaped(out, r.type);
    out += "\" Target=\"";
    AppendEscaped(out, r.target);
    // Closes the Target attribute and the element. TargetMode is written only for external links.
    out += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  out += "</Relationships>";
  return out;
}

}  // namespace tagwell::xlsx
