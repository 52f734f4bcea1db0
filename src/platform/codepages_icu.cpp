// Code page conversion on ICU converters: one converter per Windows code page,
// opened on first use and kept, with its information, for the life of the process.
// ICU itself is loaded with the first converter.
#include "platform/codepages_icu.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/codepage_table.h"
#include "support/icu.h"

namespace tagwell {
namespace {

// ICU takes buffer lengths as int32_t: longer ranges go through in pieces.
constexpr size_t kChunk = size_t{1} << 24;

struct ConverterCloser {
  void operator()(UConverter* converter) const { Icu().close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

struct Page {
  ConverterPtr converter;           // null: the page is not installed
  CodePageInfo info;
  bool hasDefaultChar = false;      // UTF-8 and UTF-7 have none
  bool substituted = false;         // set by OnUnmappable during a conversion
  bool asciiAsIs = false;           // bytes below 0x80 alone read as those characters
};

// Bytes that do not form a character of the page become U+FFFD, whatever
// substitution character the ICU table declares (some declare U+001A).
void OnInvalidBytes(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                    UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  Icu().cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// A character without mapping becomes the converter's substitution bytes (the
// page's default character); the page records that this happened.
void OnUnmappable(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                  int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                  UErrorCode* err) {
  if (reason <= UCNV_IRREGULAR) {
    static_cast<Page*>(const_cast<void*>(context))->substituted = true;
  }
  Icu().fromUCallbackSubstitute(nullptr, args, units, length, codePoint, reason, err);
}

// The default character of a page is its own encoding of '?' (0x6F in EBCDIC),
// not ICU's substitution bytes (0x1A, 0x7F, 0xFCFC ...). The ISO-2022, HZ and
// ISCII encodings start with a header or shift; their '?' is the ASCII one.
bool SetDefaultChar(UConverter* converter) {
  UErrorCode err = U_ZERO_ERROR;
  const UConverterType type = Icu().getType(converter);
  if (type == UCNV_ISO_2022 || type == UCNV_HZ || type == UCNV_ISCII) {
    Icu().setSubstChars(converter, "?", 1, &err);
    return U_SUCCESS(err);
  }
  char bytes[8];
  const UChar question = u'?';
  const int32_t length = Icu().fromUChars(converter, bytes, sizeof bytes, &question, 1, &err);
  if (U_FAILURE(err) || length < 1 || length > 4) return false;
  Icu().setSubstChars(converter, bytes, static_cast<int8_t>(length), &err);
  return U_SUCCESS(err);
}

// Whether a page without shift states reads each byte below 0x80 as that
// character: then text of such bytes only reads as it is, without the
// converter (most tag text). Stateful encodings (ISO-2022, HZ, UTF-7, EBCDIC
// with shifts) give bytes another meaning after a shift and never qualify.
bool ReadsAsciiAsIs(UConverter* converter) {
  switch (Icu().getType(converter)) {
    case UCNV_SBCS:
    case UCNV_DBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
    case UCNV_UTF8: break;
    default: return false;
  }
  for (int byte = 0; byte < 0x80; ++byte) {
    Icu().resetToUnicode(converter);
    const char in = static_cast<char>(byte);
    const char* source = &in;
    UChar out[4];
    UChar* target = out;
    UErrorCode err = U_ZERO_ERROR;
    Icu().toUnicode(converter, &target, out + 4, &source, &in + 1, nullptr, true, &err);
    if (U_FAILURE(err) || target != out + 1 || out[0] != byte) return false;
  }
  return true;
}

std::unique_ptr<Page> OpenPage(uint32_t number) {
  auto page = std::make_unique<Page>();
  const CodePageRow* row = FindCodePageRow(number);
  if (row == nullptr || row->icuName == nullptr) return page;

  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr converter(Icu().open(row->icuName, &err));
  if (U_FAILURE(err) || converter == nullptr) return page;

  const bool unicode = number == kCodePageUtf8 || number == kCodePageUtf7;
  if (!unicode && !SetDefaultChar(converter.get())) return page;
  Icu().setToUCallBack(converter.get(), OnInvalidBytes, nullptr, nullptr, nullptr, &err);
  Icu().setFromUCallBack(converter.get(), OnUnmappable, page.get(), nullptr, nullptr, &err);
  if (U_FAILURE(err)) return page;

  // Windows counts the longest UTF-8 and UTF-7 sequences differently from ICU
  // (4-byte UTF-8 for a supplementary character, 5 bytes of UTF-7).
  int maxSize = Icu().getMaxCharSize(converter.get());
  if (number == kCodePageUtf8) maxSize = 4;
  if (number == kCodePageUtf7) maxSize = 5;

  const std::string name = std::to_string(number) + "  (" + row->description + ")";
  page->info.number = number;
  page->info.maxCharSize = static_cast<uint8_t>(std::clamp(maxSize, 1, 255));
  page->info.name.assign(name.begin(), name.end());
  page->hasDefaultChar = !unicode;
  page->asciiAsIs = ReadsAsciiAsIs(converter.get());
  page->converter = std::move(converter);
  return page;
}

class IcuCodePages final : public CodePages {
 public:
  explicit IcuCodePages(SystemCodePageSet system) : system_(system) {}

  std::u16string ToText(std::span<const uint8_t> bytes, uint32_t codePage) override {
    Page& page = Lookup(codePage);
    if (page.converter == nullptr || bytes.empty()) return {};
    if (page.asciiAsIs && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; })) {
      return std::u16string(bytes.begin(), bytes.end());
    }
    UConverter* converter = page.converter.get();
    Icu().resetToUnicode(converter);

    std::u16string out(std::min(bytes.size(), kChunk) + 16, u'\0');
    size_t used = 0;
    const char* source = reinterpret_cast<const char*>(bytes.data());
    const char* const end = source + bytes.size();
    bool flush = false;
    while (!flush) {
      const char* limit = static_cast<size_t>(end - source) > kChunk ? source + kChunk : end;
      flush = limit == end;
      for (;;) {
        UChar* target = out.data() + used;
        UChar* const targetLimit = out.data() + std::min(out.size(), used + kChunk);
        UErrorCode err = U_ZERO_ERROR;
        Icu().toUnicode(converter, &target, targetLimit, &source, limit, nullptr, flush, &err);
        used = static_cast<size_t>(target - out.data());
        if (err == U_BUFFER_OVERFLOW_ERROR) {
          out.resize(out.size() + std::max<size_t>(out.size(), 64));
          continue;
        }
        if (U_FAILURE(err)) {  // not expected: OnInvalidBytes absorbs bad input
          out.resize(used);
          return out;
        }
        break;
      }
    }
    out.resize(used);
    return out;
  }

  EncodedText ToBytes(std::u16string_view text, uint32_t codePage, size_t capacity) override {
    Page& page = Lookup(codePage);
    if (page.converter == nullptr || text.empty() || capacity == 0) return {};
    EncodedText whole = Encode(page, text);
    if (whole.bytes.size() <= capacity) return whole;

    // Too long: the longest prefix of whole characters whose conversion fits.
    // Each prefix is converted on its own, so a stateful encoding (ISO-2022,
    // UTF-7, EBCDIC with shifts) ends with its closing sequence inside the limit.
    std::vector<size_t> cuts;  // code point boundaries, 0 .. text.size()
    cuts.reserve(text.size() + 1);
    for (size_t i = 0; i <= text.size(); ++i) {
      const bool insidePair =
          i > 0 && i < text.size() && U16_IS_LEAD(text[i - 1]) && U16_IS_TRAIL(text[i]);
      if (!insidePair) cuts.push_back(i);
    }
    EncodedText best;  // the empty prefix always fits
    size_t fits = 0;
    size_t tooLong = cuts.size() - 1;
    while (tooLong - fits > 1) {
      const size_t middle = fits + (tooLong - fits) / 2;
      EncodedText attempt = Encode(page, text.substr(0, cuts[middle]));
      if (attempt.bytes.size() <= capacity) {
        fits = middle;
        best = std::move(attempt);
      } else {
        tooLong = middle;
      }
    }
    return best;
  }

  std::optional<CodePageInfo> Info(uint32_t codePage) override {
    const Page& page = Lookup(codePage);
    if (page.converter == nullptr) return std::nullopt;
    return page.info;
  }

  bool IsValid(uint32_t codePage) override { return Lookup(codePage).converter != nullptr; }

 private:
  uint32_t Resolve(uint32_t codePage) const {
    switch (codePage) {
      case kCodePageAnsi: return system_.ansi;
      case kCodePageOem: return system_.oem;
      case kCodePageMac: return system_.mac;
      default: return codePage;
    }
  }

  Page& Lookup(uint32_t codePage) {
    const uint32_t number = Resolve(codePage);
    auto [it, inserted] = pages_.try_emplace(number);
    if (inserted) it->second = OpenPage(number);
    return *it->second;
  }

  static EncodedText Encode(Page& page, std::u16string_view text) {
    UConverter* converter = page.converter.get();
    Icu().resetFromUnicode(converter);
    page.substituted = false;

    std::string out(std::min(text.size(), kChunk) * Icu().getMaxCharSize(converter) + 16, '\0');
    size_t used = 0;
    const UChar* source = text.data();
    const UChar* const end = source + text.size();
    bool flush = false;
    while (!flush) {
      const UChar* limit = static_cast<size_t>(end - source) > kChunk ? source + kChunk : end;
      flush = limit == end;
      for (;;) {
        char* target = out.data() + used;
        char* const targetLimit = out.data() + std::min(out.size(), used + kChunk);
        UErrorCode err = U_ZERO_ERROR;
        Icu().fromUnicode(converter, &target, targetLimit, &source, limit, nullptr, flush, &err);
        used = static_cast<size_t>(target - out.data());
        if (err == U_BUFFER_OVERFLOW_ERROR) {
          out.resize(out.size() + std::max<size_t>(out.size(), 64));
          continue;
        }
        if (U_FAILURE(err)) {  // not expected: OnUnmappable absorbs every failure
          flush = true;
        }
        break;
      }
    }
    out.resize(used);
    return EncodedText{std::move(out), page.hasDefaultChar && page.substituted};
  }

  SystemCodePageSet system_;
  std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
};

}  // namespace

std::unique_ptr<CodePages> MakeIcuCodePages(SystemCodePageSet system) {
  return std::make_unique<IcuCodePages>(system);
}

namespace {

// The process's code pages resolve 0/1/2 from the locale of the process, read
// when the library is loaded; they are installed then for every layer to use.
const bool g_installed = [] {
  static IcuCodePages pages(SystemCodePagesFromEnvironment());
  SetDefaultCodePages(pages);
  return true;
}();

}  // namespace

}  // namespace tagwell
