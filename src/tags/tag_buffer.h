// TagBuffer: the growable scratch buffer that the tag reader and writers are
// given by their caller (one user at a time). It holds a whole tag, with room
// behind it for decompressed frames, and is reused across files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tagwell {

class TagBuffer {
 public:
  static constexpr size_t kFreshSize = size_t{4} << 20;    // 4 MiB
  static constexpr size_t kRenewAbove = size_t{16} << 20;  // 16 MiB

  TagBuffer() = default;
  TagBuffer(TagBuffer&&) noexcept = default;
  TagBuffer& operator=(TagBuffer&&) noexcept = default;
  TagBuffer(const TagBuffer&) = delete;
  TagBuffer& operator=(const TagBuffer&) = delete;

  // Start rule of the writers (before each file): a missing buffer, or one larger
  // than 16 MiB, is replaced by a fresh one of exactly 4 MiB; contents are not kept.
  // False when the memory could not be had (the buffer is then missing).
  bool Start();
  // Start rule of the reader: a fresh 4 MiB buffer only when none exists; an
  // existing one is kept as it is, however large.
  bool EnsureExists();
  // Grows to at least `size` bytes without keeping the contents (before a tag body
  // is read). A buffer that is already large enough is left alone. False when the
  // memory could not be had; the old buffer is then kept.
  bool EnlargeDiscarding(size_t size);
  // Grows to at least `size` bytes keeping the contents (decompression behind the
  // tag). False when the memory could not be had; the old buffer is then kept.
  bool EnlargeKeeping(size_t size);
  // Frees the memory (end of a Read command).
  void Release();

  bool Exists() const { return data_ != nullptr; }
  size_t size() const { return size_; }
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  std::span<uint8_t> bytes() { return {data_.get(), size_}; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace tagwell
