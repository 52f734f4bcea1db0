// Settings: defaults, the .reg text they are saved as, the normalisation rules
// of a start, and the typed registry access.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/settings.h"
#include "fake_host.h"
#include "support/text.h"

namespace tagwell::testing {
namespace {

// The fake host keeps its registry as a .reg text file in the test folder. These helpers write
// that file before a start and read it after a save.
class SettingsTest : public ::testing::Test {
 protected:
  std::string RegFile() const { return (env.folder / "registry.reg").string(); }
  void WriteRegFile(const std::string& optionsValues) {
    // Writes the header and the Options key, followed by the given value lines, replacing any
    // earlier file.
    std::ofstream(RegFile()) << "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n"
                             << optionsValues << "\n";
  }
  std::string ReadRegFile() const {
    std::ifstream in(RegFile());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  CoreEnvironment env;
};

TEST_F(SettingsTest, FirstStartUsesDefaultsAndWritesNothing) {
  LoadSettingsStage();
  const SettingsTable& t = State().settings;
  // A start with no stored values counts as saved, so nothing is written until a setting changes.
  EXPECT_TRUE(State().settingsSaved);
  EXPECT_EQ(t.Int(PLAYLIST_DefaultFormat), 3);
  EXPECT_TRUE(t.Flag(PLAYLIST_OpenPlayListFolderAfterCreation));
  EXPECT_FALSE(t.Flag(READ_Outline));
  EXPECT_EQ(t.Text(VIEW_MultiField_Separator1), u"\u25CF");
  EXPECT_EQ(t.Text(VIEW_MultiField_Separator2), u"\n");
  EXPECT_EQ(t.Int(WRITE_DefaultEncoding230), 3);
  EXPECT_EQ(t.Int(WRITE_DefaultEncoding240), 5);
  EXPECT_EQ(t.Int(WRITE_PaddSize), 4);
  EXPECT_TRUE(t.Flag(WRITE_KeepExistingOtherFrames));
  EXPECT_TRUE(t.Flag(WRITE_PreserveFileTimes));
  // Slots 0, 2, 5 and 6 hold no value and have no registry name.
  for (int unused : {0, 2, 5, 6}) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t[unused]));
    EXPECT_TRUE(t.Name(unused).empty());
  }
  SaveSettingsIfChanged();
  EXPECT_FALSE(std::filesystem::exists(RegFile()));
}

TEST_F(SettingsTest, SavedSettingsHaveTheirExactRegistryForm) {
  LoadSettingsStage();
  State().settings[WEB_Proxy] = std::u16string(u"proxy:8080");
  // Clearing the flag forces the next save, since changing the table alone does not.
  State().settingsSaved = false;
  SaveSettingsIfChanged();
  EXPECT_TRUE(State().settingsSaved);
  // Values appear in table order. Booleans are stored as dword ffffffff or 0, and texts as
  // UTF-16LE hex without a terminator. For example, U+25CF becomes cf,25, and an empty text
  // becomes "hex:" with no bytes.
  EXPECT_EQ(ReadRegFile(),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n"
            "\"frmOptions_LastPageNum\"=dword:00000000\n"
            "\"PLAYLIST_DefaultFormat\"=dword:00000003\n"
            "\"PLAYLIST_OpenPlayListFolderAfterCreation\"=dword:ffffffff\n"
            "\"READ_Outline\"=dword:00000000\n"
            "\"READ_UseColorsToFormat\"=dword:00000000\n"
            "\"READ_CustomTemplate\"=hex:\n"
            "\"VIEW_MultiField_Separator1\"=hex:cf,25\n"
            "\"VIEW_MultiField_Separator2\"=hex:0a,00\n"
            "\"WEB_ProxyUse\"=dword:00000000\n"
            "\"WEB_Proxy\"=hex:70,00,72,00,6f,00,78,00,79,00,3a,00,38,00,30,00,38,00,30,00\n"
            "\"WEB_ProxyUserName\"=hex:\n"
            "\"WEB_ProxyUserPassword\"=hex:\n"
            "\"WRITE_Compress\"=dword:00000000\n"
            "\"WRITE_DefaultEncoding230\"=dword:00000003\n"
            "\"WRITE_DefaultEncoding240\"=dword:00000005\n"
            "\"WRITE_PaddSize\"=dword:00000004\n"
            "\"WRITE_KeepExistingOtherFrames\"=dword:ffffffff\n"
            "\"WRITE_PreserveFileTimes\"=dword:ffffffff\n"
            "\"GENERAL_CodePage\"=dword:00000000\n"
            "\n");
  // A second start reads back what was saved; Booleans come back as -1 / 0.
  ResetState();
  // Reloads from the file just written, with the in-memory state reset first.
  LoadSettingsStage();
  const SettingsTable& t = State().settings;
  EXPECT_EQ(t.Text(WEB_Proxy), u"proxy:8080");
  // A stored ffffffff is read back as the number -1, which Flag treats as true.
  EXPECT_EQ(std::get<int32_t>(t[PLAYLIST_OpenPlayListFolderAfterCreation]), -1);
  EXPECT_TRUE(t.Flag(PLAYLIST_OpenPlayListFolderAfterCreation));
  EXPECT_EQ(t.Text(VIEW_MultiField_Separator1), u"\u25CF");
}

