// Parts the workbook model does not change leave a save as the opened file
// stored them: the same compression method, CRC and compressed bytes, not
// re-deflated; parts it changes are written anew and read back.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/xlsx/package.h"
#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"
#include "xlsx/xlsx_test_util.h"

namespace tagwell {
namespace {

using xlsxtest::ReadFile;
using xlsxtest::RunPython;
using xlsxtest::TempDir;

// One zip entry as its local header and data hold it.
struct RawEntry {
  uint16_t method = 0;
  uint32_t crc = 0;
  std::string data;  // as stored (compressed when method is 8)
  bool operator==(const RawEntry&) const = default;
};

uint32_t Le(const std::string& bytes, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// The entries of a zip whose local headers record their sizes, by name.
std::map<std::string, RawEntry> RawEntries(const std::string& zip) {
  std::map<std::string, RawEntry> entries;
  for (size_t at = 0; at + 30 <= zip.size() && Le(zip, at, 4) == 0x04034b50;) {
    RawEntry entry;
    entry.method = static_cast<uint16_t>(Le(zip, at + 8, 2));
    entry.crc = Le(zip, at + 14, 4);
    const size_t stored = Le(zip, at + 18, 4), nameLength = Le(zip, at + 26, 2), extra = Le(zip, at + 28, 2);
    const size_t data = at + 30 + nameLength + extra;
    if (data + stored > zip.size()) break;
    entry.data = zip.substr(data, stored);
    entries[zip.substr(at + 30, nameLength)] = std::move(entry);
    at = data + stored;
  }
  return entries;
}

// Raw deflate of `text` at `level`, as a zip entry holds it.
std::string Deflate(const std::string& text, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The smallest workbook with a custom XML part deflated at level 1 (our own
// writer deflates at 6, so a re-deflated copy has other bytes), a chart part
// and a picture stored without compression, written by Python's zipfile.
const char kMakeScript[] = R"PY(
import sys, zipfile
D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
ns = 'http://schemas.openxmlformats.org/'
parts = [
 ('[Content_Types].xml', D, '<?xml version="1.0"?><Types xmlns="' + ns + 'package/2006/content-types">'
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
  '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
  '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
  '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
  '</Types>'),
 ('_rels/.rels', D, '<Relationships xmlns="' + ns + 'package/2006/relationships"><Relationship Id="rId1" '
  'Type="' + ns + 'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'),
 ('xl/workbook.xml', D, '<workbook xmlns="' + ns + 'spreadsheetml/2006/main" xmlns:r="' + ns +
  'officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>'),
 ('xl/_rels/workbook.xml.rels', D, '<Relationships xmlns="' + ns + 'package/2006/relationships"><Relationship '
  'Id="rId1" Type="' + ns + 'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
  '</Relationships>'),
 ('xl/worksheets/sheet1.xml', D, '<worksheet xmlns="' + ns + 'spreadsheetml/2006/main"><sheetData>'
  '<row r="1"><c r="A1"><v>42</v></c></row></sheetData></worksheet>'),
 ('customXml/item1.xml', D, sys.argv[2]),
 ('xl/charts/chart1.xml', D, '<c:chartSpace xmlns:c="' + ns + 'drawingml/2006/chart"><c:chart/></c:chartSpace>'),
 ('xl/media/image1.png', S, '\x89PNG\r\n\x1a\n' + 'pixels ' * 300),
]
if len(sys.argv) > 3:  # every part stored without compression
  parts = [(name, S, text) for name, _, text in parts]
with zipfile.ZipFile(sys.argv[1], 'w') as z:
  for name, method, text in parts:
    info = zipfile.ZipInfo(name, (2001, 2, 3, 4, 5, 6))
    info.compress_type = method
    z.writestr(info, text.encode('latin-1'), compresslevel=1 if method == D else None)
)PY";

TEST(XlsxStoredParts, UnchangedPartsAreCopiedAsStored) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  const std::string original = dir.File("made.xlsx");
  // Items of varied text, so that deflating them at level 1 and at level 6 differ.
  std::string custom = "<items>";
  for (int i = 0; i < 400; ++i) custom += "<item n=\"" + std::to_string(i * 7919 % 1000) + "\">v" + std::to_string(i * i) + "</item>";
  custom += "</items>";
  int status = 0;
  const std::string out = RunPython(kMakeScript, original + " '" + custom + "'", &status);
  ASSERT_EQ(status, 0) << out;
  const std::map<std::string, RawEntry> before = RawEntries(ReadFile(original));
  ASSERT_EQ(before.size(), 8u);
  ASSERT_EQ(before.at("xl/media/image1.png").method, 0);
  ASSERT_EQ(before.at("customXml/item1.xml").method, 8);
  ASSERT_NE(before.at("customXml/item1.xml").data, Deflate(custom, 6)) << "a re-deflated copy would not differ";

  struct Case {
    const char* label;
    const char* changedCell;  // the text written into A2, nullptr for none
    int saves;
  };
  const Case cases[] = {
      {"saved unchanged", nullptr, 1},
      {"a cell changed", "changed", 1},
      {"saved, changed and saved again", "changed", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string copy = dir.File("copy.xlsx");
    {
      auto app = MakeXlsxApplication();
      HostResult failure;
      Workbook* book = app->OpenWorkbook(FromUtf8(original), &failure);
      ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
      for (int save = 1; save <= c.saves; ++save) {
        if (c.changedCell != nullptr && save == c.saves) {
          ASSERT_TRUE(book->ActiveSheet()->Cell(2, 1)->SetValue(HostValue::Text(FromUtf8(c.changedCell))).ok());
        }
        ASSERT_TRUE(book->SaveAs(FromUtf8(copy), host::kFileFormatWorkbook).ok());
      }
    }
    const std::map<std::string, RawEntry> after = RawEntries(ReadFile(copy));
    // (The workbook's relationships and the content types change: a save
    // adds the styles part this workbook lacks.)
    for (const char* name : {"customXml/item1.xml", "xl/charts/chart1.xml", "xl/media/image1.png", "_rels/.rels",
                             "xl/workbook.xml"}) {
      ASSERT_EQ(after.count(name), 1u) << name;
      EXPECT_TRUE(after.at(name) == before.at(name)) << name << " was not copied as stored";
    }
    const bool changed = c.changedCell != nullptr;
    EXPECT_EQ(after.at("xl/worksheets/sheet1.xml") == before.at("xl/worksheets/sheet1.xml"), !changed);
    // Whatever was copied or rewritten reads back.
    xlsx::Package saved;
    std::string error;
    ASSERT_TRUE(saved.Open(copy, error)) << error;
    const std::string* item = saved.Read("customXml/item1.xml", error);
    ASSERT_NE(item, nullptr) << error;
    EXPECT_EQ(*item, custom);
    auto app = MakeXlsxApplication();
    HostResult failure;
    Workbook* book = app->OpenWorkbook(FromUtf8(copy), &failure);
    ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
    EXPECT_EQ(book->ActiveSheet()->Cell(1, 1)->Value(), HostValue::Number(42));
    EXPECT_EQ(book->ActiveSheet()->Cell(2, 1)->Value(),
              changed ? HostValue::Text(FromUtf8(c.changedCell)) : HostValue());
  }
}

// A workbook whose parts are all stored without compression opens (the
// sheet read piece by piece from its stored bytes), and saves with them
// still stored.
TEST(XlsxStoredParts, UncompressedPartsOpenAndStayUncompressed) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  const std::string original = dir.File("stored.xlsx");
  int status = 0;
  const std::string out = RunPython(kMakeScript, original + " '<items/>' stored", &status);
  ASSERT_EQ(status, 0) << out;
  const std::map<std::string, RawEntry> before = RawEntries(ReadFile(original));
  ASSERT_EQ(before.at("xl/worksheets/sheet1.xml").method, 0);
  const std::string copy = dir.File("copy.xlsx");
  {
    auto app = MakeXlsxApplication();
    HostResult failure;
    Workbook* book = app->OpenWorkbook(FromUtf8(original), &failure);
    ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
    EXPECT_EQ(book->ActiveSheet()->Cell(1, 1)->Value(), HostValue::Number(42));
    ASSERT_TRUE(book->SaveAs(FromUtf8(copy), host::kFileFormatWorkbook).ok());
  }
  const std::map<std::string, RawEntry> after = RawEntries(ReadFile(copy));
  for (const char* name : {"xl/worksheets/sheet1.xml", "customXml/item1.xml", "xl/media/image1.png"}) {
    EXPECT_TRUE(after.at(name) == before.at(name)) << name;
  }
  auto app = MakeXlsxApplication();
  HostResult failure;
  Workbook* book = app->OpenWorkbook(FromUtf8(copy), &failure);
  ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
  EXPECT_EQ(book->ActiveSheet()->Cell(1, 1)->Value(), HostValue::Number(42));
}

// A part whose stored bytes are damaged is refused when it is read, with its
// name; the rest of the package still opens.
TEST(XlsxStoredParts, DamagedStoredBytesAreRefusedWhenRead) {
  TempDir dir;
  xlsxtest::Parts parts = xlsxtest::MinimalParts();
  parts["customXml/item1.xml"] = std::string(2000, 'x') + "<items/>";
  const std::string path = dir.File("damaged.xlsx");
  xlsxtest::WritePackage(path, parts);
  std::string zip = ReadFile(path);
  const RawEntry entry = RawEntries(zip).at("customXml/item1.xml");
  const size_t at = zip.find(entry.data);
  ASSERT_NE(at, std::string::npos);
  struct Case {
    const char* label;
    size_t offset;  // into the entry's data
    char value;
    const char* expected;
  };
  const Case cases[] = {
      {"a flipped bit in the middle", entry.data.size() / 2, static_cast<char>(entry.data[entry.data.size() / 2] ^ 0x10),
       "customXml/item1.xml"},
      {"a broken block type", 0, static_cast<char>(0x07), "cannot inflate part customXml/item1.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string damaged = zip;
    damaged[at + c.offset] = c.value;
    xlsxtest::WriteFile(path, damaged);
    xlsx::Package package;
    std::string error;
    ASSERT_TRUE(package.Open(path, error)) << error;
    EXPECT_EQ(package.Read("customXml/item1.xml", error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    std::string sheetError;
    EXPECT_NE(package.Read("xl/worksheets/sheet1.xml", sheetError), nullptr) << sheetError;
  }
}

}  // namespace
}  // namespace tagwell
