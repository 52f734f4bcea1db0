// The SettingsTable data type: each entry's default and registry value name,
// and the typed reads (flag, number, text) that every command uses.

#include "support/settings_table.h"

#include <cmath>
#include <string>

#include "support/text.h"

namespace tagwell {
namespace {

// One row of the defaults: the entry's index in entries_, its registry value name, and a default
// whose variant alternative fixes the type the entry starts with.
struct SettingDefault {
  int index;
  const char16_t* name;
  SettingValue value;
};

// Nineteen rows, for indexes 1, 3, 4 and 7 to 22. Indexes 0, 2, 5 and 6 have no row, so
// SetDefaults leaves them with no value and an empty name.
const SettingDefault kDefaults[] = {
    {frmOptions_LastPageNum, u"frmOptions_LastPageNum", int32_t{0}},
    {PLAYLIST_DefaultFormat, u"PLAYLIST_DefaultFormat", int32_t{3}},
    {PLAYLIST_OpenPlayListFolderAfterCreation, u"PLAYLIST_OpenPlayListFolderAfterCreation", true},
    {READ_Outline, u"READ_Outline", false},
    {READ_UseColorsToFormat, u"READ_UseColorsToFormat", false},
    {READ_CustomTemplate, u"READ_CustomTemplate", std::u16string(u"1")},
    {VIEW_MultiField_Separator1, u"VIEW_MultiField_Separator1", std::u16string(u"\u25CF")},
    {VIEW_MultiField_Separator2, u"VIEW_MultiField_Separator2", std::u16string(u"\n")},
    {WEB_ProxyUse, u"WEB_ProxyUse", false},
    {WEB_Proxy, u"WEB_Proxy", std::u16string()},
    {WEB_ProxyUserName, u"WEB_ProxyUserName", std::u16string()},
    {WEB_ProxyUserPassword, u"WEB_ProxyUserPassword", std::u16string()},
    {WRITE_Compress, u"WRITE_Compress", false},
    {WRITE_DefaultEncoding230, u"WRITE_DefaultEncoding230", int32_t{3}},
    {WRITE_DefaultEncoding240, u"WRITE_DefaultEncoding240", int32_t{5}},
    {WRITE_PaddSize, u"WRITE_PaddSize", int32_t{4}},
    {WRITE_KeepExistingOtherFrames, u"WRITE_KeepExistingOtherFrames", true},
    {WRITE_PreserveFileTimes, u"WRITE_PreserveFileTimes", true},
    {GENERAL_CodePage, u"GENERAL_CodePage", int32_t{0}},
};

}  // namespace

// Every entry is cleared first, so an index without a row ends up empty even if it held a value
// before. Each row then overwrites its own entry.
void SettingsTable::SetDefaults() {
  for (auto& e : entries_) e = SettingEntry{};
  for (const auto& d : kDefaults) entries_[d.index] = SettingEntry{d.value, d.name};
  loaded_ = true;
}

void SettingsTable::Release() {
  for (auto& e : entries_) e = SettingEntry{};
  loaded_ = false;
}

// Text counts by its leading number only: "2.5" and "-1" are true, while "0", "" and "abc" are
// false. An entry with no value is false.
bool SettingsTable::Flag(int index) const {
  const SettingValue& v = entries_[index].value;
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  if (const int32_t* i = std::get_if<int32_t>(&v)) return *i != 0;
  if (const std::u16string* s = std::get_if<std::u16string>(&v)) return LeadingNumber(*s) != 0;
  return false;
}

// A true Boolean gives -1. Text gives its leading number rounded in the current rounding mode (by
// default ties go to even, so "2.5" gives 2 and "3.5" gives 4). A number beyond the int32 range,
// such as "3000000000", gives 0.
int32_t SettingsTable::Int(int index) const {
  const SettingValue& v = entries_[index].value;
  if (const bool* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  if (const int32_t* i = std::get_if<int32_t>(&v)) return *i;
  if (const std::u16string* s = std::get_if<std::u16string>(&v)) {
    const double d = LeadingNumber(*s);
    if (d > INT32_MAX || d < INT32_MIN) return 0;
    return static_cast<int32_t>(std::nearbyint(d));
  }
  return 0;
}

std::u16string SettingsTable::Text(int index) const { return SettingText(entries_[index].value); }

// An entry with no value reads as empty text; an integer reads as its decimal digits, so -7 gives
// "-7".
std::u16string SettingText(const SettingValue& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? u"True" : u"False";
  if (const int32_t* i = std::get_if<int32_t>(&value)) return FromUtf8(std::to_string(*i));
  if (const std::u16string* s = std::get_if<std::u16string>(&value)) return *s;
  return {};
}

// Scans blanks, one sign, digits, then a point and its digits, stopping at the first other
// character. "  -12.5kbps" gives -12.5 and ".5" gives 0.5, while "-" or "." alone gives 0 because
// no digit was seen. No exponent is read.
double LeadingNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  double value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    value = value * 10 + (text[i++] - u'0');
    any = true;
  }
  if (i < text.size() && text[i] == u'.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, scale /= 10) {
      value += (text[i] - u'0') * scale;
      any = true;
    }
  }
  if (!any) return 0;
  return negative ? -value : value;
}

}  // namespace tagwell
