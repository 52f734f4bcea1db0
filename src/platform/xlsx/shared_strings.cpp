// The shared string table: a compact interned pool (texts in large blocks, an
// open-addressing index), parsing of <sst>, and its serialisation.
#include "platform/xlsx/shared_strings.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>

#include <pugixml.hpp>

#include "platform/xlsx/package.h"

namespace tagwell::xlsx {
namespace {

// Marks a free slot in table_.
constexpr uint64_t kEmpty = UINT64_MAX;
// Offsets inside a block take 20 bits, so a standard block is 1 << 20 = 1,048,576 bytes.
constexpr int kOffsetBits = 20;
constexpr size_t kBlockBytes = size_t{1} << kOffsetBits;
constexpr int kLengthBits = 24;
// 2^24 - 1 = 16,777,215. This is both the widest length that fits and the marker meaning "look the
// length up in longLengths_".
constexpr uint64_t kLongLength = (uint64_t{1} << kLengthBits) - 1;

// The library's hash of the bytes (word at a time), folded to 32 bits.
uint32_t Hash(std::string_view s) {
  const uint64_t h = std::hash<std::string_view>{}(s);
  // XORs the high half into the low half so all 64 bits of the hash affect the 32 kept.
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// The bytes AppendCellText has to look at: control characters, markup
// characters, "_" (a possible escape) and the lead bytes of the sequences
// that XML cannot hold. Text without any is copied as it is.
constexpr std::array<bool, 256> kSpecialBytes = [] {
  // Bytes 0x00 to 0x1F, which include tab, LF and CR, all count as special.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  for (unsigned char c : {'&', '<', '>', '"', '_', '\xED', '\xEF'}) table[c] = true;
  return table;
}();

bool IsPlainText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return kSpecialBytes[static_cast<unsigned char>(c)]; });
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Matches exactly seven characters, "_x" followed by four hex digits and "_", such as "_x000D_".
// The bounds check comes first, so a short tail never reads past the end.
bool IsEscapeAt(std::string_view text, size_t i) {
  return i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
         IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_';
}

// Writes at most three bytes, which covers every value four hex digits can carry. A surrogate
// value comes out as its own three-byte sequence, the form UnwritableAt recognises.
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
  // Run texts are joined before decoding, so an escape split across runs still decodes.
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

// Requests under 2 MiB use plain malloc. Larger ones are rounded up to a whole number of 2 MiB
// pages; for example, 3 MiB becomes 4 MiB, as aligned_alloc needs. Both kinds are released by free
// in HugePageAllocator::deallocate.
void* AllocateHugePages(size_t bytes) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (bytes < kHugePage) {
    if (void* p = std::malloc(bytes)) return p;
    throw std::bad_alloc();
  }
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it the pages are small
  return p;
}

// The probe mask needs a power-of-two size, and Grow and IndexAll only double it.
SharedStrings::SharedStrings() { table_.assign(1024, kEmpty); }

