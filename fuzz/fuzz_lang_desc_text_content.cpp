// libFuzzer target for the comment (LangDescText) content reader: arbitrary frame content (after a
// code page byte) must decode without a crash into three values.
//
// Built by the TAGWELL_FUZZ configuration (clang); scripts/fuzz.sh runs it.

#include "content_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto content = tagwell::fuzz::PrepareContent(data, size);
  tagwell::fuzz::ExpectCount(tagwell::ReadLangDescTextContent(content.bytes, content.codePage), 3);
  return 0;
}
