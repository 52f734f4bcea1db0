// The usable 8-bit code pages the add-in offers, in the order of the options
// dialog's and the Web Info dialog's encoding lists; entry 0 is "Unicode".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tagwell {

struct CodePageChoices {
  int32_t count = -1;  // highest index in use; -1 before the list is built
  std::vector<std::u16string> names;
  std::vector<uint8_t> maxCharSizes;
  std::vector<uint32_t> numbers;
};

}  // namespace tagwell