// Packs block << 44 | offset << 24 | length. For example, block 2, offset 100 and length 5 give (2
// << 44) | (100 << 24) | 5. Empty text stores nothing and returns 0, which View reads as length 0.
uint64_t SharedStrings::Store(std::string_view text) {
  if (text.empty()) return 0;
  // A text larger than a block gets a block of its own.
  if (blocks_.empty() || blockUsed_ + text.size() > blockSize_ || text.size() > kBlockBytes) {
    blockSize_ = std::max(kBlockBytes, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  const uint64_t block = blocks_.size() - 1;
  const uint64_t offset = blockUsed_;
  std::memcpy(blocks_.back().get() + blockUsed_, text.data(), text.size());
  blockUsed_ += text.size();
  uint64_t length = text.size();
  // A text this long is larger than a standard block, so it always has a block of its own. One
  // longLengths_ entry per block is therefore enough.
  if (length >= kLongLength) {
    longLengths_[static_cast<uint32_t>(block)] = text.size();
    length = kLongLength;
  }
  return block << (kOffsetBits + kLengthBits) | offset << kLengthBits | length;
}

// Reverses Store's packing. Length 0 short-circuits, so item 0 and empty texts never touch
// blocks_.
std::string_view SharedStrings::View(uint64_t item) const {
  size_t length = item & kLongLength;
  if (length == 0) return {};
  const size_t block = item >> (kOffsetBits + kLengthBits);
  const size_t offset = (item >> kLengthBits) & (kBlockBytes - 1);
  // at() throws if no long length was recorded for the block.
  if (length == kLongLength) length = longLengths_.at(static_cast<uint32_t>(block));
  return {blocks_[block].get() + offset, length};
}

// The table is kept at most three quarters full.
void SharedStrings::Grow() {
  // Doubles the table and reinserts each entry from the hash stored in its high half, without
  // rehashing any text.
  std::vector<uint64_t, HugePageAllocator<uint64_t>> old(table_.size() * 2, kEmpty);
  table_.swap(old);
  for (uint64_t entry : old) {
    if (entry != kEmpty) Insert(static_cast<uint32_t>(entry), static_cast<uint32_t>(entry >> 32));
  }
}

// Linear probing with no duplicate check. It relies on a free slot existing, which the
// three-quarters load limit guarantees.
void SharedStrings::Insert(uint32_t index, uint32_t hash) {
  const size_t mask = table_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (table_[slot] == kEmpty) {
      table_[slot] = (uint64_t{hash} << 32) | index;
      return;
    }
  }
}

// Rebuilds the whole table, doubling its size until it can hold one more item at three-quarters
// load. For example, with 1,024 slots and 1,000 items, 3,072 < 4,004 gives 2,048 slots, then 6,144
// ≥ 4,004 stops. Rich items are left out, so Intern never returns a rich item for plain text.
void SharedStrings::IndexAll() {
  size_t size = table_.size();
  while (size * 3 < (items_.size() + 1) * 4) size *= 2;
  table_.assign(size, kEmpty);
  for (uint32_t i = 0; i < items_.size(); ++i) {
    // Items are inserted in index order. Among duplicate texts from the file, the lowest index
    // sits first on the probe chain and is the one Intern returns.
    if (rich_.count(i) == 0) Insert(i, Hash(View(items_[i])));
  }
  indexed_ = items_.size();
}

void SharedStrings::Prefetch(std::string_view text) const {
  // A stale index may be resized by IndexAll, so a slot address computed now could point into the
  // wrong table.
  if (indexed_ != items_.size()) return;  // the index is built on the next Intern
  __builtin_prefetch(&table_[Hash(text) & (table_.size() - 1)]);
}

uint32_t SharedStrings::Intern(std::string_view text) {
  if (indexed_ != items_.size()) IndexAll();
  const uint32_t hash = Hash(text);
  const size_t mask = table_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint64_t entry = table_[slot];
    if (entry == kEmpty) break;
    const auto index = static_cast<uint32_t>(entry);
    // The stored hash is compared before the text, so most mismatched slots cost no string
    // comparison.
    if (static_cast<uint32_t>(entry >> 32) == hash && View(items_[index]) == text) return index;
  }
  const auto index = static_cast<uint32_t>(items_.size());
  items_.push_back(Store(text));
  // Grows before inserting so Insert always finds a free slot. With 1,024 slots, the 769th item is
  // the first to trigger it (769 × 4 > 1,024 × 3).
  if (items_.size() * 4 > table_.size() * 3) Grow();
  Insert(index, hash);
  indexed_ = items_.size();
  return index;
}

// Locates the <sst> element's content and parses it in pieces of about 8 MiB split at item
// boundaries, so the whole table is never a single DOM.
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
  // Reuses the root's prefix for the item name; for example, "x:sst" gives "x:si".
  const std::string itemName = (colon == std::string::npos ? "" : span.qualifiedName.substr(0, colon + 1)) + "si";
  const std::string_view content = std::string_view(xml).substr(span.contentBegin, span.contentEnd - span.contentBegin);
  const bool parsed = ParseInChunks(
      content, itemName, partName, size_t{8} << 20,
      [&](pugi::xml_node items) {
        for (pugi::xml_node si = items.first_child(); si; si = si.next_sibling()) {
          if (si.type() != pugi::node_element || LocalName(si) != "si") continue;
          const auto index = static_cast<uint32_t>(items_.size());
          items_.push_back(Store(ItemText(si)));
          // Items with runs or phonetic runs keep their whole <si> markup, which the writer emits
          // verbatim. Their plain text is still stored for Text().
          if (Child(si, "r") || Child(si, "rPh")) rich_[index] = NodeXml(si);
        }
        return true;
      },
      error);
  if (!parsed) return false;
  // Everything read counts as saved, so Dirty() stays false until Intern adds an item.
  savedCount_ = items_.size();
  return true;
}

const std::string* SharedStrings::RichMarkup(uint32_t index) const {
  const auto it = rich_.find(index);
  return it == rich_.end() ? nullptr : &it->second;
}

