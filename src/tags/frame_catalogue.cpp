// Parsing of the unpacked catalogue block and the lookups over it: frame IDs by
// binary search (case-sensitive), columns by index, versions by binary search in
// the two sorted lists of frames that one version lacks.

#include "tags/frame_catalogue.h"

#include <algorithm>

#include "support/packed_resource.h"
#include "tags/tag_version.h"

namespace tagwell {

namespace {

// Fixed parts of the block after the code page list (byte counts).
constexpr size_t kSectionLengthsSize = 4 * 4;   // L1..L4
constexpr size_t kNotInV23Size = kFramesOnlyInV24 * 4;
constexpr size_t kNotInV24Size = kFramesOnlyInV23 * 4;
constexpr size_t kKindsSize = FrameCatalogue::kFrameCount;
constexpr size_t kReservedSize = 98;

uint32_t ReadLe32(std::span<const uint8_t> b, size_t offset) {
  return uint32_t{b[offset]} | uint32_t{b[offset + 1]} << 8 | uint32_t{b[offset + 2]} << 16 |
         uint32_t{b[offset + 3]} << 24;
}

// Splits a text section at its zero bytes into exactly `count` pieces. The
// sections hold plain ASCII, so each byte widens to one UTF-16 unit unchanged
// (the same result the system's ANSI conversion gives for ASCII); any other
// byte means the block is damaged.
bool SplitSection(std::span<const uint8_t> section, std::span<std::u16string> pieces) {
  size_t piece = 0;
  std::u16string current;
  for (uint8_t byte : section) {
    if (byte == 0) {
      if (piece + 1 >= pieces.size()) return false;
      pieces[piece++] = std::move(current);
      current.clear();
    } else if (byte < 0x80) {
      current.push_back(static_cast<char16_t>(byte));
    } else {
      return false;
    }
  }
  if (piece + 1 != pieces.size()) return false;
  pieces[piece] = std::move(current);
  return true;
}

bool IsFrameId(std::u16string_view id) {
  return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char16_t c) {
           return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
         });
}

// A column list must be strictly ascending (for the binary search) and name catalogue columns.
template <size_t N>
bool ValidColumnList(const std::array<uint32_t, N>& list) {
  for (size_t i = 0; i < N; ++i) {
    if (list[i] < FrameCatalogue::kFirstColumn || list[i] > FrameCatalogue::kLastColumn) return false;
    if (i > 0 && list[i] <= list[i - 1]) return false;
  }
  return true;
}

template <size_t N>
bool Contains(const std::array<uint32_t, N>& list, int32_t column) {
  return column >= 0 && std::binary_search(list.begin(), list.end(), static_cast<uint32_t>(column));
}

}  // namespace

StatusCode FrameCatalogue::Load() {
  std::vector<uint8_t> block;
  const StatusCode loaded = LoadPackedResource(ResourceId::Catalogue, block);
  if (IsError(loaded)) return loaded;
  return LoadFrom(block);
}

