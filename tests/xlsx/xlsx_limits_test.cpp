// Bounds on what opening a workbook may cost: zip entries that inflate far
// beyond their compressed or recorded size, markup skipped while streaming the
// cells, per-tree and per-workbook element caps, and a list of 100,000 rows
// that must still open.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstring>
#include <optional>
#include <string>

#include "platform/xlsx/package.h"
#include "platform/xlsx/xlsx_document.h"
#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"
#include "xlsx/xlsx_test_util.h"

namespace tagwell {
namespace {

using xlsxtest::MinimalParts;
using xlsxtest::Parts;
using xlsxtest::ReadFile;
using xlsxtest::TempDir;
using xlsxtest::WriteFile;
using xlsxtest::WritePackage;

const char kSheetPart[] = "xl/worksheets/sheet1.xml";

// A worksheet with `before` ahead of sheetData, `cells` as its content and `after` behind it.
std::string Sheet(const std::string& cells, const std::string& after = "", const std::string& before = "") {
  return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
         before + "<sheetData>" + cells + "</sheetData>" + after + "</worksheet>";
}

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The smallest workbook with `sheet` as its sheet part.
void WriteBook(const std::string& path, std::string sheet) {
  Parts parts = MinimalParts();
  parts[kSheetPart] = std::move(sheet);
  WritePackage(path, parts);
}

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Writes `size` as the inflated size that the local and central headers of
// entry `name` record; the entry's data stays as it is.
void ForgeRecordedSize(std::string& zip, const std::string& name, uint32_t size) {
  int patched = 0;
  for (size_t at = 0; at + 46 <= zip.size(); ++at) {
    const uint32_t signature = Le32(zip, at);
    size_t nameAt = 0, sizeAt = 0, nameLength = 0;
    if (signature == 0x04034b50) {  // local header
      nameLength = static_cast<uint8_t>(zip[at + 26]) | static_cast<uint8_t>(zip[at + 27]) << 8;
      nameAt = at + 30, sizeAt = at + 22;
    } else if (signature == 0x02014b50) {  // central directory header
      nameLength = static_cast<uint8_t>(zip[at + 28]) | static_cast<uint8_t>(zip[at + 29]) << 8;
      nameAt = at + 46, sizeAt = at + 24;
    } else {
      continue;
    }
    if (zip.compare(nameAt, nameLength, name) != 0 || nameLength != name.size()) continue;
    std::memcpy(zip.data() + sizeAt, &size, 4);
    ++patched;
  }
  ASSERT_EQ(patched, 2) << "the entry's two headers";
}

TEST(XlsxLimits, PackagesThatInflateTooFarAreRefused) {
  TempDir dir;
  // 4 MiB of blanks in front of the cells compress to a few kilobytes.
  const std::string blanks = Sheet(std::string(4 << 20, ' ') + R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
  xlsx::PackageLimits lowFloor;
  lowFloor.ratioFreeBytes = 1 << 20;
  struct Case {
    const char* label;
    xlsx::PackageLimits limits;
    std::optional<uint32_t> recorded;  // a forged inflated size for the sheet's entry
    const char* expected;              // a piece of the error; "" when the package opens
  };
  const Case cases[] = {
      {"small parts are not held to the ratio", {}, std::nullopt, ""},
      {"beyond the ratio once past the floor", lowFloor, std::nullopt,
       "part xl/worksheets/sheet1.xml inflates to more than 100 times its compressed size"},
      {"a forged small recorded size", {}, 100,
       "part xl/worksheets/sheet1.xml inflates to more than the 100 bytes its zip entry records"},
      {"a forged huge recorded size", {}, 0x7fffffff, "part xl/worksheets/sheet1.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.File("book.xlsx");
    WriteBook(path, blanks);
    if (c.recorded) {
      std::string zip = ReadFile(path);
      ForgeRecordedSize(zip, kSheetPart, *c.recorded);
      WriteFile(path, zip);
    }
    // Recorded sizes refuse the package when it opens; a part that inflates
    // beyond what its entry records is refused when it is read.
    xlsx::Package package;
    std::string error;
    const bool opened = package.Open(path, error, c.limits) && package.Read(kSheetPart, error) != nullptr;
    if (*c.expected == '\0') {
      EXPECT_TRUE(opened) << error;
    } else {
      EXPECT_FALSE(opened);
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    // The whole workbook refuses to open for the same reason.
    xlsx::XlsxDocument doc;
    std::string docError;
    EXPECT_EQ(doc.Open(path, docError, c.limits), *c.expected == '\0') << docError;
    EXPECT_NE(docError.find(c.expected), std::string::npos) << docError;
  }
}

TEST(XlsxLimits, MarkupIsBoundedWhileTheCellsStream) {
  TempDir dir;
  const std::string firstRows = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
  const std::string lastRow = R"(<row r="3"><c r="A3"><v>3</v></c></row>)";
  xlsx::PackageLimits noRatio;  // the markup caps are what is tried here
  noRatio.maxRatio = 1u << 30;
  xlsx::PackageLimits fewElements;
  fewElements.maxElements = 1000;
  struct Case {
    const char* label;
    std::string sheet;
    xlsx::PackageLimits limits;
    const char* expected;  // a piece of the error; "" when the sheet opens with A1 = 1 and A3 = 3
  };
  const Case cases[] = {
      {"elements between the rows are skipped",
       Sheet(firstRows + "<x/><junk a=\"1\"><row r=\"2\"><c r=\"A2\"><v>2</v></c></row></junk>" + lastRow), {}, ""},
      {"three million elements between the rows", Sheet(firstRows + Repeat("<x/>", 3'000'000) + lastRow), noRatio, ""},
      {"two million elements inside a row",
       Sheet(R"(<row r="1"><c r="A1"><v>1</v></c>)" + Repeat("<x/>", 2'000'000) + "</row>" + lastRow), noRatio, ""},
      {"a cell of a million elements",
       Sheet(R"(<row r="1"><c r="A1"><v>1</v>)" + Repeat("<x/>", 1'100'000) + "</c></row>" + lastRow), noRatio,
       "an element <row> of xl/worksheets/sheet1.xml holds more than 1048576 XML elements and attributes"},
      {"a row of a million attributes",
       Sheet(R"(<row r="1")" + Repeat(R"( a="")", 1'100'000) + R"(><c r="A1"><v>1</v></c></row>)" + lastRow), noRatio,
       "an element <row> of xl/worksheets/sheet1.xml holds more than 1048576"},
      {"five million elements beside the cells", Sheet(firstRows + lastRow, "<extLst>" + Repeat("<x/>", 5'000'000) + "</extLst>"),
       noRatio, "part xl/worksheets/sheet1.xml holds more than 4194304 XML elements and attributes"},
      {"more elements than the workbook may have", Sheet(firstRows + Repeat(lastRow, 600)), fewElements,
       "the workbook holds more than 1000 XML elements"},
      {"an element between the rows that never ends", Sheet(firstRows + "<x>" + lastRow), {},
       "malformed XML in xl/worksheets/sheet1.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.File("book.xlsx");
    WriteBook(path, c.sheet);
    xlsx::XlsxDocument doc;
    std::string error;
    const bool opened = doc.Open(path, error, c.limits);
    if (*c.expected != '\0') {
      EXPECT_FALSE(opened);
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(opened) << error;
    xlsx::WorksheetPart& sheet = *doc.sheets.at(0)->part;
    ASSERT_NE(sheet.Find(1, 1), nullptr);
    EXPECT_EQ(sheet.Find(1, 1)->number, 1);
    ASSERT_NE(sheet.Find(3, 1), nullptr);
    EXPECT_EQ(sheet.Find(3, 1)->number, 3);
    // A row inside a skipped element is not one of the sheet's rows.
    EXPECT_EQ(sheet.Find(2, 1), nullptr);
    // Saved again, the skipped markup is gone and the cells stay.
    sheet.dirty = true;
    ASSERT_TRUE(doc.Save(path, false, error)) << error;
    xlsx::Package saved;
    ASSERT_TRUE(saved.Open(path, error)) << error;
    const std::string& part = *saved.Get(kSheetPart);
    EXPECT_EQ(part.find("<x/>"), std::string::npos);
    EXPECT_EQ(part.find("junk"), std::string::npos);
    EXPECT_NE(part.find(R"(<c r="A3"><v>3</v></c>)"), std::string::npos) << part.substr(0, 400);
  }
}

// Unknown attributes of rows, columns and formulas are copied back; whatever
// their values hold, the saved part is well-formed and gives them back.
TEST(XlsxLimits, CopiedAttributesAreEscapedOnSave) {
  TempDir dir;
  struct Case {
    const char* written;  // the value as it stands in the file
    const char* value;    // the value it means
  };
  const Case cases[] = {
      {"a&amp;b", "a&b"},
      {"&lt;x&gt;", "<x>"},
      {"say &quot;hi&quot;", "say \"hi\""},
      {"it&apos;s", "it's"},
      {"tab&#9;and&#10;line", "tab\tand\nline"},
      {"&amp;&lt;&quot;", "&<\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string note = std::string(" note=\"") + c.written + "\"";
    const std::string path = dir.File("book.xlsx");
    WriteBook(path, Sheet(R"(<row r="1")" + note + R"(><c r="A1"><f t="shared" ref="A1:A1" si="0")" + note +
                              R"(>1+1</f><v>2</v></c></row>)",
                          "", R"(<cols><col min="1" max="1" width="9")" + note + "/></cols>"));
    {
      auto app = MakeXlsxApplication();
      HostResult failure;
      Workbook* book = app->OpenWorkbook(FromUtf8(path), &failure);
      ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
      // A changed cell and a changed column width make the rows and the columns be written.
      ASSERT_TRUE(book->Sheet(1)->Cell(1, 2)->SetValue(HostValue::Number(5)).ok());
      ASSERT_TRUE(book->Sheet(1)->Columns(1, 1)->SetColumnWidth(12).ok());
      ASSERT_TRUE(book->Save().ok());
    }
    xlsx::Package saved;
    std::string error;
    ASSERT_TRUE(saved.Open(path, error)) << error;
    const std::string& part = *saved.Get(kSheetPart);
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(part.data(), part.size());
    ASSERT_TRUE(parsed) << parsed.description() << "\n" << part;
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.child("sheetData").child("row").attribute("note").value(), c.value);
    EXPECT_STREQ(root.child("sheetData").child("row").child("c").child("f").attribute("note").value(), c.value);
    EXPECT_STREQ(root.child("cols").child("col").attribute("note").value(), c.value);
    // And the host reads the saved book.
    auto app = MakeXlsxApplication();
    HostResult failure;
    Workbook* book = app->OpenWorkbook(FromUtf8(path), &failure);
    ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
    EXPECT_EQ(book->Sheet(1)->Cell(1, 2)->Value(), HostValue::Number(5));
  }
}

// A list as Read makes it: 100,000 rows of 33 styled cells, texts in the shared
// string table. The default limits must let it open.
TEST(XlsxLimits, AListOfAHundredThousandRowsOpens) {
  TempDir dir;
  constexpr int kRows = 100000, kColumns = 33;
  std::string cells;
  cells.reserve(size_t{110} << 20);
  std::string strings = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  for (int r = 1; r <= kRows; ++r) {
    cells += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < kColumns; ++c) {
      const std::string ref = std::string(1, static_cast<char>('A' + c % 26)) + (c >= 26 ? "A" : "") + std::to_string(r);
      if (c < 2) {
        cells += "<c r=\"" + ref + "\" s=\"1\" t=\"s\"><v>" + std::to_string((r - 1) * 2 + c) + "</v></c>";
        strings += "<si><t>text " + std::to_string(r) + "/" + std::to_string(c) + "</t></si>";
      } else if (c < 12) {
        cells += "<c r=\"" + ref + "\" s=\"2\"><v>" + std::to_string(r * 7 + c) + ".25</v></c>";
      } else {
        cells += "<c r=\"" + ref + "\" s=\"1\"/>";
      }
    }
    cells += "</row>";
  }
  strings += "</sst>";
  const std::string path = dir.File("list.xlsx");
  {
    Parts parts = MinimalParts();
    std::string& types = parts["[Content_Types].xml"];
    types.insert(types.find("</Types>"),
                 R"(<Override PartName="/xl/sharedStrings.xml" )"
                 R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)");
    std::string& rels = parts["xl/_rels/workbook.xml.rels"];
    rels.insert(rels.find("</Relationships>"),
                R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/)"
                R"(officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)");
    parts["xl/sharedStrings.xml"] = std::move(strings);
    parts[kSheetPart] = Sheet(cells);
    cells.clear();
    cells.shrink_to_fit();
    WritePackage(path, parts);
  }
  xlsx::XlsxDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Open(path, error)) << error;
  const xlsx::WorksheetPart& sheet = *doc.sheets.at(0)->part;
  ASSERT_NE(sheet.Find(kRows, 3), nullptr);
  EXPECT_EQ(sheet.Find(kRows, 3)->number, kRows * 7 + 2 + 0.25);
  EXPECT_EQ(doc.strings.Text(sheet.Find(kRows, 2)->text), "text 100000/1");
}

}  // namespace
}  // namespace tagwell
