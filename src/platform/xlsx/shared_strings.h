// The shared string table (xl/sharedStrings.xml): one workbook-wide pool of
// cell texts. Items keep their indexes, so sheets we do not rewrite stay valid;
// items with rich-text runs keep their original markup.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tagwell::xlsx {

class SharedStrings {
 public:
  SharedStrings();

  bool Parse(const std::string& xml, const std::string& partName, std::string& error);
  // The index of a text, adding it when new. Text is UTF-8.
  uint32_t Intern(std::string_view text);
  size_t Size() const { return items_.size(); }
  std::string_view Text(uint32_t index) const {
    return index < items_.size() ? items_[index] : std::string_view();
  }
  bool Dirty() const { return items_.size() != savedCount_; }
  std::string Serialize();

 private:
  std::string_view Store(std::string_view text);
  void Insert(uint32_t index, uint32_t hash);
  void Grow();
  // Adds the items not yet in the index (it is built on the first Intern,
  // so that reading a workbook does not pay for it).
  void IndexAll();

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockUsed_ = 0;
  size_t blockSize_ = 0;
  std::vector<std::string_view> items_;
  // Open addressing over items_: each slot holds the item's hash in its high
  // half and its index in the low half (all ones for a free slot).
  std::vector<uint64_t> table_;
  size_t indexed_ = 0;           // items_[0, indexed_) are in table_
  std::unordered_map<uint32_t, std::string> rich_;  // original <si> markup of items with runs
  size_t savedCount_ = 0;
};

// Cell text to OOXML character data: control characters that XML cannot
// carry become _xHHHH_ escapes (ECMA-376 Part 1 §22.9.2.19), and a literal
// "_xHHHH_" is protected by escaping its underscore.
void AppendCellText(std::string& out, std::string_view text);
// The reverse: resolves _xHHHH_ escapes.
std::string DecodeCellText(std::string_view text);

}  // namespace tagwell::xlsx
