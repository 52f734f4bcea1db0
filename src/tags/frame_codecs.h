// One codec per FrameKind, in one table: how a frame's content is read into the
// values the list shows and which are kept, how values are written back as frame
// bodies, and how a list cell splits into values and joins from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tags/frame_catalogue.h"

namespace tagwell {

using FrameValues = std::vector<std::u16string>;

// One field of a frame body as the encoder writes it. Fields that take a value
// take the next one of the frame's group of values.
enum class BodyField : uint8_t {
  End,           // no further field
  EncodingByte,  // the ID3 encoding byte of the frame's text encoding
  Language,      // the next value as a 3-byte language code
  Text,          // the next value in the frame's encoding, with its terminator
  LastText,      // the next value in the frame's encoding, without terminator
  LastLatin1,    // the next value as 8-bit text, without terminator
  TextList,      // every value: a lone value without terminator, several each with their own
};

struct FrameCodec {
  // Frame content (after any unpacking) to values shaped for the kind, 8-bit
  // text in `codePage`; nothing for kind Other, whose frames are neither read
  // nor written.
  FrameValues (*read)(std::span<const uint8_t> content, uint32_t codePage);
  // Whether the values read from one frame say anything; those that do not are dropped.
  bool (*keeps)(const FrameValues& values);
  // Whether further frames of an ID add their values to the first frame's entry
  // (several comments, user texts or URLs) rather than making entries of their own.
  bool gathersRepeats;
  // A non-empty list cell to values; a cell of kind Other is one value.
  FrameValues (*split)(std::u16string_view text, std::u16string_view sep1, std::u16string_view sep2);
  // How JoinValues puts the values into a cell: sep2 after every `cellGroup`
  // values (0: sep1 only), with sep1 before it when `sep1BeforeSep2`.
  int32_t cellGroup;
  bool sep1BeforeSep2;
  // Shapes the values split from a cell into whole frames of a tag version
  // (5 or 6) before they are written; nullptr for kind Other.
  void (*shape)(FrameValues& values, int32_t version);
  // Values per written frame; 0 when one frame holds all of them (and a frame
  // is written even without values).
  size_t valuesPerFrame;
  // Bits by value index in the group: when not 0, a group whose values at
  // these indices are all empty makes no frame.
  uint8_t needsOneOf;
  // The body of one frame, field by field up to the first End.
  std::array<BodyField, 4> body;
};

// The codec of a kind.
const FrameCodec& CodecOf(FrameKind kind);

// Content readers, one per FrameKind; `content` is the frame data after any
// decompression, `codePage` that of its 8-bit text. Each returns the values
// shaped for its kind.

// Text (kind 1): the text split at every NUL; one empty value when unreadable.
// In UTF-16 each value may carry its own byte-order mark, which is honoured and
// dropped; no value starts with U+FEFF.
FrameValues ReadTextContent(std::span<const uint8_t> content, uint32_t codePage);
// LangDescText (kind 2, COMM/USLT): exactly three values, language, description, text.
FrameValues ReadLangDescTextContent(std::span<const uint8_t> content, uint32_t codePage);
// DescText (kind 3, TXXX): exactly two values, description and value, split
// and marked as Text values are; further values are dropped.
FrameValues ReadDescTextContent(std::span<const uint8_t> content, uint32_t codePage);
// DescUrl (kind 4, WXXX): exactly two values, description and URL (8-bit).
FrameValues ReadDescUrlContent(std::span<const uint8_t> content, uint32_t codePage);
// Url and MultiUrl (kinds 5 and 6): the whole content as 8-bit text, one value.
FrameValues ReadUrlContent(std::span<const uint8_t> content, uint32_t codePage);
// The reader of a kind; no values for kind Other.
FrameValues ReadFrameContent(FrameKind kind, std::span<const uint8_t> content, uint32_t codePage);

// The cell text of a kind's values (JoinValues with the kind's cell grouping).
std::u16string JoinCellValues(FrameKind kind, std::span<const std::u16string> values, std::u16string_view sep1,
                              std::u16string_view sep2);
// Joins values: v0, then before each v[i] sep1, or sep2 when i is a multiple
// of `groupSize` (preceded by sep1 when `sep1BeforeSep2`).
std::u16string JoinValues(std::span<const std::u16string> values, std::u16string_view sep1,
                          std::u16string_view sep2, int32_t groupSize, bool sep1BeforeSep2);

// Splits a cell text into values: every sep1 + sep2 (`sep1BeforeSep2`) or
// every sep2 (otherwise) counts as sep1, then the text is cut at each sep1.
std::vector<std::u16string> SplitCell(std::u16string_view text, std::u16string_view sep1, std::u16string_view sep2,
                                      bool sep1BeforeSep2);

}  // namespace tagwell
