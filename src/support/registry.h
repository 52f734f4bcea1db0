// The per-user settings store, modelled on the Windows registry: keys addressed
// by a root and a backslash-separated path, holding typed values. Changes made
// through an open key reach storage when the key is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tagwell {

// Predefined roots, with the Windows handle values.
enum class RegRoot : uint32_t {
  ClassesRoot = 0x80000000u,
  CurrentUser = 0x80000001u,
  LocalMachine = 0x80000002u,
  Users = 0x80000003u,
  PerformanceData = 0x80000004u,
  CurrentConfig = 0x80000005u,
  DynData = 0x80000006u,
};

// Value types, with the Windows numbers.
enum class RegType : uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  MultiSz = 7,
  Qword = 11,
};

struct RegData {
  RegType type = RegType::None;
  std::vector<uint8_t> bytes;  // the value's data as stored (REG_SZ: UTF-16LE with its terminator)
  bool operator==(const RegData&) const = default;
};

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // The value's type and data; nothing when the value does not exist.
  virtual std::optional<RegData> Query(std::u16string_view name) = 0;
  // Sets a value in the open key; false when the key was opened read-only.
  virtual bool Set(std::u16string_view name, const RegData& data) = 0;
  // Writes pending changes; returns false when they could not be stored.
  // The destructor closes too, ignoring failures.
  virtual bool Close() = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens a key. With create, a missing key (and its parents) is made.
  // Nothing when the key does not exist (and create is false) or the root is not kept.
  virtual std::unique_ptr<RegistryKey> Open(RegRoot root, std::u16string_view path, bool create) = 0;
  // Where the values are kept, for the user to find (a file path); "" when
  // the store has no such place.
  virtual std::string Location() const { return {}; }
};

// The per-user store of this process (a .reg file in the user's configuration
// folder, which the platform layer installs when it is linked in).
Registry& UserRegistry();
// Replaces the store used by UserRegistry (tests); nullptr restores the default.
void SetUserRegistry(Registry* registry);
void SetDefaultUserRegistry(Registry& registry);

}  // namespace tagwell
