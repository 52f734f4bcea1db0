// The OOXML package: reading the zip container into memory with caps on the
// inflated sizes, the content-type table, and writing a package atomically
// (temporary file beside the target, then rename).
#include "platform/xlsx/package.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace tagwell::xlsx {
namespace {

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

struct ZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

bool Package::Open(const std::string& path, std::string& error, const PackageLimits& limits) {
  order_.clear();
  parts_.clear();
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!zip) {
    error = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? "not a valid zip package (" + ZipErrorText(code) + ")"
                                                          : ZipErrorText(code);
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.maxEntries) {
    error = "too many entries in the zip package";
    return false;
  }
  uint64_t total = 0;
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      error = "damaged zip entry " + std::to_string(i);
      return false;
    }
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;  // folder entry
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.maxPartBytes) {
      error = "part " + name + " is larger than " + std::to_string(limits.maxPartBytes >> 20) + " MiB inflated";
      return false;
    }
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(zip.get(), i, 0));
    if (!file) {
      error = "cannot read part " + name + ": " + zip_strerror(zip.get());
      return false;
    }
    std::string bytes;
    // The header's size is not trusted: the inflated bytes are counted as read.
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
      if (n < 0) {
        error = "cannot inflate part " + name + ": " + zip_file_strerror(file.get());
        return false;
      }
      if (n == 0) break;
      bytes.append(buffer.data(), static_cast<size_t>(n));
      total += static_cast<uint64_t>(n);
      if (bytes.size() > limits.maxPartBytes) {
        error = "part " + name + " is larger than " + std::to_string(limits.maxPartBytes >> 20) + " MiB inflated";
        return false;
      }
      if (total > limits.maxPackageBytes) {
        error = "the package is larger than " + std::to_string(limits.maxPackageBytes >> 20) + " MiB inflated";
        return false;
      }
    }
    if (parts_.count(name) == 0) order_.push_back(name);
    parts_[name] = std::move(bytes);
  }
  return true;
}

bool Package::Has(std::string_view name) const { return parts_.find(name) != parts_.end(); }

const std::string* Package::Get(std::string_view name) const {
  const auto it = parts_.find(name);
  return it == parts_.end() ? nullptr : &it->second;
}

void Package::Put(const std::string& name, std::string bytes) {
  auto [it, inserted] = parts_.try_emplace(name);
  if (inserted) order_.push_back(name);
  it->second = std::move(bytes);
}

void Package::Remove(const std::string& name) {
  if (parts_.erase(name) != 0) order_.erase(std::find(order_.begin(), order_.end(), name));
}

bool Package::Save(const std::string& path, std::string& error) const {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a temporary file in " + folder;
    return false;
  }
  close(fd);
  auto fail = [&](std::string why) {
    unlink(temp.c_str());
    error = std::move(why);
    return false;
  };
  int code = 0;
  zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) return fail("cannot write " + path + ": " + ZipErrorText(code));
  // [Content_Types].xml goes first, as readers that stream the zip expect.
  std::vector<const std::string*> names;
  if (Has("[Content_Types].xml")) names.push_back(&parts_.find("[Content_Types].xml")->first);
  for (const auto& name : order_) {
    if (name != "[Content_Types].xml") names.push_back(&name);
  }
  for (const std::string* name : names) {
    const std::string& bytes = parts_.find(*name)->second;
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (source == nullptr) {
      zip_discard(zip);
      return fail("cannot write " + path + ": out of memory");
    }
    const zip_int64_t index = zip_file_add(zip, name->c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      std::string why = zip_strerror(zip);
      zip_discard(zip);
      return fail("cannot write " + path + ": " + why);
    }
    // Large parts (the cells of a big list) favour speed over size.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                             bytes.size() > (size_t{4} << 20) ? 1 : 6);
  }
  if (zip_close(zip) != 0) {
    std::string why = zip_strerror(zip);
    zip_discard(zip);
    return fail("cannot write " + path + ": " + why);
  }
  // The file keeps the mode it had; a new file gets the usual mode under the umask.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    chmod(temp.c_str(), st.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace " + path);
  return true;
}

// ---- content types ----

