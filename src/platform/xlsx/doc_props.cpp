// Document properties: the core properties part, its Dublin Core and
// OPC elements mapped to the host's built-in property names.
#include "platform/xlsx/doc_props.h"

#include <ctime>
#include <utility>

#include "platform/xlsx/package.h"

namespace tagwell::xlsx {
namespace {

// Host property name -> element name with its usual prefix.
constexpr std::pair<std::string_view, std::string_view> kProperties[] = {
    {"Title", "dc:title"},           {"Subject", "dc:subject"},         {"Author", "dc:creator"},
    {"Keywords", "cp:keywords"},     {"Comments", "dc:description"},   {"Category", "cp:category"},
    {"Last Author", "cp:lastModifiedBy"}, {"Content status", "cp:contentStatus"},
};

// Linear search by exact, case-sensitive host name; an empty view means the name is unknown, which
// Get and Set both test for.
std::string_view ElementFor(std::string_view name) {
  for (const auto& [host, element] : kProperties) {
    if (host == name) return element;
  }
  return {};
}

// Current UTC time in the W3CDTF form with seconds and a trailing Z: 20 characters, so the 32-byte
// buffer has room to spare.
std::string NowW3c() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

void CoreProperties::InitNew(std::string_view creator) {
  static const char kXml[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "</cp:coreProperties>";
  // parse_declaration keeps the XML declaration as a node, so SaveXml does not write a second one.
  doc_.load_buffer(kXml, sizeof kXml - 1, pugi::parse_default | pugi::parse_declaration);
  // The root already binds dc, so Set finds that prefix and adds no new namespace declaration.
  Set("Author", creator);
  pugi::xml_node created = doc_.document_element().append_child("dcterms:created");
  created.append_attribute("xsi:type").set_value("dcterms:W3CDTF");
  created.text().set(NowW3c().c_str());
  dirty_ = true;
}

// ParseXml also refuses an oversized tree or a part without a root element; dirty_ is left as it
// was.
bool CoreProperties::Parse(const std::string& xml, const std::string& partName, std::string& error) {
  return ParseXml(doc_, xml, partName, error);
}

std::string CoreProperties::Get(std::string_view name) const {
  const std::string_view element = ElementFor(name);
  if (element.empty()) return "";
  // Elements are matched by local name, so a file that binds the namespaces to other prefixes
  // still matches; Child gives a null node when absent, whose child_value is "".
  const std::string_view local = element.substr(element.find(':') + 1);
  return Child(doc_.document_element(), local).child_value();
}

bool CoreProperties::Set(std::string_view name, std::string_view value) {
  const std::string_view element = ElementFor(name);
  if (element.empty()) return false;
  pugi::xml_node root = doc_.document_element();
  const std::string_view local = element.substr(element.find(':') + 1);
  pugi::xml_node node = Child(root, local);
  // A new element takes the prefix the root already binds to its namespace, e.g. "xmlns:dc" gives
  // "dc:" and a default "xmlns" gives no prefix; the last matching declaration wins.
  if (!node) {
    // The prefix the part binds to the element's namespace.
    const std::string_view ns = element.starts_with("dc:")
                                    ? "http://purl.org/dc/elements/1.1/"
                                    : "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
    std::string prefix;
    bool found = false;
    for (pugi::xml_attribute a : root.attributes()) {
      const std::string_view n = a.name();
      if (a.value() == ns && n.starts_with("xmlns")) {
        prefix = n.size() > 6 ? std::string(n.substr(6)) + ":" : "";
        found = true;
      }
    }
    // Unbound: the usual prefix is declared on the root, e.g. "cp:" adds xmlns:cp.
    if (!found) {
      prefix = std::string(element.substr(0, element.find(':') + 1));
      root.append_attribute(("xmlns:" + prefix.substr(0, prefix.size() - 1)).c_str()).set_value(std::string(ns).c_str());
    }
    // Appended at the end of the root, in no schema order.
    node = root.append_child((prefix + std::string(local)).c_str());
  }
  node.text().set(std::string(value).c_str());
  dirty_ = true;
  return true;
}

void CoreProperties::Touch(std::string_view user) {
  Set("Last Author", user);
  pugi::xml_node root = doc_.document_element();
  // Found by local name, so an existing modified element keeps its prefix and attributes and only
  // its text changes.
  pugi::xml_node modified = Child(root, "modified");
  if (!modified) {
    modified = root.append_child("dcterms:modified");
    modified.append_attribute("xsi:type").set_value("dcterms:W3CDTF");
  }
  modified.text().set(NowW3c().c_str());
}

// A declaration is added only when the document has none.
std::string CoreProperties::Serialize() const { return SaveXml(doc_); }

}  // namespace tagwell::xlsx
