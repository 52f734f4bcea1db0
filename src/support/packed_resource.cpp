// Loader of the packed data blocks: reads the 4-byte unpacked length, inflates
// the zlib stream behind it and reports a block that does not inflate to
// exactly that length as a configuration error.

#include "support/packed_resource.h"

#include <zlib.h>

#include <map>
#include <mutex>

namespace tagwell {

// The blocks compiled into the library (generated at build time from resources/).
std::span<const uint8_t> EmbeddedPackedResource(ResourceId id);

namespace {

// No block comes near this; a larger announced length means damaged data.
constexpr uint32_t kMaxUnpackedLength = 16u * 1024 * 1024;

struct LoaderState {
  std::mutex mutex;
  std::function<void()> configurationErrorHandler;
  std::map<ResourceId, std::vector<uint8_t>> overrides;
};

LoaderState& State() {
  static LoaderState state;
  return state;
}

}  // namespace

std::span<const uint8_t> PackedResourceBytes(ResourceId id) {
  LoaderState& state = State();
  std::lock_guard lock(state.mutex);
  const auto it = state.overrides.find(id);
  if (it != state.overrides.end()) return it->second;
  return EmbeddedPackedResource(id);
}

bool UnpackResource(std::span<const uint8_t> packed, std::vector<uint8_t>& out) {
  out.clear();
  if (packed.size() < 4) return false;
  const uint32_t length = static_cast<uint32_t>(packed[0]) | (static_cast<uint32_t>(packed[1]) << 8) |
                          (static_cast<uint32_t>(packed[2]) << 16) | (static_cast<uint32_t>(packed[3]) << 24);
  if (length > kMaxUnpackedLength) return false;

  std::vector<uint8_t> buffer(length);
  uint8_t empty = 0;  // zlib wants a valid pointer even for a zero-length destination
  uLongf produced = length;
  const int result = uncompress(length > 0 ? buffer.data() : &empty, &produced, packed.data() + 4,
                                static_cast<uLong>(packed.size() - 4));
  // A prefix larger than the inflated data still gives Z_OK, so the produced
  // count must be checked as well; a smaller prefix gives Z_BUF_ERROR.
  if (result != Z_OK || produced != length) return false;
  out = std::move(buffer);
  return true;
}

StatusCode LoadPackedResource(ResourceId id, std::vector<uint8_t>& out) {
  if (UnpackResource(PackedResourceBytes(id), out)) return status::kOk;
  std::function<void()> handler;
  {
    LoaderState& state = State();
    std::lock_guard lock(state.mutex);
    handler = state.configurationErrorHandler;
  }
  // Called outside the lock: the handler releases the tables, which may load or
  // drop other blocks.
  if (handler) handler();
  return status::kSystemError;
}

void SetConfigurationErrorHandler(std::function<void()> handler) {
  LoaderState& state = State();
  std::lock_guard lock(state.mutex);
  state.configurationErrorHandler = std::move(handler);
}

void OverridePackedResource(ResourceId id, std::vector<uint8_t> packed) {
  LoaderState& state = State();
  std::lock_guard lock(state.mutex);
  if (packed.empty()) {
    state.overrides.erase(id);
  } else {
    state.overrides[id] = std::move(packed);
  }
}

}  // namespace tagwell