bool ContentTypes::Parse(const std::string& xml, std::string& error) {
  pugi::xml_document doc;
  if (!ParseXml(doc, xml, "[Content_Types].xml", error)) return false;
  const pugi::xml_node types = doc.document_element();
  if (LocalName(types) != "Types") {
    error = "[Content_Types].xml has no Types element";
    return false;
  }
  for (pugi::xml_node n : types.children()) {
    if (LocalName(n) == "Default") {
      defaults_.emplace_back(n.attribute("Extension").value(), n.attribute("ContentType").value());
    } else if (LocalName(n) == "Override") {
      overrides_.emplace_back(n.attribute("PartName").value(), n.attribute("ContentType").value());
    }
  }
  return true;
}

void ContentTypes::InitDefaults() {
  defaults_ = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"}, {"xml", "application/xml"}};
  dirty_ = true;
}

std::string ContentTypes::TypeOf(const std::string& partName) const {
  const std::string key = "/" + partName;
  for (const auto& [name, type] : overrides_) {
    if (name.size() == key.size() && std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return type;
    }
  }
  const size_t dot = partName.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = partName.substr(dot + 1);
  for (const auto& [e, type] : defaults_) {
    if (e.size() == ext.size() && std::equal(e.begin(), e.end(), ext.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return type;
    }
  }
  return "";
}

void ContentTypes::SetOverride(const std::string& partName, const std::string& type) {
  const std::string key = "/" + partName;
  for (auto& [name, t] : overrides_) {
    if (name == key) {
      if (t != type) dirty_ = true;
      t = type;
      return;
    }
  }
  overrides_.emplace_back(key, type);
  dirty_ = true;
}

void ContentTypes::SetDefault(const std::string& extension, const std::string& type) {
  for (auto& [e, t] : defaults_) {
    if (e == extension) return;
  }
  defaults_.emplace_back(extension, type);
  dirty_ = true;
}

void ContentTypes::RemoveOverride(const std::string& partName) {
  const std::string key = "/" + partName;
  const auto it = std::remove_if(overrides_.begin(), overrides_.end(), [&](const auto& o) { return o.first == key; });
  if (it != overrides_.end()) {
    overrides_.erase(it, overrides_.end());
    dirty_ = true;
  }
}

std::string ContentTypes::Serialize() const {
  std::string out(kXmlDeclaration);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const auto& [ext, type] : defaults_) {
    out += "<Default Extension=\"";
    AppendEscaped(out, ext);
    out += "\" ContentType=\"";
    AppendEscaped(out, type);
    out += "\"/>";
  }
  for (const auto& [name, type] : overrides_) {
    out += "<Override PartName=\"";
    AppendEscaped(out, name);
    out += "\" ContentType=\"";
    AppendEscaped(out, type);
    out += "\"/>";
  }
  out += "</Types>";
  return out;
}

// ---- XML helpers ----

bool ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName, std::string& error) {
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size(),
                      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
  if (!result) {
    error = "malformed XML in " + partName + " at byte " + std::to_string(result.offset) + ": " +
            result.description();
    return false;
  }
  if (!doc.document_element()) {
    error = "part " + partName + " has no root element";
    return false;
  }
  return true;
}

std::string SaveXml(const pugi::xml_document& doc) {
  std::ostringstream out;
  bool hasDeclaration = doc.first_child().type() == pugi::node_declaration;
  if (!hasDeclaration) out << kXmlDeclaration;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(out).str();
}

namespace {

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// The position of the next start tag "<qualifiedName" at or after `from`.
size_t FindStartTag(std::string_view xml, std::string_view qualifiedName, size_t from) {
  for (size_t at = xml.find(qualifiedName, from); at != std::string_view::npos; at = xml.find(qualifiedName, at + 1)) {
    const size_t after = at + qualifiedName.size();
    if (at > 0 && xml[at - 1] == '<' && after < xml.size() && IsNameEnd(xml[after])) return at - 1;
  }
  return std::string_view::npos;
}

}  // namespace

