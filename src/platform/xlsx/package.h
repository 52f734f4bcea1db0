// The OOXML package (ECMA-376 Part 2): the zip container read with size caps,
// its parts kept as bytes in their original order, the [Content_Types].xml
// table, XML helpers shared by the part modules, and the atomic save.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace tagwell::xlsx {

// Caps that keep a hostile zip (a "zip bomb") from exhausting memory.
struct PackageLimits {
  uint64_t maxPartBytes = uint64_t{512} << 20;     // one inflated part
  uint64_t maxPackageBytes = uint64_t{2} << 30;    // all inflated parts together
  uint64_t maxEntries = 20000;
};

class Package {
 public:
  // Reads every entry of the zip at `path`. False with a reason in `error`.
  bool Open(const std::string& path, std::string& error, const PackageLimits& limits = {});

  bool Has(std::string_view name) const;
  // The bytes of a part, nullptr when absent.
  const std::string* Get(std::string_view name) const;
  // Adds or replaces a part (a new part goes to the end of the order).
  void Put(const std::string& name, std::string bytes);
  void Remove(const std::string& name);
  const std::vector<std::string>& Names() const { return order_; }

  // Writes the package to a temporary file beside `path`, then renames it
  // over `path`: a failure never leaves a half-written file behind.
  bool Save(const std::string& path, std::string& error) const;

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::string, std::less<>> parts_;
};

// [Content_Types].xml: default types by extension and overrides by part.
class ContentTypes {
 public:
  bool Parse(const std::string& xml, std::string& error);
  void InitDefaults();  // rels and xml defaults for a new package
  std::string TypeOf(const std::string& partName) const;  // partName without leading '/'
  void SetOverride(const std::string& partName, const std::string& type);
  void SetDefault(const std::string& extension, const std::string& type);
  void RemoveOverride(const std::string& partName);
  bool Dirty() const { return dirty_; }
  std::string Serialize() const;

 private:
  std::vector<std::pair<std::string, std::string>> defaults_;
  std::vector<std::pair<std::string, std::string>> overrides_;  // "/xl/workbook.xml" form
  bool dirty_ = false;
};

// Parses a part; false with the part name and the parser's reason in `error`.
bool ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName, std::string& error);
// Serialises a document without reformatting it (the declaration it was
// parsed with is kept; new documents get the standard one).
std::string SaveXml(const pugi::xml_document& doc);
// Where the one element of that local name sits in a part's text: its start
// tag begins at `start`, its content runs from `contentBegin` to `contentEnd`,
// its end tag ends at `end`; `qualifiedName` is the name with its prefix.
struct ElementSpan {
  size_t start = 0, contentBegin = 0, contentEnd = 0, end = 0;
  std::string qualifiedName;
};
bool FindElementSpan(std::string_view xml, std::string_view localName, ElementSpan& span);

// Parses the children of a large element piece by piece so that memory stays
// bounded: `content` is split before start tags of `itemName` (qualified) about
// every `chunkBytes`, and each piece is handed to `visit` as the children of a
// parsed wrapper element. False with a reason in `error`.
bool ParseInChunks(std::string_view content, std::string_view itemName, const std::string& partName,
                   size_t chunkBytes, const std::function<bool(pugi::xml_node wrapper)>& visit, std::string& error);

// One element and its content as XML text.
std::string NodeXml(const pugi::xml_node& node);
// The standard declaration of the parts we write.
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Appends text escaped for XML character data or attribute values.
void AppendEscaped(std::string& out, std::string_view text);

// The local name of an element ("x:sheetData" -> "sheetData").
std::string_view LocalName(const pugi::xml_node& node);
// The first child element with that local name.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName);

// The child element with that local name, created in its place among the
// siblings when missing: `order` lists the local names of the parent's
// children in the order the schema fixes them.
pugi::xml_node EnsureChild(pugi::xml_node parent, std::string_view localName,
                           std::span<const std::string_view> order);
// The namespace prefix of an element with ":" ("x:" for "x:sheetData"), or "".
std::string PrefixOf(const pugi::xml_node& node);

// Folder part of a part name ("xl/worksheets/sheet1.xml" -> "xl/worksheets/").
std::string PartFolder(std::string_view partName);
// Resolves a relationship target against the folder of its source part.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
// The target of `part` written relative to the folder of `sourcePart`.
std::string RelativeTarget(std::string_view sourcePart, std::string_view part);

}  // namespace tagwell::xlsx
