// Relationship parts (_rels/*.rels, ECMA-376 Part 2 §9.3): the links from one
// part to others, by id and type, with the relationship type URIs we use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tagwell::xlsx {

// Relationship type URIs. FirstOfType compares them by exact string against Relationship::type.
inline constexpr std::string_view kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr std::string_view kRelChartsheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
inline constexpr std::string_view kRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr std::string_view kRelStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view kRelComments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr std::string_view kRelVmlDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr std::string_view kRelTable = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr std::string_view kRelCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kRelExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
// A namespace URI, not a relationship type. Passing it to FirstOfType matches nothing in a
// well-formed part.
inline constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// One Relationship element, holding its attribute values as read or added.
struct Relationship {
  std::string id;
  std::string type;
  // The Target exactly as written, not resolved against the source part's folder.
  std::string target;
  // True only when TargetMode was "External". Add always creates internal links.
  bool external = false;
};

// The entries of one .rels part, kept in document order. Ids stay as read, and only Add invents
// new ones.
class Relationships {
 public:
  // The .rels part that belongs to a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
  static std::string PartFor(std::string_view sourcePart);

  // On malformed XML it returns false and fills error. Entries are appended to any already held.
  bool Parse(const std::string& xml, const std::string& partName, std::string& error);
  const std::vector<Relationship>& All() const { return items_; }
  // The returned pointer lives in items_, so a later Add or RemoveById can invalidate it.
  const Relationship* ById(std::string_view id) const;
  const Relationship* FirstOfType(std::string_view type) const;
  // Adds a relationship and returns its new id ("rIdN").
  std::string Add(std::string_view type, std::string_view target);
  void RemoveById(std::string_view id);
  // Set by Add and by any RemoveById that removed something. Nothing in this class clears it.
  bool Dirty() const { return dirty_; }
  std::string Serialize() const;

 private:
  // Document order. Serialize writes entries in this order.
  std::vector<Relationship> items_;
  bool dirty_ = false;
};

}  // namespace tagwell::xlsx
