// The OOXML package (ECMA-376 Part 2): the zip container read with size caps,
// its parts kept as bytes in their original order, the [Content_Types].xml
// table, XML helpers shared by the part modules, and the atomic save.
#pragma once

#include <cstdint>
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

// Folder part of a part name ("xl/worksheets/sheet1.xml" -> "xl/worksheets/").
std::string PartFolder(std::string_view partName);
// Resolves a relationship target against the folder of its source part.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
// The target of `part` written relative to the folder of `sourcePart`.
std::string RelativeTarget(std::string_view sourcePart, std::string_view part);

}  // namespace tagwell::xlsx
