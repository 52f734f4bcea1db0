// The message table: unpacks the message block and splits it into the texts
// addressed by status code.

#include "support/message_table.h"

#include <cstdint>

#include "support/packed_resource.h"

namespace tagwell {

StatusCode MessageTable::Load() {
  Release();
  std::vector<uint8_t> block;
  const StatusCode result = LoadPackedResource(ResourceId::Messages, block);
  if (result != status::kOk) return result;
  // The block is 8-bit text holding only ASCII, where the ANSI conversion is
  // the identity, so each byte widens to one UTF-16 unit. Every zero byte ends
  // an entry; the piece after the last one is the final (empty) entry.
  std::u16string current;
  for (uint8_t byte : block) {
    if (byte == 0) {
      texts_.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char16_t>(byte));
    }
  }
  texts_.push_back(std::move(current));
  loaded_ = true;
  return status::kOk;
}

void MessageTable::Release() {
  texts_.clear();
  loaded_ = false;
}

bool MessageTable::Loaded() const { return loaded_; }

size_t MessageTable::Count() const { return texts_.size(); }

const std::u16string& MessageTable::Text(StatusCode code) const { return Text(StatusNumber(code)); }

const std::u16string& MessageTable::Text(int32_t index) const {
  static const std::u16string kEmpty;
  if (index < 0 || static_cast<size_t>(index) >= texts_.size()) return kEmpty;
  return texts_[static_cast<size_t>(index)];
}

}  // namespace tagwell
