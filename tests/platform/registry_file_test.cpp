// Tests of the .reg file settings store: the exact text written, reading files
// from other writers (UTF-16LE, REGEDIT4, wrapped hex), tolerance of damage, and
// the file's safe replacement.

#include "platform/registry_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tagwell {
namespace {

namespace fs = std::filesystem;

// Path used by most tests; it is relative to the current-user root, which the file writes as
// HKEY_CURRENT_USER.
constexpr std::u16string_view kOptions = u"Software\\KZR\\tagwell\\Options";

// Little-endian four bytes: 0x00ABCDEF becomes EF CD AB 00, which the file shows as
// dword:00abcdef.
RegData Dword(uint32_t v) {
  return {RegType::Dword,
          {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           static_cast<uint8_t>(v >> 24)}};
}

RegData Binary(std::vector<uint8_t> bytes) { return {RegType::Binary, std::move(bytes)}; }

// REG_SZ data as the Windows API returns it: UTF-16LE plus a 2-byte terminator.
RegData Sz(std::u16string_view text, RegType type = RegType::Sz) {
  // Each UTF-16 unit is stored low byte first, and a surrogate pair goes in as its two units; u""
  // gives just the two terminator bytes.
  RegData d{type, {}};
  for (char16_t c : text) {
    d.bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    d.bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  d.bytes.push_back(0);
  d.bytes.push_back(0);
  return d;
}

// Binary mode, so CR LF line ends and byte order marks are compared byte for byte.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Truncates, so each case fully replaces the previous file; binary mode keeps "\n" and "\r\n"
// exactly as given.
void WriteText(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Each test gets its own new temporary folder, removed afterwards, so tests never see each other's
// files.
class RegistryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tagwell-registry-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place and creates a folder with a unique name; the edited buffer
    // then becomes dir_.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The file does not exist yet; tests create it by writing, and one test points file_ elsewhere
    // before writing.
    file_ = dir_ / "registry.reg";
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form never throws, so a failed removal cannot make TearDown fail.
    fs::remove_all(dir_, ec);
  }

  // The value as a fresh read-only open of the file sees it.
  std::optional<RegData> Read(std::u16string_view key, std::u16string_view name) {
    // A new RegistryFile each time, so the result reflects what is on disk and not what another
    // instance holds in memory.
    RegistryFile reg(file_.string());
    // Opened without create, so a missing file or key gives nullopt.
    auto k = reg.Open(RegRoot::CurrentUser, key, false);
    if (!k) return std::nullopt;
    return k->Query(name);
  }

  // Writes all values through one writable key and reports the outcome of Close, which is when the
  // file is written; the first failing Set returns false straight away.
  bool WriteValues(std::u16string_view key, const std::vector<RegFileValue>& values) {
    RegistryFile reg(file_.string());
    auto k = reg.Open(RegRoot::CurrentUser, key, true);
    if (!k) return false;
    for (const auto& v : values) {
      if (!k->Set(v.name, v.data)) return false;
    }
    return k->Close();
  }

  fs::path dir_;
  fs::path file_;
};

// How each kind of data is written, and that it reads back the same.
TEST_F(RegistryFileTest, WritesEachTypeInRegeditFormAndReadsItBack) {
  // Each case pairs a value with the exact line it must produce.
  struct Case {
    std::u16string name;
    RegData data;
    std::string line;
  };
  // Four-byte DWORDs use the dword: form. REG_SZ data uses the quoted form only when it is
  // terminated, has even length, holds no inner NUL, no line break and no lone surrogate; then it
  // is written as UTF-8 with backslash and quote escaped, and otherwise as hex(1). A three-byte
  // DWORD becomes hex(4), and the empty name is written as @.
  const std::vector<Case> cases = {
      {u"True", Dword(0xFFFFFFFFu), "\"True\"=dword:ffffffff"},
      {u"Zero", Dword(0), "\"Zero\"=dword:00000000"},
      {u"Mixed", Dword(0x00ABCDEFu), "\"Mixed\"=dword:00abcdef"},
      {u"Sep1", Binary({0xCF, 0x25}), "\"Sep1\"=hex:cf,25"},
      {u"Empty", Binary({}), "\"Empty\"=hex:"},
      {u"Text", Sz(u"C:\\Music \"best\""), "\"Text\"=\"C:\\\\Music \\\"best\\\"\""},
      {u"Unicode", Sz(u"\u00e9\u25cf\U0001F3B5"), "\"Unicode\"=\"\xC3\xA9\xE2\x97\x8F\xF0\x9F\x8E\xB5\""},
      {u"OnlyTerminator", Sz(u""), "\"OnlyTerminator\"=\"\""},
      {u"LineBreak", Sz(u"a\nb"), "\"LineBreak\"=hex(1):61,00,0a,00,62,00,00,00"},
      {u"NoTerminator", {RegType::Sz, {0x61, 0x00}}, "\"NoTerminator\"=hex(1):61,00"},
      {u"OddLength", {RegType::Sz, {0x61, 0x00, 0x00}}, "\"OddLength\"=hex(1):61,00,00"},
      {u"InnerNul", {RegType::Sz, {0x61, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00}},
       "\"InnerNul\"=hex(1):61,00,00,00,62,00,00,00"},
      {u"LoneSurrogate", {RegType::Sz, {0x00, 0xD8, 0x00, 0x00}}, "\"LoneSurrogate\"=hex(1):00,d8,00,00"},
      {u"Expand", Sz(u"%H%", RegType::ExpandSz), "\"Expand\"=hex(2):25,00,48,00,25,00,00,00"},
      {u"Multi", {RegType::MultiSz, {0x61, 0, 0, 0, 0, 0}}, "\"Multi\"=hex(7):61,00,00,00,00,00"},
      {u"Qword", {RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}}, "\"Qword\"=hex(b):01,02,03,04,05,06,07,08"},
      {u"ShortDword", {RegType::Dword, {1, 2, 3}}, "\"ShortDword\"=hex(4):01,02,03"},
      {u"NoneType", {RegType::None, {0xFF}}, "\"NoneType\"=hex(0):ff"},
      {u"Odd\\\"Name", Dword(1), "\"Odd\\\\\\\"Name\"=dword:00000001"},
      {u"", Dword(2), "@=dword:00000002"},
  };
  std::vector<RegFileValue> values;
  // Header, blank line and key line; each value adds one line, and a blank line closes the key.
  std::string expected = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n";
  for (const auto& c : cases) {
    values.push_back({c.name, c.data});
    expected += c.line + "\n";
  }
  expected += "\n";
  ASSERT_TRUE(WriteValues(kOptions, values));
  EXPECT_EQ(ReadText(file_), expected);
  for (const auto& c : cases) {
    // Every value reads back with its type and raw bytes, including those that fell back to a hex
    // form.
    EXPECT_EQ(Read(kOptions, c.name), std::optional<RegData>(c.data)) << c.line;
  }
  // Reading and writing the file again changes nothing.
  EXPECT_EQ(FormatRegFile(ParseRegFile(expected)), expected);
}

