// libFuzzer target for the URL (Url, MultiUrl) content reader: arbitrary frame content (after a
// code page byte) must decode without a crash into one value.
//
// Built by the TAGWELL_FUZZ configuration (clang); scripts/fuzz.sh runs it.

#include "content_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto content = tagwell::fuzz::PrepareContent(data, size);
  tagwell::fuzz::ExpectCount(tagwell::ReadUrlContent(content.bytes, content.codePage), 1);
  return 0;
}
