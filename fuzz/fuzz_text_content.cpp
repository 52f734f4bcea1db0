// libFuzzer target for the Text content reader and for DecodeBytes in every
// encoding code: arbitrary bytes (after a code page byte) must decode without a
// crash; a Text frame gives at least one value.
//
// Built by the TAGWELL_FUZZ configuration (clang); scripts/fuzz.sh runs it.

#include "content_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto content = tagwell::fuzz::PrepareContent(data, size);
  tagwell::fuzz::ExpectCount(tagwell::ReadTextContent(content.bytes, content.codePage), 0);
  for (int32_t code = 0; code <= 7; ++code) {
    const std::u16string text = tagwell::DecodeBytes(code, content.bytes, content.codePage);
    // UTF-16 data gives one unit per whole byte pair, never more.
    const bool utf16 = code >= tagwell::kEncodingUtf16BomBE && code <= tagwell::kEncodingUtf16BE;
    if (utf16 && text.size() > content.bytes.size() / 2) std::abort();
  }
  return 0;
}