// Files written by hand or by regedit, in the encodings and forms it uses.
TEST_F(RegistryFileTest, ReadsFilesFromOtherWriters) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string name;
    RegData expected;
  };
  // Builds UTF-16LE text after an FF FE byte order mark, low byte first, as regedit writes its
  // files.
  auto utf16le_bom = [](std::u16string_view text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return out;
  };
  const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n";
  // Worked examples: a backslash before anything other than a backslash or quote stays in the
  // text; DWORD may be uppercase and short; in a REGEDIT4 file the hex(2) bytes 41,00 are 8-bit
  // text, so they widen to the UTF-16 "A" plus terminator, 41 00 00 00. head.substr(0, 38) keeps
  // the 36-character header and its two newlines and drops the key line.
  const std::vector<Case> cases = {
      {"hand-written REG_SZ", head + "\"x\"=\"abc\"\n", u"x", Sz(u"abc")},
      {"escaped REG_SZ", head + "\"x\"=\"C:\\\\a\\\"b\"\n", u"x", Sz(u"C:\\a\"b")},
      {"backslash before other character kept", head + "\"x\"=\"a\\tb\"\n", u"x", Sz(u"a\\tb")},
      {"uppercase hex and short dword", head + "\"x\"=DWORD:1F\n", u"x", Dword(0x1F)},
      {"one-digit bytes and blanks", head + "\"x\"=hex: 1, 2 ,ff\n", u"x", Binary({1, 2, 0xFF})},
      {"blanks around =", head + "\"x\" = dword:00000005\n", u"x", Dword(5)},
      {"default value", head + "@=\"d\"\n", u"", Sz(u"d")},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + head + "\"x\"=\"\xC3\xA9\"\n", u"x", Sz(u"\u00e9")},
      {"CR LF line ends", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]"
                          "\r\n\"x\"=hex:cf,25\r\n\r\n",
       u"x", Binary({0xCF, 0x25})},
      {"UTF-16LE with BOM",
       utf16le_bom(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\r\n"
                   u"\"Sep\"=\"\u25cf\"\r\n\"n\"=dword:00000003\r\n\r\n"),
       u"Sep", Sz(u"\u25cf")},
      {"regedit's wrapped hex",
       head + "\"x\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,\\\n"
              "  25,00,5c,00,61,00,00,00\n",
       u"x", Sz(u"%SystemRoot%\\a", RegType::ExpandSz)},
      {"wrapped hex over three lines with CR LF", head + "\"x\"=hex:01,\\\r\n  02,\\\r\n  03\r\n\"y\"=dword:1\r\n", u"x",
       Binary({1, 2, 3})},
      {"continuation at end of file", head + "\"x\"=hex:01,02,\\", u"x", Binary({1, 2})},
      {"REGEDIT4 with 8-bit text", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n\"x\"=\"caf\xE9\"\n",
       u"x", Sz(u"caf\u00e9")},
      {"REGEDIT4 hex(2) is 8-bit", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n\"x\"=hex(2):41,00\n",
       u"x", Sz(u"A", RegType::ExpandSz)},
      {"no header", "[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n\"x\"=dword:7\n", u"x", Dword(7)},
      {"key named twice", head + "\"a\"=dword:1\n\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n\"x\"=dword:8\n",
       u"x", Dword(8)},
      {"value named twice: the last wins", head + "\"x\"=dword:1\n\"X\"=dword:9\n", u"x", Dword(9)},
      {"comments and indentation", head + "; a comment\n   \"x\"=dword:4   \n", u"x", Dword(4)},
      {"doubled separators in key path", head.substr(0, 38) + "[HKEY_CURRENT_USER\\\\Software\\KZR\\tagwell\\Options\\]\n\"x\"=dword:6\n",
       u"x", Dword(6)},
  };
  // Each case overwrites the same file and reads it through a new RegistryFile.
  for (const auto& c : cases) {
    WriteText(file_, c.bytes);
    EXPECT_EQ(Read(kOptions, c.name), std::optional<RegData>(c.expected)) << c.what;
  }
}

