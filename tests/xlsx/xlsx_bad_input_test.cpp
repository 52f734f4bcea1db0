// Bad input to the .xlsx host: files that are not zips, damaged or truncated
// zips, missing parts, malformed XML, absurd cell references and zip bombs
// give a clear error naming the file and the fault, never a crash, and leave
// the file as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/xlsx/package.h"
#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"
#include "xlsx/xlsx_test_util.h"

namespace tagwell {
namespace {

using xlsxtest::kMinimalSheet;
using xlsxtest::MinimalParts;
using xlsxtest::Parts;
using xlsxtest::ReadFile;
using xlsxtest::TempDir;
using xlsxtest::WriteFile;
using xlsxtest::WritePackage;

// Opens the file with a fresh host: the error text, or "" when it opened.
std::string OpenError(const std::string& path) {
  // Each call builds its own application, so the workbook count checked below covers only this
  // open. A failed open must leave that count at 0 and report a fault in `failure`.
  auto app = MakeXlsxApplication();
  HostResult failure;
  Workbook* book = app->OpenWorkbook(FromUtf8(path), &failure);
  if (book != nullptr) return "";
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(app->WorkbookCount(), 0);
  return ToUtf8(failure.message);
}

// The minimal parts hold one sheet with the number 42 in A1.
TEST(XlsxBadInput, MinimalPackageOpens) {
  TempDir dir;
  const std::string path = dir.File("ok.xlsx");
  WritePackage(path, MinimalParts());
  auto app = MakeXlsxApplication();
  HostResult failure;
  Workbook* book = app->OpenWorkbook(FromUtf8(path), &failure);
  ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
  EXPECT_EQ(book->Sheet(1)->Cell(1, 1)->Value(), HostValue::Number(42));
  // No styles part: the defaults stand in, and a save adds one.
  EXPECT_EQ(book->Sheet(1)->Cell(1, 1)->NumberFormat(), u"General");
  // A bold font needs a style entry, so the save has to write styles. The second application
  // reopening the file shows the added part is readable.
  ASSERT_TRUE(book->Sheet(1)->Cell(1, 1)->SetFont({.bold = true}).ok());
  ASSERT_TRUE(book->Save().ok());
  Workbook* again = MakeXlsxApplication()->OpenWorkbook(FromUtf8(path), &failure);
  EXPECT_NE(again, nullptr) << ToUtf8(failure.message);
}

// Writers may bind the spreadsheet namespace to a prefix; the parts are read
// and written back by local names.
TEST(XlsxBadInput, PrefixedElementsAreUnderstood) {
  TempDir dir;
  const std::string path = dir.File("prefixed.xlsx");
  Parts parts = MinimalParts();
  // The namespaces are bound to the prefixes "x" and "rel" instead of being defaults. The sheet is
  // named "P", and B2 holds an inline string.
  parts["xl/workbook.xml"] =
      R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<x:sheets><x:sheet name="P" sheetId="1" rel:id="rId1"/></x:sheets></x:workbook>)";
  parts["xl/worksheets/sheet1.xml"] =
      R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
      R"(<x:row r="2"><x:c r="B2" t="inlineStr"><x:is><x:t>inline</x:t></x:is></x:c></x:row>)"
      R"(</x:sheetData></x:worksheet>)";
  WritePackage(path, parts);
  {
    auto app = MakeXlsxApplication();
    HostResult failure;
    Workbook* book = app->OpenWorkbook(FromUtf8(path), &failure);
    ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
    Worksheet* sheet = book->Sheet(1);
    EXPECT_EQ(sheet->Name(), u"P");
    EXPECT_EQ(sheet->Cell(2, 2)->Value(), HostValue::Text(u"inline"));
    ASSERT_TRUE(sheet->SetName(u"Renamed").ok());
    ASSERT_TRUE(sheet->Cell(3, 1)->SetValue(HostValue::Number(7)).ok());
    ASSERT_TRUE(book->Save().ok());
  }
  // The new name, the original inline text and the added number must all read back, so the save
  // kept the prefixed content it had read.
  auto app = MakeXlsxApplication();
  HostResult failure;
  Workbook* book = app->OpenWorkbook(FromUtf8(path), &failure);
  ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
  EXPECT_EQ(book->Sheet(1)->Name(), u"Renamed");
  EXPECT_EQ(book->Sheet(1)->Cell(2, 2)->Value(), HostValue::Text(u"inline"));
  EXPECT_EQ(book->Sheet(1)->Cell(3, 1)->Value(), HostValue::Number(7));
}

TEST(XlsxBadInput, DamagedFilesAreRefusedWithTheirFault) {
  TempDir dir;
  const std::string good = dir.File("good.xlsx");
  WritePackage(good, MinimalParts());
  // Half of these bytes make the truncated-zip case.
  const std::string goodBytes = ReadFile(good);

  struct Case {
    const char* label;
    std::string bytes;       // the file as written when `parts` is empty
    Parts parts;
    const char* expected;    // a piece of the error text
  };
  // The result is the minimal parts with one part replaced, or with it removed when `bytes` is
  // empty.
  auto with = [](const std::string& name, const std::string& bytes) {
    Parts parts = MinimalParts();
    if (bytes.empty()) {
      parts.erase(name);
    } else {
      parts[name] = bytes;
    }
    return parts;
  };
  // A case with empty `parts` is written as raw bytes, so "empty file" is a zero-length file and
  // not a package. `expected` is only a piece of the message, so the wording around it can change.
  const Case cases[] = {
      {"plain text", "this is not a workbook\n", {}, "not a valid zip"},
      {"empty file", "", {}, "not a valid zip"},
      {"zip of something else", "", Parts{{"readme.txt", "hello"}}, "[Content_Types].xml"},
      {"truncated zip", goodBytes.substr(0, goodBytes.size() / 2), {}, "zip"},
      {"no content types", "", with("[Content_Types].xml", ""), "[Content_Types].xml"},
      {"no workbook part", "", with("xl/workbook.xml", ""), "workbook part"},
      {"no sheet part", "", with("xl/worksheets/sheet1.xml", ""), "sheet part"},
      {"malformed workbook", "", with("xl/workbook.xml", "<workbook><sheets>"), "malformed XML in xl/workbook.xml"},
      {"malformed sheet", "", with("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"></sheetData>"),
       "malformed XML in xl/worksheets/sheet1.xml"},
      {"absurd cell reference", "",
       with("xl/worksheets/sheet1.xml",
            R"(<worksheet><sheetData><row r="1"><c r="ZZZZ99999999999"><v>1</v></c></row></sheetData></worksheet>)"),
       "bad cell reference"},
      {"absurd row number", "",
       with("xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row r="99999999"/></sheetData></worksheet>)"),
       "out of range"},
      {"missing shared string", "",
       with("xl/worksheets/sheet1.xml",
            R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>7</v></c></row></sheetData></worksheet>)"),
       "missing shared string"},
      {"malformed number", "",
       with("xl/worksheets/sheet1.xml",
            R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1.2.3</v></c></row></sheetData></worksheet>)"),
       "malformed number"},
      {"not a worksheet", "", with("xl/worksheets/sheet1.xml", "<chartsheet/>"), "is not a worksheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case writes the same path again.
    const std::string path = dir.File("bad.xlsx");
    if (c.parts.empty()) {
      WriteFile(path, c.bytes);
    } else {
      WritePackage(path, c.parts);
    }
    // This snapshot lets the check below show that a refused open changes no byte of the file.
    const std::string before = ReadFile(path);
    const std::string error = OpenError(path);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // The message must contain the full path exactly as it was passed in.
    EXPECT_NE(error.find(path), std::string::npos) << "the error names the file: " << error;
    EXPECT_EQ(ReadFile(path), before) << "the file is untouched";
  }
  // A path with no file behind it must also give a non-empty error.
  EXPECT_NE(OpenError(dir.File("does-not-exist.xlsx")), "");
}

// The blanks are put inside the worksheet just before sheetData. That way they count toward the
// part's inflated size while the zip stays small.
TEST(XlsxBadInput, InflatedSizeIsCapped) {
  TempDir dir;
  const std::string path = dir.File("bomb.xlsx");
  Parts parts = MinimalParts();
  // 4 MiB of blanks compress to a few kilobytes.
  parts["xl/worksheets/sheet1.xml"] =
      std::string(kMinimalSheet).insert(std::string(kMinimalSheet).find("<sheetData>"), std::string(4 << 20, ' '));
  WritePackage(path, parts);
  {
    // The default limits admit this 4 MiB part.
    xlsx::Package package;
    std::string error;
    EXPECT_TRUE(package.Open(path, error)) << error;
  }
  xlsx::PackageLimits partCap;
  // 1 << 20 is 1 MiB, below the part's 4 MiB, and the message names the part and the cap in MiB.
  partCap.maxPartBytes = 1 << 20;
  xlsx::Package package;
  std::string error;
  EXPECT_FALSE(package.Open(path, error, partCap));
  EXPECT_NE(error.find("xl/worksheets/sheet1.xml is larger than 1 MiB"), std::string::npos) << error;
  xlsx::PackageLimits totalCap;
  // 2 << 20 is 2 MiB; here only the whole-package cap is set. The same Package object is reused
  // after a failed Open, so a second Open must work from that state.
  totalCap.maxPackageBytes = 2 << 20;
  EXPECT_FALSE(package.Open(path, error, totalCap));
  EXPECT_NE(error.find("the package is larger than 2 MiB"), std::string::npos) << error;
}

// AddWorkbook gives a workbook with no file behind it.
TEST(XlsxBadInput, FailedSaveLeavesTheTargetAlone) {
  TempDir dir;
  auto app = MakeXlsxApplication();
  Workbook* book = app->AddWorkbook();
  ASSERT_NE(book, nullptr);
  // Saving into a folder that does not exist fails with a reason.
  const HostResult result = book->SaveAs(FromUtf8(dir.File("no/such/folder/x.xlsx")), host::kFileFormatWorkbook);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(ToUtf8(result.message).find("no/such/folder"), std::string::npos);
  // After a failed SaveAs the workbook still counts as unsaved.
  EXPECT_FALSE(book->Saved());
  // A never-saved workbook has no file to save to.
  EXPECT_FALSE(book->Save().ok());
}

}  // namespace
}  // namespace tagwell
