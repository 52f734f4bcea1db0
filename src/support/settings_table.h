// The SettingsTable: 23 entries (4 unused), each a value and the name of its
// value in the per-user registry, with typed reads; persistence lives with the add-in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tagwell {

// A setting's value: none (unused entry), Boolean, 32-bit integer or text.
using SettingValue = std::variant<std::monostate, bool, int32_t, std::u16string>;

// Setting indexes, named as their registry values.
enum Setting : int32_t {
  frmOptions_LastPageNum = 1,
  PLAYLIST_DefaultFormat = 3,
  PLAYLIST_OpenPlayListFolderAfterCreation = 4,
  READ_Outline = 7,
  READ_UseColorsToFormat = 8,
  READ_CustomTemplate = 9,
  VIEW_MultiField_Separator1 = 10,
  VIEW_MultiField_Separator2 = 11,
  WEB_ProxyUse = 12,
  WEB_Proxy = 13,
  WEB_ProxyUserName = 14,
  WEB_ProxyUserPassword = 15,
  WRITE_Compress = 16,
  WRITE_DefaultEncoding230 = 17,
  WRITE_DefaultEncoding240 = 18,
  WRITE_PaddSize = 19,
  WRITE_KeepExistingOtherFrames = 20,
  WRITE_PreserveFileTimes = 21,
  // The 8-bit code page for tag text chosen in the options (0: the locale's
  // default); each command starts with it in force.
  GENERAL_CodePage = 22,
};

inline constexpr int kSettingCount = 23;

struct SettingEntry {
  SettingValue value;
  std::u16string name;  // empty for the unused entries 0, 2, 5, 6
};

class SettingsTable {
 public:
  // Fills every entry with its default and registry value name.
  void SetDefaults();
  void Release();
  bool Loaded() const { return loaded_; }

  SettingValue& operator[](int index) { return entries_[index].value; }
  const SettingValue& operator[](int index) const { return entries_[index].value; }
  const std::u16string& Name(int index) const { return entries_[index].name; }

  // Typed reads: a Boolean is any non-zero number or True; an integer from a
  // Boolean is -1/0; text of a number or Boolean is its text form.
  bool Flag(int index) const;
  int32_t Int(int index) const;
  std::u16string Text(int index) const;

 private:
  std::array<SettingEntry, kSettingCount> entries_;
  bool loaded_ = false;
};

// The text form of a value, as the settings' normalisation reads it.
std::u16string SettingText(const SettingValue& value);
// The leading number of a text (blanks, sign, digits, optional fraction); 0 when none.
double LeadingNumber(std::u16string_view text);

}  // namespace tagwell