// Whatever a line holds, the values around it stay readable and nothing crashes.
TEST_F(RegistryFileTest, DamagedLinesAreSkipped) {
  // Every line must be ignored in full, so no value named "bad" appears.
  const std::vector<std::string> damaged = {
      "garbage without quotes",
      "\"unterminated=dword:00000001",
      "\"bad\"=\"unterminated text",
      "\"bad\"=\"text\" trailing",
      "\"bad\"=hex:zz,01",
      "\"bad\"=hex:123",
      "\"bad\"=hex:01,,02",
      "\"bad\"=hex(:01",
      "\"bad\"=hex(1:01",
      "\"bad\"=hex(123456789):01",
      "\"bad\"=dword:123456789",
      "\"bad\"=dword:",
      "\"bad\"=dword:12 34",
      "\"bad\"=qword:01",
      "\"bad\"=-",
      "\"bad\"=",
      "\"bad\"",
      "@",
      "\"bad\"dword:00000001",
      std::string("\"bad\"=\x00\x01\xFF\xFE junk", 15),
      "\xC3\x28\xA0\xA1 invalid UTF-8",
      "[",
      "[]",
      "[HKEY_CURRENT_USER\\Unclosed",
      "[-HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]",
  };
  for (const auto& line : damaged) {
    // The damaged line sits between two sections of the same key, so "after" still has its key
    // even when the damaged line is itself a broken key line.
    const std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n"
        "\"before\"=dword:00000001\n" +
        line + "\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n\"after\"=hex:cf,25\n";
    WriteText(file_, text);
    EXPECT_EQ(Read(kOptions, u"before"), std::optional<RegData>(Dword(1))) << line;
    EXPECT_EQ(Read(kOptions, u"after"), std::optional<RegData>(Binary({0xCF, 0x25}))) << line;
    EXPECT_EQ(Read(kOptions, u"bad"), std::nullopt) << line;
  }
  // Values after a damaged key line do not slip into the key before it.
  WriteText(file_, "[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n\"a\"=dword:1\n[HKEY_CURRENT_USER\\x\n\"b\"=dword:2\n");
  // After a key line without its closing bracket, "b" is not counted under the key opened earlier.
  EXPECT_EQ(Read(kOptions, u"a"), std::optional<RegData>(Dword(1)));
  EXPECT_EQ(Read(kOptions, u"b"), std::nullopt);
}

