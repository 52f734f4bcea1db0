// The codec table of the frame kinds and the per-kind rules it points to: the
// content readers, the keep rules and the cell splitters. Every reader stays
// inside the span it is given, however short or odd.

#include "tags/frame_codecs.h"

#include <algorithm>
#include <array>
#include <utility>

#include "support/text.h"
#include "tags/tag_version.h"
#include "tags/text_decoding.h"

namespace tagwell {
namespace {

std::span<const uint8_t> From(std::span<const uint8_t> bytes, size_t offset) {
  return bytes.subspan(std::min(offset, bytes.size()));
}

FrameValues Empty(size_t count) { return FrameValues(count); }

// ---- keep rules: values that say nothing are dropped ----

bool AnyNotEmpty(const FrameValues& values) {
  return std::any_of(values.begin(), values.end(), [](const std::u16string& v) { return !v.empty(); });
}

// Language, description, text: a comment needs a description or a text.
bool KeepsLangDescText(const FrameValues& values) {
  return values.size() == 3 && !(values[1].empty() && values[2].empty());
}

// Description and value (or URL): either one will do.
bool KeepsDescPair(const FrameValues& values) {
  return values.size() == 2 && !(values[0].empty() && values[1].empty());
}

bool KeepsUrl(const FrameValues& values) { return values.size() == 1 && !values[0].empty(); }

bool KeepsNothing(const FrameValues&) { return false; }

FrameValues ReadNothing(std::span<const uint8_t>, uint32_t) { return {}; }

// ---- cell splitters ----

// Cuts a text at every occurrence of a separator (no cut for an empty one).
std::vector<std::u16string> SplitAt(std::u16string_view text, std::u16string_view separator) {
  std::vector<std::u16string> parts;
  if (separator.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::u16string_view::npos) break;
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// The values of a text frame stand between single separators; a line break is part of a value.
FrameValues SplitText(std::u16string_view text, std::u16string_view sep1, std::u16string_view) {
  return SplitAt(text, sep1);
}

FrameValues SplitLangDescText(std::u16string_view text, std::u16string_view sep1, std::u16string_view sep2) {
  return SplitCell(text, sep1, sep2, true);
}

FrameValues SplitDescPairs(std::u16string_view text, std::u16string_view sep1, std::u16string_view sep2) {
  return SplitCell(text, sep1, sep2, false);
}

// One URL per tag: whatever follows a sep2 is not part of it.
FrameValues SplitUrl(std::u16string_view text, std::u16string_view, std::u16string_view sep2) {
  const size_t at = sep2.empty() ? std::u16string_view::npos : text.find(sep2);
  return {std::u16string(text.substr(0, at))};
}

FrameValues SplitUrls(std::u16string_view text, std::u16string_view, std::u16string_view sep2) {
  return SplitAt(text, sep2);
}

FrameValues SplitWhole(std::u16string_view text, std::u16string_view, std::u16string_view) {
  return {std::u16string(text)};
}

// ---- shaping of cell values into whole frames ----

void ShapeAsIs(FrameValues&, int32_t) {}

// Triples of language, description and text: a lone last text is the text of
// its group, not its language; a language that is not 3 characters long
// becomes "eng" (ID3v2.3) or "XXX" (ID3v2.4, unknown language).
void ShapeLangDescText(FrameValues& values, int32_t version) {
  const size_t n = values.size();
  if (n % 3 != 0) {
    values.resize(n + (3 - n % 3));
    if (n % 3 == 1) {
      // A lone text is the text of its group, not its language.
      std::swap(values[n - 1], values.back());
    }
  }
  for (size_t g = 0; g < values.size(); g += 3) {
    if (values[g].size() != 3) values[g] = version == kTagV2_4 ? u"XXX" : u"eng";
  }
}

// Pairs of description and value: a lone last value has an empty description.
void ShapeDescPairs(FrameValues& values, int32_t) {
  if (values.size() % 2 != 0) values.insert(values.end() - 1, std::u16string());
}

using enum BodyField;

// By FrameKind value.
constexpr std::array<FrameCodec, 7> kCodecs{{
    // Other: binary and structured frames, neither read into nor written from the list.
    {.read = ReadNothing, .keeps = KeepsNothing, .gathersRepeats = false, .split = SplitWhole,
     .cellGroup = 0, .sep1BeforeSep2 = false, .shape = nullptr, .valuesPerFrame = 0, .needsOneOf = 0,
     .body = {End}},
    // Text: encoding byte + text values, all in one frame.
    {.read = ReadTextContent, .keeps = AnyNotEmpty, .gathersRepeats = false, .split = SplitText,
     .cellGroup = 0, .sep1BeforeSep2 = false, .shape = ShapeAsIs, .valuesPerFrame = 0, .needsOneOf = 0,
     .body = {EncodingByte, TextList, End}},
    // LangDescText (COMM, USLT): encoding + language + description + text, a
    // frame per triple; one with neither description nor text says nothing.
    {.read = ReadLangDescTextContent, .keeps = KeepsLangDescText, .gathersRepeats = true,
     .split = SplitLangDescText, .cellGroup = 3, .sep1BeforeSep2 = true, .shape = ShapeLangDescText,
     .valuesPerFrame = 3, .needsOneOf = 0b110, .body = {EncodingByte, Language, Text, LastText}},
    // DescText (TXXX): encoding + description + value, a frame per pair.
    {.read = ReadDescTextContent, .keeps = KeepsDescPair, .gathersRepeats = true, .split = SplitDescPairs,
     .cellGroup = 2, .sep1BeforeSep2 = false, .shape = ShapeDescPairs, .valuesPerFrame = 2, .needsOneOf = 0,
     .body = {EncodingByte, Text, LastText, End}},
    // DescUrl (WXXX): encoding + description + 8-bit URL, a frame per pair.
    {.read = ReadDescUrlContent, .keeps = KeepsDescPair, .gathersRepeats = true, .split = SplitDescPairs,
     .cellGroup = 2, .sep1BeforeSep2 = false, .shape = ShapeDescPairs, .valuesPerFrame = 2, .needsOneOf = 0,
     .body = {EncodingByte, Text, LastLatin1, End}},
    // Url: one 8-bit URL per tag; an empty URL makes no frame.
    {.read = ReadUrlContent, .keeps = KeepsUrl, .gathersRepeats = false, .split = SplitUrl, .cellGroup = 0,
     .sep1BeforeSep2 = false, .shape = ShapeAsIs, .valuesPerFrame = 1, .needsOneOf = 0b1,
     .body = {LastLatin1, End}},
    // MultiUrl (WCOM, WOAR): one 8-bit URL per frame, several frames of the ID.
    {.read = ReadUrlContent, .keeps = KeepsUrl, .gathersRepeats = true, .split = SplitUrls, .cellGroup = 1,
     .sep1BeforeSep2 = false, .shape = ShapeAsIs, .valuesPerFrame = 1, .needsOneOf = 0b1,
     .body = {LastLatin1, End}},
}};
}  // namespace

const FrameCodec& CodecOf(FrameKind kind) {
  const auto index = static_cast<size_t>(kind);
  return kCodecs[index < kCodecs.size() ? index : 0];
}

FrameValues ReadTextContent(std::span<const uint8_t> content, uint32_t codePage) {
  const DetectedEncoding detected = DetectEncoding(content, 1);
  if (detected.code == kEncodingUnknown) return Empty(1);
  return DecodeStrings(detected.code, From(content, detected.textStart), codePage);
}

FrameValues ReadLangDescTextContent(std::span<const uint8_t> content, uint32_t codePage) {
  if (content.size() <= 5) return Empty(3);
  const DetectedEncoding detected = DetectEncoding(content, 4);
  if (detected.code == kEncodingUnknown) return Empty(3);
  // Description and text as they stand, but for their terminators: carriage
  // returns, blanks and control codes are the comment's own, so that a comment
  // written back is the comment that was read. A text in UTF-16 may carry its
  // own byte-order mark; NULs inside the text stay in it.
  FrameValues strings = DecodeStrings(detected.code, From(content, detected.textStart), codePage);
  FrameValues values(3);
  if (content[1] != 0 && content[2] != 0) values[0] = DecodeBytes(kEncoding8Bit, content.subspan(1, 3), codePage);
  if (!strings.empty()) values[1] = std::move(strings[0]);
  if (strings.size() == 2) {
    values[2] = std::move(strings[1]);
  } else {
    for (size_t i = 1; i < strings.size(); ++i) {
      if (i > 1) values[2] += u'\0';
      values[2] += strings[i];
    }
  }
  return values;
}

FrameValues ReadDescTextContent(std::span<const uint8_t> content, uint32_t codePage) {
  const DetectedEncoding detected = DetectEncoding(content, 1);
  if (detected.code == kEncodingUnknown) return Empty(2);
  // Description and value; a value in UTF-16 may carry its own byte-order mark.
  FrameValues parts = DecodeStrings(detected.code, From(content, detected.textStart), codePage);
  parts.resize(2);
  return parts;
}

FrameValues ReadDescUrlContent(std::span<const uint8_t> content, uint32_t codePage) {
  const DetectedEncoding detected = DetectEncoding(content, 1);
  if (detected.code == kEncodingUnknown) return Empty(2);
  const size_t start = std::min(detected.textStart, content.size());
  size_t end = content.size();
  size_t terminator = 1;
  if (IsUtf16Encoding(detected.code)) {
    terminator = 2;
    for (size_t i = start; i + 1 < content.size(); i += 2) {
      if (content[i] == 0 && content[i + 1] == 0) {
        end = i;
        break;
      }
    }
  } else {
    const auto zero = std::find(content.begin() + static_cast<ptrdiff_t>(start), content.end(), uint8_t{0});
    end = static_cast<size_t>(zero - content.begin());
  }
  if (end == content.size()) return Empty(2);
  FrameValues values(2);
  if (end > start) values[0] = DecodeBytes(detected.code, content.subspan(start, end - start), codePage);
  values[1] = DecodeBytes(kEncoding8Bit, content.subspan(end + terminator), codePage);
  return values;
}

FrameValues ReadUrlContent(std::span<const uint8_t> content, uint32_t codePage) {
  FrameValues values(1);
  values[0] = DecodeBytes(kEncoding8Bit, content, codePage);
  return values;
}

FrameValues ReadFrameContent(FrameKind kind, std::span<const uint8_t> content, uint32_t codePage) {
  return CodecOf(kind).read(content, codePage);
}

std::u16string JoinCellValues(FrameKind kind, std::span<const std::u16string> values, std::u16string_view sep1,
                              std::u16string_view sep2) {
  const FrameCodec& codec = CodecOf(kind);
  return JoinValues(values, sep1, sep2, codec.cellGroup, codec.sep1BeforeSep2);
}

std::u16string JoinValues(std::span<const std::u16string> values, std::u16string_view sep1,
                          std::u16string_view sep2, int32_t groupSize, bool sep1BeforeSep2) {
  std::u16string joined;
  if (values.empty()) return joined;
  joined = values[0];
  for (size_t i = 1; i < values.size(); ++i) {
    if (groupSize > 0 && i % static_cast<size_t>(groupSize) == 0) {
      if (sep1BeforeSep2) joined += sep1;
      joined += sep2;
    } else {
      joined += sep1;
    }
    joined += values[i];
  }
  return joined;
}

std::vector<std::u16string> SplitCell(std::u16string_view text, std::u16string_view sep1, std::u16string_view sep2,
                                      bool sep1BeforeSep2) {
  if (sep1.empty()) return SplitAt(text, sep2);
  std::u16string joined(text);
  const std::u16string from = sep1BeforeSep2 ? std::u16string(sep1) + std::u16string(sep2) : std::u16string(sep2);
  if (!sep2.empty()) ReplaceAll(joined, from, sep1);
  return SplitAt(joined, sep1);
}

}  // namespace tagwell
