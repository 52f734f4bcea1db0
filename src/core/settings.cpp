// Settings persistence: the typed registry access and the rules that load,
// normalise and save the SettingsTable.

#include "core/settings.h"

#include <sys/stat.h>

#include <cmath>

#include "core/addin_state.h"
#include "support/text.h"

namespace tagwell {
namespace {


// Default for Separator1 when the stored text is not exactly one character; the same character as
// the options dialog's kDefaultSeparator.
const std::u16string kSeparator1Default = u"\u25CF";
const std::u16string kSeparator2Default = u"\n";

// Windows error codes the store's failures map to.
constexpr int32_t kErrorFileNotFound = 2;
// Returned by RegistryValue when Set or Close fails; kErrorFileNotFound is returned when a read
// finds no value of that name.
constexpr int32_t kErrorWriteFault = 29;

// Raw root values outside these enumerators make RegistryValue return -1 before the registry is
// opened.
bool IsPredefinedRoot(uint32_t root) {
  switch (static_cast<RegRoot>(root)) {
    case RegRoot::ClassesRoot:
    case RegRoot::CurrentUser:
    case RegRoot::LocalMachine:
    case RegRoot::PerformanceData:
    case RegRoot::CurrentConfig:
    case RegRoot::DynData:
      return true;
    default:
      return false;
  }
}

// Low byte first and no terminator appended, so "ab" gives four bytes.
std::vector<uint8_t> Utf16LeBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// Reads whole byte pairs only, so an odd trailing byte is dropped; five bytes give two units.
std::u16string TextFromUtf16Le(const std::vector<uint8_t>& bytes, size_t byteCount) {
  std::u16string text;
  text.reserve(byteCount / 2);
  for (size_t i = 0; i + 1 < byteCount; i += 2) {
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

// Little-endian: 0x12345678 is stored as 78 56 34 12.
RegData DwordData(uint32_t v) {
  return {RegType::Dword,
          {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           static_cast<uint8_t>(v >> 24)}};
}

// The data a setting is saved as: numbers and Booleans as REG_DWORD, every text
// as REG_BINARY of its UTF-16LE units; nothing for an unused entry.
std::optional<RegData> SettingData(const SettingValue& value) {
  // True is saved as 0xFFFFFFFF, which RegDataToValue reads back as the int32_t -1, not as a bool.
  if (const bool* b = std::get_if<bool>(&value)) return DwordData(*b ? 0xFFFFFFFFu : 0u);
  if (const int32_t* i = std::get_if<int32_t>(&value)) return DwordData(static_cast<uint32_t>(*i));
  if (const std::u16string* s = std::get_if<std::u16string>(&value)) {
    return RegData{RegType::Binary, Utf16LeBytes(*s)};
  }
  return std::nullopt;
}

// Only a regular file counts; a folder at the path is treated as missing.
bool FileExists(const std::u16string& path) {
  struct stat st;
  return stat(ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// VB-style Trim: spaces only.
std::u16string TrimSpaces(std::u16string_view text) {
  // Only spaces are stripped; tabs and line breaks stay.
  size_t b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  return std::u16string(text.substr(b, e - b));
}

}  // namespace


// Every DWORD becomes int32_t, whether it was saved from a number or a Boolean; other registry
// types give false and leave value untouched.
bool RegDataToValue(const RegData& data, SettingValue& value) {
  switch (data.type) {
    case RegType::Dword: {
      // A DWORD shorter than four bytes is refused rather than padded.
      if (data.bytes.size() < 4) return false;
      const uint32_t v = data.bytes[0] | (data.bytes[1] << 8) | (data.bytes[2] << 16) |
                         (static_cast<uint32_t>(data.bytes[3]) << 24);
      value = static_cast<int32_t>(v);
      return true;
    }
    case RegType::Binary:
      value = TextFromUtf16Le(data.bytes, data.bytes.size());
      return true;
    case RegType::Sz: {
      // Two bytes or fewer are an empty text. The terminator is dropped when it is
      // there; a value written without one keeps its last character.
      if (data.bytes.size() <= 2) {
        value = std::u16string();
        return true;
      }
      std::u16string text = TextFromUtf16Le(data.bytes, data.bytes.size());
      if (!text.empty() && text.back() == u'\0') text.pop_back();
      value = std::move(text);
      return true;
    }
    default:
      return false;
  }
}

int32_t RegistryValue(uint32_t root, std::u16string_view keyPath, std::u16string_view name,
                      SettingValue& value, bool read) {
  // A read distinguishes a key that cannot be opened (-1) from an absent value (2).
  if (!IsPredefinedRoot(root)) return -1;
  Registry& registry = UserRegistry();
  if (read) {
    auto key = registry.Open(static_cast<RegRoot>(root), keyPath, false);
    if (!key) return -1;
    const auto data = key->Query(name);
    if (!data) return kErrorFileNotFound;
    return RegDataToValue(*data, value) ? 0 : -1;
  }

  RegData data;
  if (const bool* b = std::get_if<bool>(&value)) {
    data = DwordData(*b ? 0xFFFFFFFFu : 0u);
  } else if (const int32_t* i = std::get_if<int32_t>(&value)) {
    data = DwordData(static_cast<uint32_t>(*i));
  } else if (const std::u16string* s = std::get_if<std::u16string>(&value)) {
    // An empty text or one holding a NUL is written as BINARY; any other text is written as SZ.
    if (s->empty() || s->find(u'\0') != std::u16string::npos) {
      data = RegData{RegType::Binary, Utf16LeBytes(*s)};
    } else {
      data = RegData{RegType::Sz, Utf16LeBytes(*s)};  // no terminator counted
    }
  } else {
    return -1;
  }
  auto key = registry.Open(static_cast<RegRoot>(root), keyPath, true);
  if (!key) return -1;
  // Writing an equal value would only rewrite the store: skip it.
  if (auto existing = key->Query(name); existing && *existing == data) return 0;
  // A failure of either Set or Close maps to the same write-fault code.
  if (!key->Set(name, data)) return kErrorWriteFault;
  return key->Close() ? 0 : kErrorWriteFault;
}

// Forwards to the raw-root overload, so predefined-root checking happens in one place.
int32_t RegistryValue(RegRoot root, std::u16string_view keyPath, std::u16string_view name,
                      SettingValue& value, bool read) {
  return RegistryValue(static_cast<uint32_t>(root), keyPath, name, value, read);
}

// A missing key leaves the table as it is; unnamed entries are skipped, and a value of an
// unhandled type keeps the entry's previous value.
void LoadSettings() {
  SettingsTable& table = State().settings;
  auto key = UserRegistry().Open(RegRoot::CurrentUser, kSettingsKeyPath, false);
  if (!key) return;
  for (int i = 0; i < kSettingCount; ++i) {
    if (table.Name(i).empty()) continue;
    const auto data = key->Query(table.Name(i));
    if (!data) continue;
    SettingValue v;
    if (RegDataToValue(*data, v)) table[i] = std::move(v);
  }
}

// Failures of individual Set calls are ignored; the key is closed once after all entries are
// written.
void SaveSettings() {
  const SettingsTable& table = State().settings;
  auto key = UserRegistry().Open(RegRoot::CurrentUser, kSettingsKeyPath, true);
  if (!key) return;
  for (int i = 0; i < kSettingCount; ++i) {
    if (table.Name(i).empty()) continue;
    if (const auto data = SettingData(table[i])) key->Set(table.Name(i), *data);
  }
  key->Close();
}

void SaveSettingsIfChanged() {
  AddInState& s = State();
  // The flag is set even when the table was never loaded, so later calls save nothing until
  // something clears it.
  if (!s.settingsSaved && s.settings.Loaded()) SaveSettings();
  s.settingsSaved = true;
}

void NormaliseSettings() {
  AddInState& s = State();
  SettingsTable& t = s.settings;

  // A one-character template (the default "1" included) stands for the
  // template shipped in the install folder, when there is one.
  if (t.Text(READ_CustomTemplate).size() == 1) {
    // The install folder is joined directly to the file name, with no separator inserted between
    // them.
    std::u16string path = s.installFolder.empty() ? u"" : s.installFolder + std::u16string(kDefaultTemplateName);
    t[READ_CustomTemplate] = (!path.empty() && FileExists(path)) ? path : std::u16string();
  }

  // The options dialog always starts on its first page after a start, whatever page was stored.
  t[frmOptions_LastPageNum] = int32_t{0};

  for (int i : {WEB_Proxy, WEB_ProxyUserName, WEB_ProxyUserPassword}) {
    t[i] = TrimSpaces(t.Text(i));
  }

  t[WRITE_KeepExistingOtherFrames] = true;

  // Any text other than one character is replaced, so "" or ", " become the default.
  if (t.Text(VIEW_MultiField_Separator1).size() != 1) t[VIEW_MultiField_Separator1] = kSeparator1Default;
  else t[VIEW_MultiField_Separator1] = t.Text(VIEW_MultiField_Separator1);
  if (t.Text(VIEW_MultiField_Separator2).size() != 1) t[VIEW_MultiField_Separator2] = kSeparator2Default;
  else t[VIEW_MultiField_Separator2] = t.Text(VIEW_MultiField_Separator2);

  // Values 2..6 are rounded with nearbyint, which under the default rounding mode rounds halves to
  // even: "4.5" gives 4, while "7" or "abc" give 4 as the fallback.
  const double padd = LeadingNumber(t.Text(WRITE_PaddSize));
  t[WRITE_PaddSize] = (padd >= 2 && padd <= 6) ? static_cast<int32_t>(std::nearbyint(padd)) : int32_t{4};

  // "2.6" gives 3; anything outside 0..3 also gives 3.
  const double format = LeadingNumber(t.Text(PLAYLIST_DefaultFormat));
  t[PLAYLIST_DefaultFormat] =
      (format >= 0 && format <= 3) ? static_cast<int32_t>(std::nearbyint(format)) : int32_t{3};

  // A code page is a whole number up to 65535; anything else is the locale's default.
  const double codePage = LeadingNumber(t.Text(GENERAL_CodePage));
  // "1252" stays 1252; "1252.5", "-1" and "70000" all become 0.
  t[GENERAL_CodePage] = (codePage >= 0 && codePage <= 65535 && codePage == std::floor(codePage))
                            ? static_cast<int32_t>(codePage)
                            : int32_t{0};
}

void LoadSettingsStage() {
  AddInState& s = State();
  // Defaults come first so entries missing from the registry keep them; normalisation runs after
  // loading so it sees the stored values.
  s.settings.SetDefaults();
  LoadSettings();
  NormaliseSettings();
  // Whether it can be used is checked before each command that converts text.
  s.codePage = static_cast<uint32_t>(s.settings.Int(GENERAL_CodePage));
  // Marks the freshly loaded table as having nothing to save.
  s.settingsSaved = true;
}

// Returns the shared table itself, so changes made through it affect what SaveSettings writes.
SettingsTable& CurrentSettings() { return State().settings; }

}  // namespace tagwell
