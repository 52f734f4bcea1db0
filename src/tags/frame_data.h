// The content of one ID3v2 frame as the text decoders need it: the bytes that its
// format flags put in front of the data are skipped, and its unsynchronisation
// and zlib compression are undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tags/frame_walk.h"
#include "tags/tag_buffer.h"

namespace tagwell {

// The content of `frame` of a walked tag that stands in `buffer` from offset 0.
// `scratchAt` is the first byte behind the tag: inflated content goes there, and
// the buffer grows (keeping its bytes) as far as needed; so that tag plus inflated
// content stay below 0x1FFFFFFF bytes. An unsynchronised frame is resynchronised
// in place. Nothing for an encrypted frame, or one whose flags ask for more bytes
// than it has or whose compressed data cannot be inflated. The span is valid until
// the buffer next grows.
std::optional<std::span<const uint8_t>> UnpackFrameContent(TagBuffer& buffer, size_t scratchAt,
                                                           const FrameWalk& walk, const WalkedFrame& frame);

}  // namespace tagwell
