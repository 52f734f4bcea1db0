// The shared string table: a compact interned pool (texts in large blocks, an
// open-addressing index), parsing of <sst>, and its serialisation.
#include "platform/xlsx/shared_strings.h"

#include <cstring>

#include <pugixml.hpp>

#include "platform/xlsx/package.h"

namespace tagwell::xlsx {
namespace {

constexpr uint64_t kEmpty = UINT64_MAX;
constexpr size_t kBlockBytes = size_t{1} << 20;

// FNV-1a over the bytes, then a 64-bit finaliser (MurmurHash3's) so that
// texts differing only in their last characters spread over the table.
uint32_t Hash(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsEscapeAt(std::string_view text, size_t i) {
  return i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
         IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_';
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text of an <si> or <is>: its <t>, or the <t> of each run; phonetic runs are not text.
std::string ItemText(const pugi::xml_node& item) {
  std::string text;
  for (pugi::xml_node c : item.children()) {
    if (LocalName(c) == "t") {
      text += c.child_value();
    } else if (LocalName(c) == "r") {
      text += Child(c, "t").child_value();
    }
  }
  return DecodeCellText(text);
}

}  // namespace

SharedStrings::SharedStrings() { table_.assign(1024, kEmpty); }

std::string_view SharedStrings::Store(std::string_view text) {
  if (text.empty()) return {};
  if (blocks_.empty() || blockUsed_ + text.size() > blockSize_) {
    blockSize_ = std::max(kBlockBytes, text.size());
    blocks_.push_back(std::make_unique<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  char* at = blocks_.back().get() + blockUsed_;
  std::memcpy(at, text.data(), text.size());
  blockUsed_ += text.size();
  return {at, text.size()};
}

void SharedStrings::Grow() {
  std::vector<uint64_t> old(table_.size() * 2, kEmpty);
  table_.swap(old);
  for (uint64_t entry : old) {
    if (entry != kEmpty) Insert(static_cast<uint32_t>(entry), static_cast<uint32_t>(entry >> 32));
  }
}

void SharedStrings::Insert(uint32_t index, uint32_t hash) {
  const size_t mask = table_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (table_[slot] == kEmpty) {
      table_[slot] = (uint64_t{hash} << 32) | index;
      return;
    }
  }
}

void SharedStrings::IndexAll() {
  while (table_.size() < items_.size() * 2) table_.resize(table_.size() * 2);
  std::fill(table_.begin(), table_.end(), kEmpty);
  for (uint32_t i = 0; i < items_.size(); ++i) {
    if (rich_.count(i) == 0) Insert(i, Hash(items_[i]));
  }
  indexed_ = items_.size();
}

uint32_t SharedStrings::Intern(std::string_view text) {
  if (indexed_ != items_.size()) IndexAll();
  const uint32_t hash = Hash(text);
  const size_t mask = table_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint64_t entry = table_[slot];
    if (entry == kEmpty) break;
    const auto index = static_cast<uint32_t>(entry);
    if (static_cast<uint32_t>(entry >> 32) == hash && items_[index] == text) return index;
  }
  const auto index = static_cast<uint32_t>(items_.size());
  items_.push_back(Store(text));
  if (items_.size() * 2 > table_.size()) Grow();
  Insert(index, hash);
  indexed_ = items_.size();
  return index;
}

bool SharedStrings::Parse(const std::string& xml, const std::string& partName, std::string& error) {
  ElementSpan span;
  if (!FindElementSpan(xml, "sst", span)) {
    // Not a table at all: checked as a whole for the reason.
    pugi::xml_document doc;
    if (!ParseXml(doc, xml, partName, error)) return false;
    error = partName + " is not a shared string table";
    return false;
  }
  const size_t colon = span.qualifiedName.find(':');
  const std::string itemName = (colon == std::string::npos ? "" : span.qualifiedName.substr(0, colon + 1)) + "si";
  const std::string_view content = std::string_view(xml).substr(span.contentBegin, span.contentEnd - span.contentBegin);
  const bool parsed = ParseInChunks(
      content, itemName, partName, size_t{8} << 20,
      [&](pugi::xml_node items) {
        for (pugi::xml_node si = items.first_child(); si; si = si.next_sibling()) {
          if (si.type() != pugi::node_element || LocalName(si) != "si") continue;
          const auto index = static_cast<uint32_t>(items_.size());
          items_.push_back(Store(ItemText(si)));
          if (Child(si, "r") || Child(si, "rPh")) rich_[index] = NodeXml(si);
        }
        return true;
      },
      error);
  if (!parsed) return false;
  savedCount_ = items_.size();
  return true;
}

std::string SharedStrings::Serialize() {
  std::string out(kXmlDeclaration);
  out.reserve(out.size() + items_.size() * 24 + (blocks_.size() * kBlockBytes));
  out += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
  out += std::to_string(items_.size());
  out += "\" uniqueCount=\"";
  out += std::to_string(items_.size());
  out += "\">";
  for (uint32_t i = 0; i < items_.size(); ++i) {
    if (const auto it = rich_.find(i); it != rich_.end()) {
      out += it->second;
      continue;
    }
    const std::string_view text = items_[i];
    const bool preserve = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\t' ||
                                            text.back() == '\t' || text.find('\n') != std::string_view::npos);
    out += preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>";
    AppendCellText(out, text);
    out += "</t></si>";
  }
  out += "</sst>";
  savedCount_ = items_.size();
  return out;
}

// The code point of a 3-byte sequence at `i` that XML 1.0 cannot hold: a
// surrogate (kept by the cell store as a sequence of its own), U+FFFE or U+FFFF.
uint32_t UnwritableAt(std::string_view text, size_t i) {
  if (i + 3 > text.size()) return 0;
  const auto b0 = static_cast<unsigned char>(text[i]);
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  const auto b2 = static_cast<unsigned char>(text[i + 2]);
  const bool surrogate = b0 == 0xED && b1 >= 0xA0 && b1 <= 0xBF;
  const bool nonCharacter = b0 == 0xEF && b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF);
  if (!surrogate && !nonCharacter) return 0;
  return (uint32_t{b0} & 0x0F) << 12 | (uint32_t{b1} & 0x3F) << 6 | (uint32_t{b2} & 0x3F);
}

void AppendCellText(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xED || c == 0xEF) {
      if (const uint32_t cp = UnwritableAt(text, i)) {
        AppendEscaped(out, text.substr(start, i - start));
        char buf[16];
        std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(cp & 0xFFFF));
        out += buf;
        i += 2;
        start = i + 1;
      }
      continue;
    }
    const bool control = c < 0x20 && c != '\t' && c != '\n';
    if (!control && c != '&' && c != '<' && c != '>' && c != '\r' && !(c == '_' && IsEscapeAt(text, i))) continue;
    if (c == '\r' || control) {
      AppendEscaped(out, text.substr(start, i - start));
      char buf[8];
      std::snprintf(buf, sizeof buf, "_x%04X_", c);
      out += buf;
    } else if (c == '_') {
      AppendEscaped(out, text.substr(start, i - start));
      out += "_x005F_";
    } else {
      continue;  // '&', '<' and '>' are escaped with the span below
    }
    start = i + 1;
  }
  AppendEscaped(out, text.substr(start));
}

std::string DecodeCellText(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsEscapeAt(text, i)) {
      AppendUtf8(out, static_cast<uint32_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16)));
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tagwell::xlsx