// A file cut anywhere: every value whose line is complete reads back as written.
TEST_F(RegistryFileTest, TruncatedFileKeepsCompleteLines) {
  const std::vector<RegFileValue> values = {
      {u"a", Dword(0x12345678)}, {u"b", Binary({0xCF, 0x25})}, {u"c", Sz(u"text")}, {u"d", Binary({})}};
  // Builds the reference text with the formatter itself, from a key given by its full root name.
  const std::string full = FormatRegFile({{u"HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options", values}});
  // Tries every prefix, from empty to the whole text.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    const std::vector<RegFileKey> keys = ParseRegFile(std::string_view(full).substr(0, cut));
    for (const auto& v : values) {
      // Works because each name here is one ASCII letter.
      std::string line = "\"" + std::string(1, static_cast<char>(v.name[0])) + "\"=";
      const size_t at = full.find(line);
      const size_t end = full.find('\n', at);
      if (end >= cut) continue;  // the line is cut; what it gives is not fixed
      // Once a value line is complete, the key line above it is too, so exactly one key must have
      // been parsed.
      ASSERT_EQ(keys.size(), 1u) << cut;
      bool found = false;
      for (const auto& got : keys[0].values) {
        if (got.name == v.name) {
          found = true;
          EXPECT_EQ(got.data, v.data) << "cut at " << cut;
        }
      }
      EXPECT_TRUE(found) << "cut at " << cut;
    }
  }
}

TEST_F(RegistryFileTest, BinaryJunkNeverCrashes) {
  // A fixed pseudo-random sequence, so a failure repeats.
  uint32_t state = 12345;
  for (int round = 0; round < 200; ++round) {
    // Even rounds start from a valid header and key, odd rounds from a UTF-16LE byte order mark,
    // so junk reaches both kinds of reading.
    std::string junk = round % 2 == 0 ? "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\k]\n" : "\xFF\xFE";
    for (int i = 0; i < 300; ++i) {
      // About a third of the bytes come raw from the state; the rest are drawn from characters
      // that matter to the format.
      state = state * 1103515245u + 12345u;
      // sizeof minus one excludes only the final terminator, so the embedded NUL can be drawn too.
      const char alphabet[] = "\"[]\\=:,@-hexdword(1)0af \r\n\x00\xFF\xC3";
      junk.push_back((state >> 16) % 3 == 0 ? static_cast<char>(state >> 8)
                                            : alphabet[(state >> 16) % (sizeof alphabet - 1)]);
    }
    const std::vector<RegFileKey> keys = ParseRegFile(junk);
    // What was understood is written out in a form that reads back the same.
    const std::string text = FormatRegFile(keys);
    // Whatever is parsed is formatted, and that text must parse and format to itself.
    EXPECT_EQ(FormatRegFile(ParseRegFile(text)), text) << "round " << round;
  }
}

