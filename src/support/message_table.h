// The message table: texts 0..37 addressed by status code, unpacked from the
// packed message block at start-up and read-only after it (a failure's own
// detail travels with its status, not through the table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/status.h"

namespace tagwell {

class MessageTable {
 public:
  // Unpacks the message block and splits it at its zero bytes. Returns
  // status::kOk, or status::kSystemError when the block cannot be unpacked
  // (the configuration-error handler has been called then).
  StatusCode Load();
  // Drops the texts (the table is empty afterwards).
  void Release();
  bool Loaded() const;
  size_t Count() const;
  // The text of a status.
  const std::u16string& Text(StatusCode code) const;
  // The text at an index; "" for indexes outside the table.
  const std::u16string& Text(int32_t index) const;

 private:
  std::vector<std::u16string> texts_;
  bool loaded_ = false;
};

}  // namespace tagwell
