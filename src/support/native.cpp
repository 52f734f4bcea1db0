// The plain-ASCII test: each 32-bit word covers two UTF-16 units and is tested
// against 0xFF80FF80, the bits at and above 0x80 of both units.

#include "support/native.h"

#include <cstring>

namespace tagwell {

int32_t IsPlainAscii(const char16_t* text, size_t units) {
  if (text == nullptr || units == 0) return 1;
  const size_t pairs = units / 2;
  for (size_t i = 0; i < pairs; ++i) {
    uint32_t word;
    std::memcpy(&word, text + 2 * i, sizeof word);  // unaligned-safe load of two units
    if (word & 0xFF80FF80u) return 0;
  }
  // An odd last unit is tested alone: the word it would share with the
  // terminator may not be readable for a view that is not NUL-terminated.
  if (units & 1) {
    if (text[units - 1] & 0xFF80u) return 0;
  }
  return 1;
}

}  // namespace tagwell