TEST_F(RegistryFileTest, KeysAndValueNamesIgnoreCase) {
  WriteText(file_,
            "Windows Registry Editor Version 5.00\n\n[hkey_current_user\\SOFTWARE\\kzr\\TagWell\\options]\n"
            "\"READ_Outline\"=dword:ffffffff\n\n");
  RegistryFile reg(file_.string());
  // Both spellings of the path open the same key, and the value is found under another case as
  // well.
  for (std::u16string_view path : {kOptions, std::u16string_view(u"software\\KZR\\TAGWELL\\OPTIONS")}) {
    auto key = reg.Open(RegRoot::CurrentUser, path, false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Query(u"read_outline"), std::optional<RegData>(Dword(0xFFFFFFFFu)));
  }
  // Setting the value under another spelling replaces it and keeps the spellings in the file.
  ASSERT_TRUE(WriteValues(u"SOFTWARE\\KZR\\TAGWELL\\OPTIONS", {{u"read_OUTLINE", Dword(0)}}));
  // The key line and the value name keep the file's own spelling; only the data changes.
  EXPECT_EQ(ReadText(file_),
            "Windows Registry Editor Version 5.00\n\n[hkey_current_user\\SOFTWARE\\kzr\\TagWell\\options]\n"
            "\"READ_Outline\"=dword:00000000\n\n");
}

// Untouched keys keep their text; changed values keep their place; new ones go last.
TEST_F(RegistryFileTest, WriteKeepsOtherKeysAndOrder) {
  // Three keys, one of them under a root that Open refuses.
  const std::string before =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n\"z\"=\"keep me\"\n\"a\"=hex(7):61,00,00,00,00,00\n\n"
      "[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n\"WRITE_PaddSize\"=dword:00000004\n"
      "\"READ_Outline\"=dword:00000000\n\"VIEW_MultiField_Separator1\"=hex:cf,25\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n\"m\"=dword:00000001\n\n";
  WriteText(file_, before);
  // READ_Outline is replaced in place; WEB_Proxy is new and is added after the last value of the
  // key.
  ASSERT_TRUE(WriteValues(kOptions, {{u"READ_Outline", Dword(0xFFFFFFFFu)}, {u"WEB_Proxy", Binary({})}}));
  // A key that is not in the file is added at its end.
  ASSERT_TRUE(WriteValues(u"Software\\New", {{u"n", Dword(3)}}));
  // The other keys, including the one under HKEY_LOCAL_MACHINE, are written back unchanged.
  EXPECT_EQ(ReadText(file_),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Other]\n\"z\"=\"keep me\"\n\"a\"=hex(7):61,00,00,00,00,00\n\n"
            "[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\n\"WRITE_PaddSize\"=dword:00000004\n"
            "\"READ_Outline\"=dword:ffffffff\n\"VIEW_MultiField_Separator1\"=hex:cf,25\n\"WEB_Proxy\"=hex:\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n\"m\"=dword:00000001\n\n"
            "[HKEY_CURRENT_USER\\Software\\New]\n\"n\"=dword:00000003\n\n");
}

TEST_F(RegistryFileTest, OpenRulesAndReadOnlyKeys) {
  RegistryFile reg(file_.string());
  // No file yet.
  EXPECT_EQ(reg.Open(RegRoot::CurrentUser, kOptions, false), nullptr);
  // Only the current-user root is kept, with or without create.
  for (RegRoot root : {RegRoot::ClassesRoot, RegRoot::LocalMachine, RegRoot::Users, RegRoot::CurrentConfig}) {
    // Every root but the current user is refused, even with create.
    EXPECT_EQ(reg.Open(root, kOptions, true), nullptr);
  }
  ASSERT_TRUE(WriteValues(kOptions, {{u"a", Dword(1)}}));
  // A parent that has no values of its own, and a key that is not there.
  EXPECT_EQ(reg.Open(RegRoot::CurrentUser, u"Software\\KZR", false), nullptr);
  EXPECT_EQ(reg.Open(RegRoot::CurrentUser, u"Software\\KZR\\tagwell\\Missing", false), nullptr);
  // A key opened without create is read-only.
  auto key = reg.Open(RegRoot::CurrentUser, kOptions, false);
  ASSERT_NE(key, nullptr);
  // Set fails on a read-only key and leaves the value as it was.
  EXPECT_FALSE(key->Set(u"a", Dword(2)));
  EXPECT_EQ(key->Query(u"a"), std::optional<RegData>(Dword(1)));
  EXPECT_EQ(key->Query(u"missing"), std::nullopt);
  // Closing a read-only key with no changes succeeds.
  EXPECT_TRUE(key->Close());
  // Names that would break a line are refused.
  auto writable = reg.Open(RegRoot::CurrentUser, kOptions, true);
  ASSERT_NE(writable, nullptr);
  // A line break in a value name or in a key path is refused.
  EXPECT_FALSE(writable->Set(u"two\nlines", Dword(1)));
  EXPECT_EQ(reg.Open(RegRoot::CurrentUser, u"Software\\bad\nkey", true), nullptr);
}

