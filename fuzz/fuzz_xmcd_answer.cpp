// libFuzzer target for the CDDB answer reader: any bytes, read as UTF-8 and as
// one character per byte, must split, parse and re-decode without a crash, give
// consistent track lists, and make only read addresses free of URL syntax.
//
// Built by the TAGWELL_FUZZ configuration (clang): scripts/fuzz.sh SECONDS; its
// seeds are the CDDB answers of fuzz/seeds/fuzz_xmcd_answer/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "freedb/cddb_query.h"
#include "freedb/xmcd_parser.h"
#include "support/code_page_choices.h"
#include "support/text.h"

namespace {

// The code pages the dialog offers: Unicode, two 8-bit pages, UTF-8 and one
// that does not keep ASCII.
const tagwell::CodePageChoices& Choices() {
  static const tagwell::CodePageChoices choices = [] {
    tagwell::CodePageChoices c;
    c.numbers = {1200, 1251, 932, 65001, 37};
    c.names = {u"Unicode", u"1251", u"932", u"65001", u"37"};
    c.maxCharSizes = {2, 1, 2, 4, 1};
    c.count = 4;
    return c;
  }();
  return choices;
}

void Check(const std::u16string& text) {
  using namespace tagwell;
  const AnswerSplit split = SplitAnswer(text);
  if (split.lastIndex != static_cast<int32_t>(split.lines.size()) - 1) std::abort();
  const AlbumInfo album = ParseAlbum(text);
  const auto n = static_cast<size_t>(album.trackCount);
  if (album.trackTitles.size() != n || album.trackArtists.size() != n) std::abort();
  if (album.trackCount > 0 && album.trackExtendedData.size() != n) std::abort();
  if (album.year < 0 || album.year > 9999) std::abort();
  for (const std::u16string& line : split.lines) {
    const std::u16string address = ReadAddress(line);
    // After the fixed prefix, only escaped words, "+", "&" and "=" of our own.
    for (char16_t c : address) {
      if (c < 0x21 || c > 0x7e || c == u'#' || c == u'"') std::abort();
    }
    for (int32_t entry = 0; entry <= Choices().count + 1; ++entry) {
      std::u16string copy = line;
      RedecodeText(Choices(), copy, entry, (entry & 1) != 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = tagwell::SetCddbServer("http://127.0.0.1:8880");
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(tagwell::FromUtf8(bytes));
  std::u16string latin;
  for (unsigned char b : bytes) latin += static_cast<char16_t>(b);
  Check(latin);
  return 0;
}
