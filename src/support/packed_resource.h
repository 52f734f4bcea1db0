// The four read-only data blocks carried inside the library, each stored as a
// 4-byte little-endian unpacked length followed by a zlib stream, and the loader
// that unpacks them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "support/status.h"

namespace tagwell {

enum class ResourceId : int {
  Messages = 10001,
  Genres = 10002,
  Catalogue = 10003,
  Ribbon = 10004,
};

// The packed bytes of a block as embedded in the library (or as overridden).
std::span<const uint8_t> PackedResourceBytes(ResourceId id);

// Unpacks a block into `out` (exactly the announced length). Returns status::kOk,
// or status::kSystemError (5) when the stream does not inflate to that length;
// then the configuration-error handler is called before returning.
StatusCode LoadPackedResource(ResourceId id, std::vector<uint8_t>& out);

// Unpacks raw packed bytes without reporting; false on any damage.
bool UnpackResource(std::span<const uint8_t> packed, std::vector<uint8_t>& out);

// Called (not silently) when a block cannot be unpacked; the add-in core installs it.
void SetConfigurationErrorHandler(std::function<void()> handler);

// Tests: replace the packed bytes of a block; an empty vector restores the embedded one.
void OverridePackedResource(ResourceId id, std::vector<uint8_t> packed);

}  // namespace tagwell
