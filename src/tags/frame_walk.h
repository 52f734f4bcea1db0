// The frame walk of ID3v2.3 and ID3v2.4 tags, shared by the tag reader and the
// merge of the tag writer: deals with the tag-level structures (unsynchronisation,
// extended header, ID3v2.4 sizes written as plain numbers) and lists the frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tags/tag_version.h"

namespace tagwell {

inline constexpr size_t kFrameHeaderSize = 10;

// One frame of a walked tag; offsets count from the start of the tag's bytes.
struct WalkedFrame {
  std::array<uint8_t, 4> id{};
  uint8_t statusFlags = 0;  // first flag byte
  uint8_t formatFlags = 0;  // second flag byte
  size_t headerAt = 0;      // the 10-byte frame header
  size_t dataAt = 0;        // headerAt + 10
  size_t dataSize = 0;      // the frame's size field
  size_t End() const { return dataAt + dataSize; }
};

// How the walk ended.
enum class WalkEnd : uint8_t {
  Clean,              // at the end of the tag, or where the padding begins
  HeaderCut,          // the tag ends inside a frame header
  PastEnd,            // a frame's data runs past the end of the tag (FrameWalk::overrun)
  BadExtendedHeader,  // the extended header's size does not fit the tag: no frames
};

struct FrameWalk {
  int32_t version = kTagUnknown;       // kTagV2_3 or kTagV2_4; any other version is not walked
  size_t tagEnd = 0;                    // end of the tag's bytes as walked (resynchronisation shortens them)
  bool unsynchronisedFrames = false;    // ID3v2.4 tag-level flag: every frame's data is unsynchronised
  bool plainSizes = false;              // ID3v2.4 frame sizes written as plain numbers (older writers)
  std::vector<WalkedFrame> frames;      // whole frames, in tag order
  WalkEnd end = WalkEnd::Clean;
  WalkedFrame overrun;                  // with PastEnd: the frame whose data runs past the end
};

// Walks the frames of the tag in `tag`: its header at offset 0, then as many bytes
// as the header's size field says (no footer). An ID3v2.3 tag unsynchronised as a
// whole is resynchronised in place first, so its bytes change and shrink.
// Every frame ID is listed as it stands; callers judge them.
FrameWalk WalkFrames(std::span<uint8_t> tag);

// Undoes unsynchronisation (FF 00 back to FF) in place and returns the new length.
// Bytes that unsynchronisation can never have produced (FF followed by FF or by a
// byte from E0 up, or an FF at the end) were not unsynchronised although a flag
// says so, as some writers do: they are left as they are.
size_t Resynchronise(std::span<uint8_t> bytes);

// Four capital letters or digits: an ID a frame can have.
bool IsPlausibleFrameId(const uint8_t* id);

}  // namespace tagwell
