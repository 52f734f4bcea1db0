// The shared string table (xl/sharedStrings.xml): one workbook-wide pool of
// cell texts. Items keep their indexes, so sheets we do not rewrite stay valid;
// items with rich-text runs keep their original markup.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tagwell::xlsx {

class PartWriter;

// Allocates large arrays on 2 MiB boundaries and asks the kernel for huge
// pages there: the string index is probed at random, and with small pages
// nearly every probe of a large table also misses the TLB.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  T* allocate(size_t n);
  void deallocate(T* p, size_t) { std::free(p); }
  friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) { return true; }
};
void* AllocateHugePages(size_t bytes);
template <typename T>
T* HugePageAllocator<T>::allocate(size_t n) {
  return static_cast<T*>(AllocateHugePages(n * sizeof(T)));
}

class SharedStrings {
 public:
  SharedStrings();

  bool Parse(const std::string& xml, const std::string& partName, std::string& error);
  // The index of a text, adding it when new. Text is UTF-8.
  uint32_t Intern(std::string_view text);
  // Starts loading the index entry that interning `text` will look at, so
  // that a caller with several texts in hand overlaps the memory waits.
  void Prefetch(std::string_view text) const;
  size_t Size() const { return items_.size(); }
  std::string_view Text(uint32_t index) const {
    return index < items_.size() ? View(items_[index]) : std::string_view();
  }
  bool Dirty() const { return items_.size() != savedCount_; }
  // A writer of the table's XML as it stands now (items added later are
  // written by the next one); the table counts as saved from here on.
  std::unique_ptr<PartWriter> MakeWriter();
  // The table's XML, whole.
  std::string Serialize();
  // The item's original markup when it has rich-text runs, else nullptr.
  const std::string* RichMarkup(uint32_t index) const;

 private:
  // Each item is one packed word: the block (20 bits), the offset in it (20
  // bits) and the length (24 bits; longer texts record theirs in longLengths_).
  uint64_t Store(std::string_view text);
  std::string_view View(uint64_t item) const;
  void Insert(uint32_t index, uint32_t hash);
  void Grow();
  // Adds the items not yet in the index (it is built on the first Intern,
  // so that reading a workbook does not pay for it).
  void IndexAll();

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockUsed_ = 0;
  size_t blockSize_ = 0;
  std::vector<uint64_t> items_;
  std::unordered_map<uint32_t, size_t> longLengths_;  // by block, for texts of 16 MiB or more
  // Open addressing over items_: each slot holds the item's hash in its high
  // half and its index in the low half (all ones for a free slot).
  std::vector<uint64_t, HugePageAllocator<uint64_t>> table_;
  size_t indexed_ = 0;           // items_[0, indexed_) are in table_
  std::unordered_map<uint32_t, std::string> rich_;  // original <si> markup of items with runs
  size_t savedCount_ = 0;
};

// Cell text to OOXML character data: control characters that XML cannot
// carry become _xHHHH_ escapes (ECMA-376 Part 1 §22.9.2.19), and a literal
// "_xHHHH_" is protected by escaping its underscore.
void AppendCellText(std::string& out, std::string_view text);
// The length of what AppendCellText appends.
size_t CellTextSize(std::string_view text);
// The reverse: resolves _xHHHH_ escapes.
std::string DecodeCellText(std::string_view text);

}  // namespace tagwell::xlsx