StatusCode FrameCatalogue::LoadFrom(std::span<const uint8_t> block) {
  // Parse into a fresh catalogue and take it over only when the whole block is sound.
  FrameCatalogue parsed;
  const uint64_t size = block.size();
  if (size < 4) return status::kSystemError;
  const uint32_t upper = ReadLe32(block, 0);
  const uint64_t listEnd = 4 + 4 * (uint64_t{upper} + 1);
  const uint64_t textStart =
      listEnd + kSectionLengthsSize + kNotInV23Size + kNotInV24Size + kKindsSize + kReservedSize;
  if (textStart > size) return status::kSystemError;

  parsed.codePageUpper_ = upper;
  parsed.codePages_.resize(size_t{upper} + 1);
  for (size_t i = 0; i <= upper; ++i) parsed.codePages_[i] = ReadLe32(block, 4 + 4 * i);

  size_t at = static_cast<size_t>(listEnd);
  const uint64_t idLength = ReadLe32(block, at);
  const uint64_t descLength = ReadLe32(block, at + 4);
  // L3 and L4 size reserved sections that are never read; they are not checked.
  at += kSectionLengthsSize;
  if (textStart + idLength + descLength > size) return status::kSystemError;

  for (auto& column : parsed.notInV23_) {
    column = ReadLe32(block, at);
    at += 4;
  }
  for (auto& column : parsed.notInV24_) {
    column = ReadLe32(block, at);
    at += 4;
  }
  if (!ValidColumnList(parsed.notInV23_) || !ValidColumnList(parsed.notInV24_)) return status::kSystemError;
  for (uint32_t column : parsed.notInV24_) {
    if (Contains(parsed.notInV23_, static_cast<int32_t>(column))) return status::kSystemError;
  }

  std::array<std::u16string, kFrameCount> ids, descriptions;
  const auto text = block.subspan(static_cast<size_t>(textStart));
  if (!SplitSection(text.first(static_cast<size_t>(idLength)), ids) ||
      !SplitSection(text.subspan(static_cast<size_t>(idLength), static_cast<size_t>(descLength)),
                    descriptions)) {
    return status::kSystemError;
  }
  for (int32_t k = 0; k < kFrameCount; ++k) {
    const uint8_t kind = block[at + k];
    if (kind > static_cast<uint8_t>(FrameKind::MultiUrl)) return status::kSystemError;
    // The ID lookup is a binary search: IDs must be well-formed and strictly ascending.
    if (!IsFrameId(ids[k]) || (k > 0 && ids[k] <= parsed.frames_[k - 1].id)) return status::kSystemError;
    FrameDef& def = parsed.frames_[k];
    def.column = kFirstColumn + k;
    def.id = std::move(ids[k]);
    def.kind = static_cast<FrameKind>(kind);
    def.description = std::move(descriptions[k]);
  }

  *this = std::move(parsed);
  return status::kOk;
}

const FrameDef* FrameCatalogue::FindByColumn(int32_t column) const {
  if (!Loaded() || column < kFirstColumn || column > kLastColumn) return nullptr;
  return &frames_[column - kFirstColumn];
}

const FrameDef* FrameCatalogue::FindById(std::u16string_view id, int32_t tagVersion) const {
  if (!Loaded() || (tagVersion != kTagV2_3 && tagVersion != kTagV2_4)) return nullptr;
  const auto it = std::lower_bound(frames_.begin(), frames_.end(), id,
                                   [](const FrameDef& def, std::u16string_view key) { return def.id < key; });
  if (it == frames_.end() || it->id != id || !ValidIn(it->column, tagVersion)) return nullptr;
  return &*it;
}

bool FrameCatalogue::ValidIn(int32_t column, int32_t tagVersion) const {
  if (FindByColumn(column) == nullptr) return false;
  if (tagVersion == kTagV2_3) return !Contains(notInV23_, column);
  if (tagVersion == kTagV2_4) return !Contains(notInV24_, column);
  return false;
}

FrameDef FrameCatalogue::ById(std::u16string_view id, int32_t tagVersion) const {
  const FrameDef* def = FindById(id, tagVersion);
  return def ? *def : FrameDef{};
}

FrameDef FrameCatalogue::ByColumn(int32_t column) const {
  const FrameDef* def = FindByColumn(column);
  return def ? *def : FrameDef{};
}

FrameDef FrameCatalogue::ByColumnForVersion(int32_t column, int32_t tagVersion) const {
  return ValidIn(column, tagVersion) ? *FindByColumn(column) : FrameDef{};
}

FrameCatalogue::Caption FrameCatalogue::ColumnCaption(int32_t column) const {
  const FrameDef* def = FindByColumn(column);
  if (def == nullptr) return {};
  // The two lists are disjoint (checked on load), so every frame is valid in at least one version.
  const bool inV23 = ValidIn(column, kTagV2_3);
  const bool inV24 = ValidIn(column, kTagV2_4);
  std::u16string caption = def->id;
  caption += inV23 && inV24 ? u" v2.30, v2.40" : inV23 ? u" v2.30" : u" v2.40";
  return {std::move(caption), def->description};
}

void FrameCatalogue::FillColumnNames(std::span<std::u16string> names) const {
  if (!Loaded()) return;
  for (const FrameDef& def : frames_) {
    if (static_cast<size_t>(def.column) >= names.size()) break;
    names[def.column] = u"v2_" + def.id;
  }
}

FrameCatalogue& Catalogue() {
  static FrameCatalogue catalogue;
  static bool attempted = false;
  if (!catalogue.Loaded() && !attempted) {
    attempted = true;
    catalogue.Load();
  }
  return catalogue;
}

}  // namespace tagwell