TEST_F(RegistryFileTest, ChangesReachTheFileOnCloseOrDestruction) {
  RegistryFile reg(file_.string());
  {
    auto key = reg.Open(RegRoot::CurrentUser, kOptions, true);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->Set(u"a", Dword(1)));
    // Set changes only memory: the key already sees the value, but the file does not exist yet.
    EXPECT_EQ(key->Query(u"a"), std::optional<RegData>(Dword(1)));  // seen before the file has it
    EXPECT_FALSE(fs::exists(file_));
  }  // closed by the destructor
  EXPECT_EQ(Read(kOptions, u"a"), std::optional<RegData>(Dword(1)));

  // Two keys open at once: each Close adds its own changes to what the file holds.
  auto first = reg.Open(RegRoot::CurrentUser, kOptions, true);
  auto second = reg.Open(RegRoot::CurrentUser, u"Software\\Second", true);
  ASSERT_TRUE(first->Set(u"b", Dword(2)));
  ASSERT_TRUE(second->Set(u"c", Dword(3)));
  // The second key is closed first; the first key's Close then adds "b" to a file that already
  // holds "c", so neither change is lost.
  EXPECT_TRUE(second->Close());
  EXPECT_TRUE(first->Close());
  // A closed key takes no further writes.
  EXPECT_FALSE(first->Set(u"late", Dword(4)));  // closed
  EXPECT_EQ(Read(kOptions, u"a"), std::optional<RegData>(Dword(1)));
  EXPECT_EQ(Read(kOptions, u"b"), std::optional<RegData>(Dword(2)));
  EXPECT_EQ(Read(u"Software\\Second", u"c"), std::optional<RegData>(Dword(3)));

  // A Close without changes does not touch the file, not even to reformat it.
  const std::string hand = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options]\r\n\"a\"=dword:1\r\n";
  // A hand-written REGEDIT4 file with CR LF line ends, which a rewrite would format differently.
  WriteText(file_, hand);
  auto untouched = reg.Open(RegRoot::CurrentUser, kOptions, true);
  ASSERT_NE(untouched, nullptr);
  EXPECT_TRUE(untouched->Close());
  auto created = reg.Open(RegRoot::CurrentUser, u"Software\\NeverSet", true);
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->Close());
  // Neither Close changed anything, so the file keeps its exact bytes, even though the second key
  // is not in the file.
  EXPECT_EQ(ReadText(file_), hand);
}

