// TagBuffer: allocation without exceptions (a failed allocation is reported as
// false and leaves the previous buffer in place) and the start and growth rules.

#include "tags/tag_buffer.h"

#include <cstring>
#include <new>

namespace tagwell {
namespace {

// Uninitialised storage: the bytes are always written before they are read.
std::unique_ptr<uint8_t[]> Allocate(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

}  // namespace

bool TagBuffer::Start() {
  if (data_ != nullptr && size_ <= kRenewAbove) return true;
  Release();
  return EnsureExists();
}

bool TagBuffer::EnsureExists() {
  if (data_ != nullptr) return true;
  data_ = Allocate(kFreshSize);
  size_ = data_ != nullptr ? kFreshSize : 0;
  return data_ != nullptr;
}

bool TagBuffer::EnlargeDiscarding(size_t size) {
  if (data_ != nullptr && size_ >= size) return true;
  auto fresh = Allocate(size);
  if (fresh == nullptr) return false;
  data_ = std::move(fresh);
  size_ = size;
  return true;
}

bool TagBuffer::EnlargeKeeping(size_t size) {
  if (data_ != nullptr && size_ >= size) return true;
  auto fresh = Allocate(size);
  if (fresh == nullptr) return false;
  if (data_ != nullptr) std::memcpy(fresh.get(), data_.get(), size_);
  data_ = std::move(fresh);
  size_ = size;
  return true;
}

void TagBuffer::Release() {
  data_.reset();
  size_ = 0;
}

}  // namespace tagwell
