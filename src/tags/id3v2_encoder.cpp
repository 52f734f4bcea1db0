// ID3v2 frame encoder: tag and frame headers, frame bodies written field by field
// as each kind's codec lists them, text in every TextEncoding with its byte-order
// mark and terminator, and per-frame zlib compression inside the caller's buffer.

#include "tags/id3v2_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/codepages.h"
#include "support/native.h"
#include "tags/frame_catalogue.h"
#include "tags/frame_codecs.h"

namespace tagwell {
namespace {

constexpr size_t kHeaderSize = 10;
constexpr size_t kHeadroom = 32;
constexpr size_t kMinGain = 4;
constexpr size_t kCompressLimit = 0x20000000;  // buffer size at which compression gives up
constexpr size_t kLargestTag = 0x0FFFFFFF;     // what a syncsafe size can express

// The ID3 encoding byte of a TextEncoding code; -1 for codes without one.
int Id3ByteOf(int32_t code) {
  switch (code) {
    case kEncoding8Bit: return 0x00;
    case kEncodingUtf16BomBE:
    case kEncodingUtf16BomLE: return 0x01;
    case kEncodingUtf16BE: return 0x02;
    case kEncodingUtf8: return 0x03;
    case kEncodingUtf7: return 0x80;
    default: return -1;
  }
}

// Grows the buffer, keeping its content, to at least `needed` bytes; doubling
// where memory allows so that a long tag does not grow it string by string.
bool Ensure(TagBuffer& buffer, size_t needed) {
  if (buffer.Exists() && buffer.size() >= needed) return true;
  if (buffer.EnlargeKeeping(std::max(needed, buffer.size() * 2))) return true;
  return buffer.EnlargeKeeping(needed);
}

bool IsUtf16Code(int32_t code) {
  return code == kEncodingUtf16BomBE || code == kEncodingUtf16BomLE || code == kEncodingUtf16BE;
}

// UTF-8 of UTF-16 text straight into the buffer (unpaired surrogates become U+FFFD).
size_t PutUtf8(std::u16string_view text, uint8_t* out) {
  uint8_t* start = out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      *out++ = static_cast<uint8_t>(cp);
    } else if (cp < 0x800) {
      *out++ = static_cast<uint8_t>(0xC0 | (cp >> 6));
      *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out++ = static_cast<uint8_t>(0xE0 | (cp >> 12));
      *out++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else {
      *out++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
      *out++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
  }
  return static_cast<size_t>(out - start);
}

// Text through the code page layer (8-bit code page or UTF-7), placed at position.
bool PutConverted(std::u16string_view text, uint32_t codePage, TagBuffer& buffer, size_t& position,
                  size_t reserve) {
  const EncodedText bytes = SystemCodePages().ToBytes(text, codePage);
  if (!Ensure(buffer, position + bytes.bytes.size() + reserve)) return false;
  std::memcpy(buffer.data() + position, bytes.bytes.data(), bytes.bytes.size());
  position += bytes.bytes.size();
  return true;
}

std::u16string_view ValueAt(const FrameValues& values, size_t index) {
  return index < values.size() ? std::u16string_view(values[index]) : std::u16string_view();
}

// Writes a frame header (ID, size to come, the two flag bytes); the size field's
// index is returned through sizeIndex. Flag bits that describe a transformed body
// (compression, encryption, grouping, unsynchronisation, data length) are not
// carried over: the body written here is plain, and compression sets its own.
bool StartFrame(const TagFrame& frame, int32_t version, TagBuffer& buffer, size_t& position, size_t& sizeIndex) {
  if (!Ensure(buffer, position + kHeaderSize + kHeadroom)) return false;
  uint8_t* b = buffer.data() + position;
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(i < frame.frameId.size() ? frame.frameId[i] : u' ');
  sizeIndex = position + 4;
  b[8] = frame.statusFlags;
  const uint8_t bodyBits = version == kTagV2_4 ? 0x4F : 0xE0;
  b[9] = static_cast<uint8_t>(frame.formatFlags & ~bodyBits);
  position += kHeaderSize;
  return true;
}

bool PutByte(uint8_t value, TagBuffer& buffer, size_t& position) {
  if (!Ensure(buffer, position + 1 + kHeadroom)) return false;
  buffer.data()[position++] = value;
  return true;
}

// The 3-byte language code of a comment: 8-bit text, cut or zero-filled to 3 bytes.
bool PutLanguage(std::u16string_view language, uint32_t codePage, TagBuffer& buffer, size_t& position) {
  if (!Ensure(buffer, position + 3 + kHeadroom)) return false;
  uint8_t* out = buffer.data() + position;
  std::memset(out, 0, 3);
  language = language.substr(0, 3);
  if (IsPlainAscii(language)) {
    std::copy(language.begin(), language.end(), out);
  } else {
    const EncodedText bytes = SystemCodePages().ToBytes(language, codePage, 3);
    std::memcpy(out, bytes.bytes.data(), std::min<size_t>(3, bytes.bytes.size()));
  }
  position += 3;
  return true;
}

// Whether a group of values (from index `first`) makes a frame: not when the
// codec needs one of some values and they are all empty.
bool WritesGroup(const FrameCodec& codec, const FrameValues& values, size_t first) {
  if (codec.needsOneOf == 0) return true;
  for (size_t i = 0; i < 8; ++i) {
    if ((codec.needsOneOf >> i & 1) != 0 && !ValueAt(values, first + i).empty()) return true;
  }
  return false;
}

// Whether every value that a body writes in the frame's encoding is plain
// ASCII, so that the frame can be written as 8-bit text.
bool AllTextAscii(const FrameCodec& codec, const FrameValues& values, size_t first) {
  size_t next = first;
  for (const BodyField field : codec.body) {
    switch (field) {
      case BodyField::End: return true;
      case BodyField::EncodingByte: break;
      case BodyField::Language:
      case BodyField::LastLatin1: ++next; break;
      case BodyField::Text:
      case BodyField::LastText:
        if (!IsPlainAscii(ValueAt(values, next++))) return false;
        break;
      case BodyField::TextList:
        if (!std::all_of(values.begin(), values.end(), [](const std::u16string& v) { return IsPlainAscii(v); })) {
          return false;
        }
        break;
    }
  }
  return true;
}

// Writes the body of one frame, field by field, from the group of values at `first`.
bool PutBody(const FrameCodec& codec, const FrameValues& values, size_t first, int32_t encoding,
             const TagWriteOptions& options, TagBuffer& buffer, size_t& position) {
  size_t next = first;
  for (const BodyField field : codec.body) {
    bool ok = true;
    switch (field) {
      case BodyField::End: return true;
      case BodyField::EncodingByte:
        ok = PutByte(static_cast<uint8_t>(Id3ByteOf(encoding)), buffer, position);
        break;
      case BodyField::Language: ok = PutLanguage(ValueAt(values, next++), options.codePage, buffer, position); break;
      case BodyField::Text:
        ok = EncodeText(ValueAt(values, next++), encoding, true, options, buffer, position, kHeadroom);
        break;
      case BodyField::LastText:
        ok = EncodeText(ValueAt(values, next++), encoding, false, options, buffer, position, kHeadroom);
        break;
      case BodyField::LastLatin1:
        ok = EncodeText(ValueAt(values, next++), kEncoding8Bit, false, options, buffer, position, kHeadroom);
        break;
      case BodyField::TextList:
        if (values.size() <= 1) {
          ok = EncodeText(ValueAt(values, 0), encoding, false, options, buffer, position, kHeadroom);
        } else {
          // Each value is a string of its own with its terminator; in UTF-16 each
          // carries its own byte-order mark, as readers expect of every string.
          for (const std::u16string& value : values) {
            ok = ok && EncodeText(value, encoding, true, options, buffer, position, kHeadroom);
          }
        }
        break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool EncodeText(std::u16string_view text, int32_t encoding, bool terminator, const TagWriteOptions& options,
                TagBuffer& buffer, size_t& position, size_t headroom) {
  if (Id3ByteOf(encoding) < 0) return false;
  const size_t units = text.size();
  size_t worst = 0;
  switch (encoding) {
    case kEncoding8Bit: worst = units * std::max<size_t>(1, options.codePageMaxCharSize); break;
    case kEncodingUtf16BomBE:
    case kEncodingUtf16BomLE: worst = 2 + 2 * units; break;
    case kEncodingUtf16BE: worst = 2 * units; break;
    case kEncodingUtf8: worst = 4 * units; break;
    default: worst = 5 * units; break;
  }
  const size_t terminatorSize = terminator ? (IsUtf16Code(encoding) ? 2 : 1) : 0;
  if (!Ensure(buffer, position + worst + terminatorSize + headroom)) return false;

  uint8_t* out = buffer.data() + position;
  switch (encoding) {
    case kEncoding8Bit:
      if (IsPlainAscii(text)) {  // every code page in force maps ASCII to itself
        std::copy(text.begin(), text.end(), out);
        position += units;
      } else if (!PutConverted(text, options.codePage, buffer, position, terminatorSize + headroom)) {
        return false;
      }
      break;
    case kEncodingUtf16BomBE:
    case kEncodingUtf16BomLE:
    case kEncodingUtf16BE: {
      const bool little = encoding == kEncodingUtf16BomLE;
      if (encoding != kEncodingUtf16BE) {
        *out++ = little ? 0xFF : 0xFE;
        *out++ = little ? 0xFE : 0xFF;
      }
      for (char16_t unit : text) {
        *out++ = static_cast<uint8_t>(little ? unit & 0xFF : unit >> 8);
        *out++ = static_cast<uint8_t>(little ? unit >> 8 : unit & 0xFF);
      }
      position = static_cast<size_t>(out - buffer.data());
      break;
    }
    case kEncodingUtf8: position += PutUtf8(text, out); break;
    default:
      if (units > 0 && !PutConverted(text, kCodePageUtf7, buffer, position, terminatorSize + headroom)) {
        return false;
      }
      break;
  }
  for (size_t i = 0; i < terminatorSize; ++i) buffer.data()[position++] = 0;
  return true;
}

bool CompressFrame(int32_t version, TagBuffer& buffer, size_t dataStart, size_t& dataSize, size_t minGain) {
  if ((version != kTagV2_3 && version != kTagV2_4) || dataSize < 16 || dataStart < 1) return false;
  const uLong bound = compressBound(static_cast<uLong>(dataSize));
  const size_t needed = dataStart + dataSize + bound;
  if (needed >= kCompressLimit || !Ensure(buffer, needed)) return false;
  const int level = bound < 131072 ? 9 : bound <= 1048576 ? Z_DEFAULT_COMPRESSION : 1;
  uint8_t* data = buffer.data();
  uLongf packed = bound;
  if (compress2(data + dataStart + dataSize, &packed, data + dataStart, static_cast<uLong>(dataSize), level) != Z_OK ||
      packed + minGain > dataSize) {
    return false;
  }
  const bool v24 = version == kTagV2_4;
  data[dataStart - 1] |= v24 ? 0x09 : 0x80;  // compression (+ data length indicator in v2.4)
  WriteTagNumber(data, static_cast<int64_t>(dataSize), dataStart, v24);
  std::memmove(data + dataStart + 4, data + dataStart + dataSize, packed);
  dataSize = packed + 4;
  return true;
}

void FinishFrame(int32_t version, TagBuffer& buffer, size_t sizeIndex, size_t& position, bool compress) {
  size_t bodySize = position - sizeIndex - 6;
  if (compress) {
    size_t packed = bodySize;
    if (CompressFrame(version, buffer, sizeIndex + 6, packed, kMinGain)) {
      position -= bodySize - packed;
      bodySize = packed;
    }
  }
  WriteTagNumber(buffer.data(), static_cast<int64_t>(bodySize), sizeIndex, version == kTagV2_4);
}

void BuildTag(Id3v2TagInfo& info, int32_t defaultEncoding, const TagWriteOptions& options, TagBuffer& buffer,
              int32_t& lastIndex, StatusCode& status) {
  if (IsError(status)) return;
  const int32_t version = info.version;
  if (version != kTagV2_3 && version != kTagV2_4) {
    status = status::kUnsupportedVersion;
    return;
  }
  if (!Ensure(buffer, kHeaderSize + kHeadroom)) {
    status = status::kTagTooLarge;
    return;
  }
  uint8_t* header = buffer.data();
  header[0] = 'I';
  header[1] = 'D';
  header[2] = '3';
  header[3] = version == kTagV2_3 ? 3 : 4;
  header[4] = 0;
  // The new tag has no unsynchronisation, extended header or footer, whatever
  // flags a tag it came from had.
  header[5] = static_cast<uint8_t>(info.headerFlags & ~(0x80 | 0x40 | 0x10));
  size_t position = kHeaderSize;
  const bool compress = options.compress;
  const FrameCatalogue& catalogue = Catalogue();

  // Any failure to grow the buffer ends the tag as too large.
  auto fail = [&](StatusCode code) { status = code; };
  for (TagFrame& frame : info.frames) {
    if (frame.edit == FrameEdit::Remove) continue;
    if (frame.column < FrameCatalogue::kFirstColumn || frame.column > FrameCatalogue::kLastColumn) continue;
    if (frame.textEncoding == 0) frame.textEncoding = defaultEncoding;
    const FrameDef* def = catalogue.FindByColumn(frame.column);
    if (def != nullptr) frame.frameId = def->id;
    const FrameKind kind =
        def != nullptr && catalogue.ValidIn(frame.column, version) ? def->kind : FrameKind::Other;
    if (kind == FrameKind::Other) return fail(status::kFrameNotWritable);
    const FrameCodec& codec = CodecOf(kind);
    if (codec.body[0] == BodyField::EncodingByte && Id3ByteOf(frame.textEncoding) < 0) {
      return fail(status::kEncodingNotWritable);
    }

    // A frame per group of values, or one frame for all of them.
    const size_t step = codec.valuesPerFrame;
    const size_t groups = step == 0 ? 1 : (frame.values.size() + step - 1) / step;
    for (size_t g = 0; g < groups; ++g) {
      const size_t first = g * step;
      const size_t frameStart = position;
      size_t sizeIndex = 0;
      if (!StartFrame(frame, version, buffer, position, sizeIndex)) return fail(status::kTagTooLarge);
      if (!WritesGroup(codec, frame.values, first)) {
        position = frameStart;
        continue;
      }
      const int32_t encoding = AllTextAscii(codec, frame.values, first) ? kEncoding8Bit : frame.textEncoding;
      if (!PutBody(codec, frame.values, first, encoding, options, buffer, position)) return fail(status::kTagTooLarge);
      FinishFrame(version, buffer, sizeIndex, position, compress);
    }
  }

  if (position <= 21) {
    lastIndex = 0;
    status = status::kEmptyTag;
    return;
  }
  if (position > kLargestTag) {
    status = status::kTagTooLarge;
    return;
  }
  lastIndex = static_cast<int32_t>(position - 1);
  if (!IsError(status)) WriteTagNumber(buffer.data(), static_cast<int64_t>(position - kHeaderSize), 6, true);
}

}  // namespace tagwell
