// Settings persistence: loading the SettingsTable with its normalisation rules,
// saving at disconnection, and the typed registry access shared with other commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/registry.h"
#include "support/settings_table.h"

namespace tagwell {

inline constexpr std::u16string_view kSettingsKeyPath = u"Software\\KZR\\tagwell\\Options";
// The template looked for in the install folder when READ_CustomTemplate is a
// one-character placeholder.
inline constexpr std::u16string_view kDefaultTemplateName = u"tagwell.xltx";

// Converts registry data to a setting value by the reading rules; nothing for
// types that are not handled.
bool RegDataToValue(const RegData& data, SettingValue& value);

// Reads (read = true) or writes one registry value. Returns 0 on success, -1 when
// refused (a root that is not a predefined one, a key that cannot be opened, a
// type not handled), otherwise the store's error code.
int32_t RegistryValue(RegRoot root, std::u16string_view keyPath, std::u16string_view name,
                      SettingValue& value, bool read);
// The same with a raw root handle value (roots other than the predefined ones give -1).
int32_t RegistryValue(uint32_t root, std::u16string_view keyPath, std::u16string_view name,
                      SettingValue& value, bool read);

// Stage 4: defaults, load from the registry, normalise; settingsSaved := true.
// The stored code page becomes the one in force.
void LoadSettingsStage();
// Reads every used entry from the registry into the table (no normalisation).
void LoadSettings();
// Writes every used entry; texts as REG_BINARY, numbers and Booleans as REG_DWORD.
void SaveSettings();
// Saves when something changed since the last load or save.
void SaveSettingsIfChanged();
// Applies the normalisation rules of a start, in their order.
void NormaliseSettings();

// The settings in force. The front-ends read them, and make one-run overrides
// that they put back before the settings may be saved.
SettingsTable& CurrentSettings();

}  // namespace tagwell