TEST_F(SettingsTest, NormalisationOfStoredValues) {
  struct Case {
    const char* stored;
    int setting;
    std::u16string expected;  // text form after the start
  } cases[] = {
      {"\"WRITE_PaddSize\"=dword:00000007", WRITE_PaddSize, u"4"},
      {"\"WRITE_PaddSize\"=dword:00000001", WRITE_PaddSize, u"4"},
      {"\"WRITE_PaddSize\"=hex:61,00,62,00", WRITE_PaddSize, u"4"},
      {"\"WRITE_PaddSize\"=dword:00000006", WRITE_PaddSize, u"6"},
      {"\"WRITE_PaddSize\"=hex:32,00", WRITE_PaddSize, u"2"},
      {"\"PLAYLIST_DefaultFormat\"=dword:ffffffff", PLAYLIST_DefaultFormat, u"3"},
      {"\"PLAYLIST_DefaultFormat\"=dword:00000004", PLAYLIST_DefaultFormat, u"3"},
      {"\"PLAYLIST_DefaultFormat\"=dword:00000000", PLAYLIST_DefaultFormat, u"0"},
      {"\"WRITE_KeepExistingOtherFrames\"=dword:00000000", WRITE_KeepExistingOtherFrames, u"True"},
      {"\"VIEW_MultiField_Separator1\"=hex:2c,00,2c,00", VIEW_MultiField_Separator1, u"\u25CF"},
      {"\"VIEW_MultiField_Separator1\"=hex:3b,00", VIEW_MultiField_Separator1, u";"},
      {"\"VIEW_MultiField_Separator2\"=hex:", VIEW_MultiField_Separator2, u"\n"},
      {"\"frmOptions_LastPageNum\"=dword:00000002", frmOptions_LastPageNum, u"0"},
      {"\"WEB_Proxy\"=hex:20,00,68,00,3a,00,31,00,20,00", WEB_Proxy, u"h:1"},
      {"\"WEB_ProxyUserName\"=\"  me \"", WEB_ProxyUserName, u"me"},
      // REG_SZ written by hand is read without its terminator.
      {"\"WEB_Proxy\"=\"host:3128\"", WEB_Proxy, u"host:3128"},
      {"\"READ_CustomTemplate\"=\"/srv/lists/my template.xltx\"", READ_CustomTemplate,
       u"/srv/lists/my template.xltx"},
      // Values of other types are ignored: the default stays.
      {"\"READ_Outline\"=hex(7):61,00,00,00,00,00", READ_Outline, u"False"},
      {"\"WRITE_DefaultEncoding240\"=hex(b):01,00,00,00,00,00,00,00", WRITE_DefaultEncoding240, u"5"},
      // The code page: a whole number up to 65535, else the locale's default (0).
      {"\"GENERAL_CodePage\"=dword:000004e3", GENERAL_CodePage, u"1251"},
      {"\"GENERAL_CodePage\"=dword:00010000", GENERAL_CodePage, u"0"},
      {"\"GENERAL_CodePage\"=dword:ffffffff", GENERAL_CodePage, u"0"},
      {"\"GENERAL_CodePage\"=hex:61,00", GENERAL_CodePage, u"0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case starts from fresh state and a rewritten file, so one case's values cannot carry
    // into the next.
    ResetState();
    WriteRegFile(std::string(c.stored) + "\n");
    LoadSettingsStage();
    EXPECT_EQ(State().settings.Text(c.setting), c.expected);
    // The stored code page is the one in force from the start.
    if (c.setting == GENERAL_CodePage) {
      // For example, dword 000004e3 is 1251, which becomes both the stored setting and the active
      // code page. 00010000 is 65536, which is over the limit, so the code page is 0.
      EXPECT_EQ(Decimal(static_cast<int32_t>(State().codePage)), c.expected);
    }
  }
}

TEST_F(SettingsTest, PlaceholderTemplateBecomesTheShippedTemplateWhenPresent) {
  // The trailing slash is needed because the template path is made by appending the file name to
  // this folder.
  State().installFolder = FromUtf8(env.folder.string() + "/");
  LoadSettingsStage();
  // Without the shipped template file, the placeholder becomes an empty text.
  EXPECT_EQ(State().settings.Text(READ_CustomTemplate), u"");

  std::ofstream(env.folder / "tagwell.xltx") << "x";
  // Once the template exists, a missing value, "1" or "X" is each replaced by the template's full
  // path.
  for (const char* stored : {"", "\"READ_CustomTemplate\"=hex:31,00", "\"READ_CustomTemplate\"=hex:58,00"}) {
    ResetState();
    State().installFolder = FromUtf8(env.folder.string() + "/");
    WriteRegFile(stored);
    LoadSettingsStage();
    EXPECT_EQ(State().settings.Text(READ_CustomTemplate), FromUtf8((env.folder / "tagwell.xltx").string()))
        << stored;
  }
  ResetState();
  // An explicitly empty stored text stays empty even though the template file still exists.
  WriteRegFile("\"READ_CustomTemplate\"=hex:");
  LoadSettingsStage();
  EXPECT_EQ(State().settings.Text(READ_CustomTemplate), u"");
}

TEST_F(SettingsTest, DamagedFileKeepsDefaults) {
  // The explicit length keeps the zero byte, which would otherwise end the string, and writes the
  // bytes raw in binary mode.
  std::ofstream(RegFile(), std::ios::binary) << std::string("\xff\xfe\x00garbage[[[\n\"WRITE_PaddSize\"=dword:zz\n\"READ_Outline\"=dword:ffffffff", 70);
  LoadSettingsStage();
  // Nothing from the damaged file is applied, not even the readable lines, and the defaults still
  // count as saved.
  EXPECT_EQ(State().settings.Int(WRITE_PaddSize), 4);
  EXPECT_TRUE(State().settingsSaved);
}

TEST_F(SettingsTest, RegistryValueTypesAndStatuses) {
  const std::u16string key = u"Software\\Test";
  SettingValue v = std::u16string(u"abc");
  // The last argument chooses reading (true) or writing (false). These calls return -1 for a write
  // to the Users root, an unknown root number, and a read from a missing key.
  EXPECT_EQ(RegistryValue(RegRoot::Users, key, u"x", v, false), -1);
  EXPECT_EQ(RegistryValue(0x12345u, key, u"x", v, true), -1);
  EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, key, u"x", v, true), -1);  // key missing

  struct Case {
    const char16_t* name;
    SettingValue value;
    RegType type;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {u"text", std::u16string(u"ab"), RegType::Sz, {'a', 0, 'b', 0}},
      {u"withNul", std::u16string(u"a\0b", 3), RegType::Binary, {'a', 0, 0, 0, 'b', 0}},
      {u"empty", std::u16string(), RegType::Binary, {}},
      {u"yes", true, RegType::Dword, {0xff, 0xff, 0xff, 0xff}},
      {u"number", int32_t{258}, RegType::Dword, {2, 1, 0, 0}},
  };
  for (auto& c : cases) {
    SettingValue value = c.value;
    EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, key, c.name, value, false), 0);
    auto k = env.registry->Open(RegRoot::CurrentUser, key, false);
    ASSERT_NE(k, nullptr);
    const auto data = k->Query(c.name);
    ASSERT_TRUE(data.has_value()) << ToUtf8(c.name);
    EXPECT_EQ(data->type, c.type) << ToUtf8(c.name);
    EXPECT_EQ(data->bytes, c.bytes) << ToUtf8(c.name);
  }
  SettingValue none;
  // A value with no type cannot be written.
  EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, key, u"none", none, false), -1);

  // Reading back: the REG_SZ without terminator keeps its last character.
  SettingValue back;
  EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, key, u"text", back, true), 0);
  EXPECT_EQ(std::get<std::u16string>(back), u"ab");
  EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, key, u"number", back, true), 0);
  EXPECT_EQ(std::get<int32_t>(back), 258);
  // An existing key with a missing value returns 2, unlike a missing key, which returns -1.
  EXPECT_EQ(RegistryValue(RegRoot::CurrentUser, key, u"missing", back, true), 2);
}

TEST_F(SettingsTest, RegSzReadingRules) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::u16string expected;
  } cases[] = {
      {{}, u""},
      {{0, 0}, u""},
      {{'x', 0}, u""},  // two bytes or fewer are an empty text
      {{'a', 0, 'b', 0, 0, 0}, u"ab"},
      {{'a', 0, 'b', 0}, u"ab"},
      {{'a', 0, 'b', 0, 'c'}, u"ab"},  // a stray odd byte is dropped
  };
  for (const auto& c : cases) {
    SettingValue v;
    ASSERT_TRUE(RegDataToValue(RegData{RegType::Sz, c.bytes}, v));
    EXPECT_EQ(std::get<std::u16string>(v), c.expected);
  }
  SettingValue v;
  // Only REG_SZ here, and only a 4-byte DWORD, can be turned into a value. Other types and a short
  // DWORD are refused.
  EXPECT_FALSE(RegDataToValue(RegData{RegType::MultiSz, {0, 0}}, v));
  EXPECT_FALSE(RegDataToValue(RegData{RegType::Dword, {1, 2}}, v));
}

}  // namespace
}  // namespace tagwell::testing
