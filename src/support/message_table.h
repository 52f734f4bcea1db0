// The message table: texts 0..37 addressed by status code, unpacked from the
// packed message block at start-up. Entry 5 holds the last system error text
// at run time.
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
  // Replaces the text of an existing entry (entry 5 at run time); codes outside
  // the table are ignored.
  void SetText(StatusCode code, std::u16string text);

 private:
  std::vector<std::u16string> texts_;
  bool loaded_ = false;
};

}  // namespace tagwell