bool FindElementSpan(std::string_view xml, std::string_view localName, ElementSpan& span) {
  for (size_t at = xml.find(localName); at != std::string_view::npos; at = xml.find(localName, at + 1)) {
    const size_t after = at + localName.size();
    if (after >= xml.size() || !IsNameEnd(xml[after])) continue;
    // "<name" or "<prefix:name".
    size_t begin = at;
    if (begin > 0 && xml[begin - 1] == ':') {
      --begin;
      while (begin > 0 && xml[begin - 1] != '<' && xml[begin - 1] != ' ' && xml[begin - 1] != '>') --begin;
    }
    if (begin == 0 || xml[begin - 1] != '<') continue;
    span.start = begin - 1;
    span.qualifiedName = std::string(xml.substr(begin, after - begin));
    const size_t close = xml.find('>', after);
    if (close == std::string_view::npos) return false;
    if (xml[close - 1] == '/') {
      span.contentBegin = span.contentEnd = close + 1;
      span.end = close + 1;
      return true;
    }
    span.contentBegin = close + 1;
    const std::string endTag = "</" + span.qualifiedName;
    const size_t endAt = xml.rfind(endTag);
    if (endAt == std::string_view::npos || endAt < span.contentBegin) return false;
    const size_t endClose = xml.find('>', endAt);
    if (endClose == std::string_view::npos) return false;
    span.contentEnd = endAt;
    span.end = endClose + 1;
    return true;
  }
  return false;
}

bool ParseInChunks(std::string_view content, std::string_view itemName, const std::string& partName,
                   size_t chunkBytes, const std::function<bool(pugi::xml_node wrapper)>& visit, std::string& error) {
  std::string buffer;
  size_t begin = 0;
  while (begin < content.size()) {
    size_t end = content.size();
    if (content.size() - begin > chunkBytes) {
      const size_t next = FindStartTag(content, itemName, begin + chunkBytes);
      if (next != std::string_view::npos) end = next;
    }
    buffer.assign("<w>");
    buffer.append(content.substr(begin, end - begin));
    buffer.append("</w>");
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(buffer.data(), buffer.size(),
                                pugi::parse_minimal | pugi::parse_escapes | pugi::parse_ws_pcdata_single);
    if (!result) {
      error = "malformed XML in " + partName + " near byte " + std::to_string(begin) + ": " + result.description();
      return false;
    }
    if (!visit(doc.first_child())) return false;
    begin = end;
  }
  return true;
}

std::string NodeXml(const pugi::xml_node& node) {
  struct Writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } writer;
  node.print(writer, "", pugi::format_raw);
  return std::move(writer.text);
}

void AppendEscaped(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* rep = nullptr;
    switch (c) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      case '\r': rep = "&#13;"; break;
      default: continue;
    }
    out.append(text.substr(start, i - start));
    out += rep;
    start = i + 1;
  }
  out.append(text.substr(start));
}

std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && LocalName(c) == localName) return c;
  }
  return {};
}

std::string PrefixOf(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node EnsureChild(pugi::xml_node parent, std::string_view localName,
                           std::span<const std::string_view> order) {
  if (pugi::xml_node existing = Child(parent, localName)) return existing;
  const std::string name = PrefixOf(parent) + std::string(localName);
  // Position of the new element in the schema's order.
  size_t rank = 0;
  for (std::string_view n : order) {
    if (n == localName) break;
    ++rank;
  }
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    size_t r = 0;
    for (std::string_view n : order) {
      if (n == LocalName(c)) break;
      ++r;
    }
    if (r > rank) return parent.insert_child_before(name.c_str(), c);
  }
  return parent.append_child(name.c_str());
}

std::string PartFolder(std::string_view partName) {
  const size_t slash = partName.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(partName.substr(0, slash + 1));
}

std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
  std::string path;
  if (!target.empty() && target.front() == '/') {
    path = std::string(target.substr(1));
  } else {
    path = PartFolder(sourcePart) + std::string(target);
  }
  // Normalise "." and ".." segments.
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) out += (i ? "/" : "") + segments[i];
  return out;
}

std::string RelativeTarget(std::string_view sourcePart, std::string_view part) {
  const std::string folder = PartFolder(sourcePart);
  if (part.substr(0, folder.size()) == folder) return std::string(part.substr(folder.size()));
  // One level up covers the package's own layout (xl/worksheets -> xl/...).
  const std::string parent = PartFolder(folder.substr(0, folder.empty() ? 0 : folder.size() - 1));
  if (!folder.empty() && part.substr(0, parent.size()) == parent) return "../" + std::string(part.substr(parent.size()));
  return "/" + std::string(part);
}

}  // namespace tagwell::xlsx
