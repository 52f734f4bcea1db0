// Builds ID3v2.3/ID3v2.4 tags byte by byte for tests: frames with any flags and
// sizes (honest, plain or not), zlib-compressed frames, padding, extended headers,
// unsynchronisation and footers, plus helpers for the text content of frames and
// for writing test files.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tagwell::test {

using Bytes = std::vector<uint8_t>;

// ---- byte helpers --------------------------------------------------------

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
// The bytes of a narrow string as they stand (8-bit or UTF-8 text, IDs).
inline Bytes Str(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline Bytes Zeros(size_t count) { return Bytes(count, 0); }
inline Bytes BigEndian32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
// 7 bits per byte, as ID3v2 header sizes and v2.4 frame sizes are written.
inline Bytes Syncsafe32(uint32_t v) {
  return {uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)};
}
inline Bytes Utf16LE(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) out.insert(out.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
  return out;
}
inline Bytes Utf16BE(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) out.insert(out.end(), {uint8_t(c >> 8), uint8_t(c & 0xFF)});
  return out;
}
inline const Bytes kBomLE{0xFF, 0xFE};
inline const Bytes kBomBE{0xFE, 0xFF};

// zlib stream of the bytes (what a compressed frame carries after its size field).
inline Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Unsynchronisation as a writer applies it: a zero byte goes in after every FF
// that is followed by a zero byte or a byte from E0 up, or that ends the bytes.
inline Bytes Unsynchronise(const Bytes& data) {
  Bytes out;
  for (size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    if (data[i] == 0xFF && (i + 1 == data.size() || data[i + 1] == 0 || data[i + 1] >= 0xE0)) out.push_back(0);
  }
  return out;
}

// ---- frame contents ------------------------------------------------------

// Text frame content: encoding byte followed by the given bytes.
inline Bytes TextContent(uint8_t encoding, const Bytes& text) { return Cat({{encoding}, text}); }
inline Bytes Latin1Text(std::string_view text) { return TextContent(0, Str(text)); }
// COMM/USLT content in 8-bit text: encoding 0, language, description, NUL, text.
inline Bytes Comment8(std::string_view language, std::string_view description, std::string_view text) {
  return Cat({{0}, Str(language), Str(description), {0}, Str(text)});
}
// COMM/USLT content in UTF-16 with byte-order marks (little-endian).
inline Bytes Comment16(std::string_view language, std::u16string_view description, std::u16string_view text) {
  return Cat({{1}, Str(language), kBomLE, Utf16LE(description), {0, 0}, kBomLE, Utf16LE(text)});
}

// ---- tags ----------------------------------------------------------------

class Id3Builder {
 public:
  // major 3 (ID3v2.3) or 4 (ID3v2.4); any other byte makes an unknown version.
  explicit Id3Builder(uint8_t major = 3, uint8_t revision = 0) : major_(major), revision_(revision) {}

  Id3Builder& HeaderFlags(uint8_t flags) {
    flags_ = flags;
    return *this;
  }
  // Writes this number into the header's size field instead of the body length.
  Id3Builder& DeclaredSize(uint32_t size) {
    declared_ = size;
    hasDeclared_ = true;
    return *this;
  }
  // A frame whose size field is the content length (syncsafe in v2.4).
  Id3Builder& Frame(std::string_view id, const Bytes& content, uint8_t statusFlags = 0, uint8_t formatFlags = 0) {
    return FrameWithSize(id, static_cast<uint32_t>(content.size()), content, statusFlags, formatFlags);
  }
  // A frame whose size field says `declaredSize` whatever follows.
  Id3Builder& FrameWithSize(std::string_view id, uint32_t declaredSize, const Bytes& content,
                            uint8_t statusFlags = 0, uint8_t formatFlags = 0) {
    Append(Str(id.substr(0, 4)));
    Append(major_ == 4 && !plainSizes_ ? Syncsafe32(declaredSize) : BigEndian32(declaredSize));
    Append({statusFlags, formatFlags});
    Append(content);
    return *this;
  }
  // A zlib-compressed frame: 0x80 in v2.3; 0x08 | 0x01 (compression with data length
  // indicator) in v2.4 unless other format flags are given. The 4-byte size in front
  // of the stream is `inflatedSize` when non-zero, else the true length.
  Id3Builder& CompressedFrame(std::string_view id, const Bytes& content, int formatFlags = -1,
                              uint32_t inflatedSize = 0) {
    const uint8_t flags = formatFlags >= 0 ? uint8_t(formatFlags) : (major_ == 4 ? 0x09 : 0x80);
    const uint32_t size = inflatedSize != 0 ? inflatedSize : static_cast<uint32_t>(content.size());
    return Frame(id, Cat({major_ == 4 ? Syncsafe32(size) : BigEndian32(size), Deflate(content)}), 0, flags);
  }
  // Any bytes into the body (an extended header, garbage, a broken frame).
  Id3Builder& Raw(const Bytes& bytes) {
    Append(bytes);
    return *this;
  }
  Id3Builder& Padding(size_t count) { return Raw(Zeros(count)); }
  // ID3v2.4 frames added from now on get their sizes as plain numbers, as some
  // older writers did.
  Id3Builder& PlainFrameSizes() {
    plainSizes_ = true;
    return *this;
  }
  // The whole body is unsynchronised when built, and the header says so (0x80):
  // what ID3v2.3 writers do; frame sizes count the bytes before unsynchronisation.
  Id3Builder& UnsynchroniseBody() {
    unsynchroniseBody_ = true;
    return *this;
  }
  // An ID3v2.4 footer ("3DI" and the header's other bytes) behind the body, and
  // the header's footer flag (0x10).
  Id3Builder& WithFooter() {
    footer_ = true;
    return *this;
  }

  size_t BodySize() const { return body_.size(); }
  // The frames (and whatever else was added) without header: the bytes that a
  // merge keeps of them.
  const Bytes& Body() const { return body_; }

  // Header and body (and footer): the whole tag.
  Bytes Build() const {
    const Bytes body = unsynchroniseBody_ ? Unsynchronise(body_) : body_;
    const uint32_t size = hasDeclared_ ? declared_ : static_cast<uint32_t>(body.size());
    const uint8_t flags = flags_ | (unsynchroniseBody_ ? 0x80 : 0) | (footer_ ? 0x10 : 0);
    const Bytes rest = Cat({{major_, revision_, flags}, Syncsafe32(size)});
    return Cat({Str("ID3"), rest, body, footer_ ? Cat({Str("3DI"), rest}) : Bytes{}});
  }

 private:
  void Append(const Bytes& bytes) { body_.insert(body_.end(), bytes.begin(), bytes.end()); }

  uint8_t major_, revision_, flags_ = 0;
  uint32_t declared_ = 0;
  bool hasDeclared_ = false;
  bool plainSizes_ = false;
  bool unsynchroniseBody_ = false;
  bool footer_ = false;
  Bytes body_;
};

// ---- files ---------------------------------------------------------------

// A temporary folder removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tagwell-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the bytes to a file of that name; its full path.
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) const {
    const std::filesystem::path file = path_ / name;
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tagwell::test
