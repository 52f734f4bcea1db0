// libFuzzer target for the .reg file parser of the settings store: any bytes must
// parse without a crash, and what was understood must be written in a form
// that reads back to the same text.
//
// Build and run by hand (from the repository root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/fuzz_registry_file.cpp src/platform/registry_file.cpp src/support/text.cpp \
//     -o /tmp/fuzz_registry_file
//   /tmp/fuzz_registry_file -max_total_time=60 -max_len=4096

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = tagwell::FormatRegFile(tagwell::ParseRegFile(bytes));
  if (tagwell::FormatRegFile(tagwell::ParseRegFile(text)) != text) std::abort();
  return 0;
}