namespace {

// Writes the table's first `count` items in pieces of about kPieceBytes.
class SharedStringsWriter : public PartWriter {
 public:
  // The size check runs before each item, so a piece can overrun this by up to one item.
  static constexpr size_t kPieceBytes = size_t{64} << 10;

  SharedStringsWriter(const SharedStrings& strings, size_t count) : strings_(strings), count_(count) {}

  // Rewinds so the same writer can be run again from the head.
  void Start() override { next_ = 0; }

  // Runs the same writes into a ByteCounter, so the total matches Next's output byte for byte at
  // the cost of a full pass.
  uint64_t Size() override {
    ByteCounter counter;
    WriteHead(counter);
    for (size_t i = 0; i < count_; ++i) WriteItem(counter, static_cast<uint32_t>(i));
    return counter.size + kEnd.size();
  }

  // The head goes into the first piece and the closing tag into the last. With zero items, a
  // single call writes both and returns false.
  bool Next(std::string& out) override {
    if (next_ == 0) WriteHead(out);
    for (; next_ < count_ && out.size() < kPieceBytes; ++next_) WriteItem(out, static_cast<uint32_t>(next_));
    if (next_ < count_) return true;
    out += kEnd;
    return false;
  }

 private:
  static constexpr std::string_view kEnd = "</sst>";

  template <typename Out>
  void WriteHead(Out& out) const {
    out += kXmlDeclaration;
    out += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
    // count and uniqueCount both get count_, the number of items written.
    out += std::to_string(count_);
    out += "\" uniqueCount=\"";
    out += std::to_string(count_);
    out += "\">";
  }

  template <typename Out>
  void WriteItem(Out& out, uint32_t index) const {
    if (const std::string* rich = strings_.RichMarkup(index)) {
      out += *rich;
      return;
    }
    const std::string_view text = strings_.Text(index);
    // xml:space="preserve" is needed when leading or trailing spaces or tabs, or a newline, must
    // survive.
    const bool preserve = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\t' ||
                                            text.back() == '\t' || text.find('\n') != std::string_view::npos);
    out += preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>";
    // When only counting, CellTextSize gives the escaped length without building the string for
    // plain text.
    if constexpr (std::is_same_v<Out, ByteCounter>) {
      out.size += CellTextSize(text);
    } else {
      AppendCellText(out, text);
    }
    out += "</t></si>";
  }

  const SharedStrings& strings_;
  const size_t count_;
  size_t next_ = 0;
};

}  // namespace

// The count is snapshotted now and Dirty() turns false at once, before any bytes are written.
std::unique_ptr<PartWriter> SharedStrings::MakeWriter() {
  savedCount_ = items_.size();
  return std::make_unique<SharedStringsWriter>(*this, items_.size());
}

std::string SharedStrings::Serialize() { return WriteAll(*MakeWriter()); }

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

// Plain text costs only a scan. Otherwise it builds the escaped text and measures it.
size_t CellTextSize(std::string_view text) {
  if (IsPlainText(text)) return text.size();
  std::string escaped;
  AppendCellText(escaped, text);
  return escaped.size();
}

// Walks the text keeping start at the first byte not yet written. Runs of ordinary bytes are
// flushed through AppendEscaped, which also handles &, < and >. CR becomes "_x000D_", so "a\rb"
// becomes "a_x000D_b", and an underscore that would start an escape becomes "_x005F_".
void AppendCellText(std::string& out, std::string_view text) {
  if (IsPlainText(text)) {
    out += text;
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xED || c == 0xEF) {
      if (const uint32_t cp = UnwritableAt(text, i)) {
        AppendEscaped(out, text.substr(start, i - start));
        char buf[16];
        std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(cp & 0xFFFF));
        out += buf;
        // Skips the sequence's two continuation bytes. The loop's ++i then moves past the lead
        // byte.
        i += 2;
        start = i + 1;
      }
      continue;
    }
    // Tab and LF are valid XML and pass through, while CR is escaped along with the other control
    // bytes.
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

// Without "_x" the text is returned as is. Otherwise each escape decodes to its character, so
// "_x005F_x0041_" becomes "_x0041_": after the first escape, position 7 starts with 'x' and is
// copied literally.
std::string DecodeCellText(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsEscapeAt(text, i)) {
      // Cannot throw, because IsEscapeAt has already checked the four hex digits.
      AppendUtf8(out, static_cast<uint32_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16)));
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tagwell::xlsx
