// The per-user settings store on Linux: a Registry kept in a text file in the
// Windows "Registry Editor Version 5.00" export format (.reg), holding the
// HKEY_CURRENT_USER keys only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/registry.h"

namespace tagwell {

// Where the per-user store lives: $TAGWELL_CONFIG_DIR/registry.reg when that
// variable is set and not empty, else $XDG_CONFIG_HOME/tagwell/registry.reg,
// else ~/.config/tagwell/registry.reg. "" when no home folder can be found.
std::string UserRegistryPath();

// One value and one key of a .reg file.
struct RegFileValue {
  std::u16string name;  // "" is the key's default value, written as @
  RegData data;
};
struct RegFileKey {
  std::u16string path;  // with its root, e.g. HKEY_CURRENT_USER\Software\KZR
  std::vector<RegFileValue> values;  // in the order they were first written
};

// Reads the keys of a .reg file: UTF-8 (with or without BOM) or UTF-16LE with
// BOM, "Windows Registry Editor Version 5.00" or "REGEDIT4". Never fails: a line
// that cannot be understood is skipped. A key or value named twice is merged
// into its first occurrence (names compare without regard to ASCII case).
std::vector<RegFileKey> ParseRegFile(std::string_view bytes);

// The text of a .reg file holding the keys: UTF-8 without BOM, "\n" line ends.
std::string FormatRegFile(const std::vector<RegFileKey>& keys);

// A Registry backed by one .reg file. Every Open reads the file once; changes
// made through a key opened with create reach the file when the key is closed
// (the file is read again, the key's changes applied, and the result written to
// a temporary file that replaces the old one). A key opened without create is
// read-only. The file and the temporary file have mode 0600, a folder made for
// them mode 0700.
class RegistryFile final : public Registry {
 public:
  explicit RegistryFile(std::string file_path);
  std::unique_ptr<RegistryKey> Open(RegRoot root, std::u16string_view path, bool create) override;
  std::string Location() const override { return file_path_; }
  const std::string& file_path() const { return file_path_; }

 private:
  std::string file_path_;
};

}  // namespace tagwell
