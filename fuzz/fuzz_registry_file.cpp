// libFuzzer target for the .reg file parser of the settings store: any bytes must
// parse without a crash, and what was understood must be written in a form
// that reads back to the same text.
//
// Built by the TAGWELL_FUZZ configuration (clang): scripts/fuzz.sh SECONDS; its
// seed is a settings file written by tagwell (fuzz/make_corpus.sh).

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
