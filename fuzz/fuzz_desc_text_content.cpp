// libFuzzer target for the user text (DescText) content reader: arbitrary frame content (after a
// code page byte) must decode without a crash into two values.
//
// Built by the TAGWELL_FUZZ configuration (clang); scripts/fuzz.sh runs it.

#include "content_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto content = tagwell::fuzz::PrepareContent(data, size);
  tagwell::fuzz::ExpectCount(tagwell::ReadDescTextContent(content.bytes, content.codePage), 2);
  return 0;
}