TEST_F(RegistryFileTest, WrittenFileIsPrivateAndFolderIsMade) {
  // None of the folders on this path exist yet, so writing must create them.
  file_ = dir_ / "config" / "tagwell" / "registry.reg";
  // A umask that would leave the owner without write permission.
  const mode_t old_mask = ::umask(0277);
  const bool written = WriteValues(kOptions, {{u"WEB_ProxyUserPassword", Binary({0x41, 0})}});
  ::umask(old_mask);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // The file is 0600 and its folder 0700 whatever the umask; only the innermost folder is checked.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(file_.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Replacing a file that someone made readable by all makes it private again.
  ::chmod(file_.c_str(), 0644);
  // Rewriting sets the mode back to 0600 after the chmod to 0644.
  ASSERT_TRUE(WriteValues(kOptions, {{u"x", Dword(1)}}));
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // No temporary file stays behind.
  size_t entries = 0;
  // Only registry.reg is in the folder after the writes.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file_.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(RegistryFileTest, WriteThatCannotBeStoredFailsAndKeepsTheOldFile) {
  // The folder's path is taken by a regular file.
  WriteText(dir_ / "blocker", "not a folder");
  RegistryFile blocked((dir_ / "blocker" / "registry.reg").string());
  auto key = blocked.Open(RegRoot::CurrentUser, kOptions, true);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->Set(u"a", Dword(1)));
  // The failure is reported by Close, and a second Close reports it again.
  EXPECT_FALSE(key->Close());
  EXPECT_FALSE(key->Close());  // the outcome stays
  // The blocking file keeps its content.
  EXPECT_EQ(ReadText(dir_ / "blocker"), "not a folder");

  // The file's path is a folder: it can be neither read nor replaced.
  fs::create_directory(dir_ / "folder.reg");
  RegistryFile folder((dir_ / "folder.reg").string());
  // A folder at the file's path makes Open fail in both modes.
  EXPECT_EQ(folder.Open(RegRoot::CurrentUser, kOptions, true), nullptr);
  EXPECT_EQ(folder.Open(RegRoot::CurrentUser, kOptions, false), nullptr);

  // The new text cannot be written in full (a file size limit works even for root).
  const std::string old = FormatRegFile({{u"HKEY_CURRENT_USER\\Software\\KZR\\tagwell\\Options", {{u"a", Dword(1)}}}});
  WriteText(file_, old);
  RegistryFile reg(file_.string());
  auto big = reg.Open(RegRoot::CurrentUser, kOptions, true);
  ASSERT_NE(big, nullptr);
  // 4000 bytes written as hex take about three characters each, far more than the 1024-byte limit
  // set below.
  ASSERT_TRUE(big->Set(u"big", Binary(std::vector<uint8_t>(4000, 0xAB))));
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignored, the
  // write fails with an error instead.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the signal handler are restored right after Close, before any ASSERT could
  // return early.
  const bool stored = big->Close();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_FALSE(stored);
  // The old file must survive the failed write byte for byte.
  EXPECT_EQ(ReadText(file_), old);
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    // rfind with position 0 tests for the prefix, so any entry whose name starts with
    // "registry.reg" is counted.
    if (e.path().filename().string().rfind("registry.reg", 0) == 0) ++entries;
  }
  EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST(UserRegistryPathTest, FollowsTheEnvironment) {
  struct Case {
    const char* config_dir;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // A non-empty TAGWELL_CONFIG_DIR wins and holds registry.reg directly, with a trailing slash not
  // doubled; an empty value counts as unset, and XDG_CONFIG_HOME then gets a tagwell folder; a
  // relative or empty XDG_CONFIG_HOME falls back to HOME/.config/tagwell.
  const std::vector<Case> cases = {
      {"/tmp/cfg", "/x", "/home/u", "/tmp/cfg/registry.reg"},
      {"/tmp/cfg/", nullptr, nullptr, "/tmp/cfg/registry.reg"},
      {"", "/x/conf", "/home/u", "/x/conf/tagwell/registry.reg"},
      {nullptr, "relative", "/home/u", "/home/u/.config/tagwell/registry.reg"},
      {nullptr, "", "/home/u/", "/home/u/.config/tagwell/registry.reg"},
  };
  const char* names[] = {"TAGWELL_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  }
  for (const auto& c : cases) {
    const char* values[] = {c.config_dir, c.xdg, c.home};
    // All three variables are set or unset in every row, so rows do not leak into each other.
    for (int i = 0; i < 3; ++i) {
      if (values[i]) {
        ::setenv(names[i], values[i], 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
    EXPECT_EQ(UserRegistryPath(), c.expected);
  }
  // Without HOME the password database names the home folder.
  ::unsetenv("TAGWELL_CONFIG_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  const std::string fallback = UserRegistryPath();
  // Without HOME the result is either empty or a path ending in the usual
  // /.config/tagwell/registry.reg.
  EXPECT_TRUE(fallback.empty() || fallback.ends_with("/.config/tagwell/registry.reg")) << fallback;
  // Restores the variables saved before the test.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      ::setenv(names[i], saved[i]->c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
}

TEST(UserRegistryTest, CanBeReplacedAndRestored) {
  // The path is never read here, so it need not exist.
  RegistryFile mine("/nonexistent/registry.reg");
  SetUserRegistry(&mine);
  // UserRegistry returns the installed object itself.
  EXPECT_EQ(&UserRegistry(), &mine);
  // nullptr puts the default back while mine is still alive, so no later test reaches an object
  // that has gone out of scope.
  SetUserRegistry(nullptr);
  EXPECT_NE(&UserRegistry(), &mine);
  // The default again: the per-user .reg file.
  EXPECT_EQ(UserRegistry().Location(), UserRegistryPath());
}

}  // namespace
}  // namespace tagwell
