// Shared part of the content reader fuzz targets: the first input byte picks the
// 8-bit code page, the rest is a frame's content. The reader's output must have
// the fixed shape of its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "support/codepages.h"
#include "tags/frame_codecs.h"
#include "tags/text_decoding.h"

namespace tagwell::fuzz {

// A frame's content and the code page of its 8-bit text.
struct FuzzContent {
  std::span<const uint8_t> bytes;
  uint32_t codePage = kCodePageAnsi;
};

inline FuzzContent PrepareContent(const uint8_t* data, size_t size) {
  static constexpr uint32_t kPages[] = {1252, 1251, 932, 936, 949, 950, 1200, 65000, 65001, 437, 10000, 874};
  if (size == 0) return {};
  return {std::span<const uint8_t>(data + 1, size - 1), kPages[data[0] % std::size(kPages)]};
}

// Aborts unless the reader gave exactly `count` values (0: at least one).
inline void ExpectCount(const FrameValues& values, size_t count) {
  if (count == 0 ? values.empty() : values.size() != count) std::abort();
}

}  // namespace tagwell::fuzz
