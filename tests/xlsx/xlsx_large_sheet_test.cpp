// Large sheets through the streamed save and the piecewise open: a generated
// list of tens of thousands of rows with every kind of cell comes back as it
// was written, texts that XML cannot carry plainly survive, and a part cut
// short is refused with the part named.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"
#include "xlsx/xlsx_test_util.h"

namespace tagwell {
namespace {

using xlsxtest::Parts;
using xlsxtest::RunPython;
using xlsxtest::TempDir;
using xlsxtest::WritePackage;

constexpr int32_t kRows = 20000;
constexpr int32_t kColumns = 9;
constexpr int32_t kGroup = 50;  // every 50th row is left for a subtotal written afterwards

Workbook* Reopen(HostApplication& app, const std::string& path) {
  HostResult failure;
  Workbook* book = app.OpenWorkbook(FromUtf8(path), &failure);
  EXPECT_NE(book, nullptr) << ToUtf8(failure.message);
  return book;
}

// Texts that the writer has to escape or encode: markup characters, a
// literal escape sequence, control characters, CR LF and tabs, blanks at the
// ends, characters outside the BMP, a lone surrogate, and plain CJK.
const std::vector<std::u16string>& AwkwardTexts() {
  static const std::vector<std::u16string> texts = {
      u"<a href=\"x\">Tom & Jerry's</a>",
      u"_x0041_ is not A",
      u"bell\u0007and\u0001nul\u001f",
      u"line one\r\nline two\ttabbed",
      u"  blanks at both ends  ",
      u"\U0001F3B5 music \U0001D11E clef",
      std::u16string(u"lone ") + char16_t(0xD834) + u" surrogate",
      u"\u4E2D\u6587 \u65E5\u672C\u8A9E",
      u"]]> and &amp; as text",
      u"if a<b then",
  };
  return texts;
}

// The value written to a data cell of the list.
HostValue ListValue(int32_t row, int32_t column) {
  char buf[96];
  switch (column) {
    case 1:  // repeated texts: one shared item serves many cells
      std::snprintf(buf, sizeof buf, "Artist %d", row % 37);
      return HostValue::Text(FromUtf8(buf));
    case 2:  // distinct texts
      std::snprintf(buf, sizeof buf, "/music/Album %d/%02d - Title %d.mp3", row % 501, row % 20 + 1, row);
      return HostValue::Text(FromUtf8(buf));
    case 3: return HostValue::Number(row * 0.25);
    case 4: return HostValue::Date(40000 + row % 3000);
    case 5: return HostValue::Boolean(row % 3 == 0);
    case 6: return HostValue::Text(AwkwardTexts()[static_cast<size_t>(row) % AwkwardTexts().size()]);
    case 7: return HostValue::Number(-1e-7 * row);
    default: return {};  // columns 8 and 9 are written cell by cell below
  }
}

bool IsSubtotalRow(int32_t row) { return row % kGroup == 0; }

TEST(XlsxLargeSheet, GeneratedListComesBackAsWritten) {
  TempDir dir;
  const std::string path = dir.File("large.xlsx");
  {
    auto app = MakeXlsxApplication();
    Workbook* book = app->AddWorkbook();
    Worksheet* sheet = book->ActiveSheet();
    for (int32_t r = 1; r <= kRows; ++r) {
      if (IsSubtotalRow(r)) continue;
      HostArray values(1, 1, 1, 7);
      for (int32_t c = 1; c <= 7; ++c) values.Set(1, c, ListValue(r, c));
      ASSERT_TRUE(sheet->CellRange(r, 1, r, 7)->SetValue(HostValue::Array(std::move(values))).ok());
      // A cell written before one on its left: the row takes it in its place.
      if (r % 7 == 0) {
        ASSERT_TRUE(sheet->Cell(r, 9)->SetValue(HostValue::Number(r)).ok());
        ASSERT_TRUE(sheet->Cell(r, 8)->SetValue(HostValue::Text(u"left of nine")).ok());
      }
    }
    // The subtotal rows go into the gaps afterwards, between rows already there.
    for (int32_t r = kGroup; r <= kRows; r += kGroup) {
      ASSERT_TRUE(sheet->Cell(r, 3)->SetFormulaR1C1(u"=SUBTOTAL(9,R[-49]C:R[-1]C)").ok());
      ASSERT_TRUE(sheet->Cell(r, 3)->SetFont({.bold = true}).ok());
    }
    ASSERT_TRUE(sheet->CellRange(1, 7, kRows, 7)->SetNumberFormat(u"0.00E+00").ok());
    ASSERT_TRUE(book->SaveAs(FromUtf8(path), host::kFileFormatWorkbook).ok());
  }
  auto app = MakeXlsxApplication();
  Workbook* book = Reopen(*app, path);
  ASSERT_NE(book, nullptr);
  Worksheet* sheet = book->ActiveSheet();
  int32_t mismatches = 0;
  for (int32_t first = 1; first <= kRows && mismatches < 10; first += 1000) {
    const int32_t last = std::min(kRows, first + 999);
    const HostValue block = sheet->CellRange(first, 1, last, kColumns)->Value();
    ASSERT_TRUE(block.IsArray());
    const HostArray& cells = block.AsArray();
    for (int32_t r = first; r <= last; ++r) {
      for (int32_t c = 1; c <= kColumns; ++c) {
        HostValue expected = ListValue(r, c);
        if (IsSubtotalRow(r)) {
          expected = {};
          if (c == 3) {
            double sum = 0;
            for (int32_t k = r - kGroup + 1; k < r; ++k) sum += k * 0.25;
            expected = HostValue::Number(sum);
          }
        } else if (r % 7 == 0 && c == 8) {
          expected = HostValue::Text(u"left of nine");
        } else if (r % 7 == 0 && c == 9) {
          expected = HostValue::Number(r);
        }
        const HostValue& actual = cells.At(r - first + 1, c);
        if (!(actual == expected)) {
          ADD_FAILURE() << "row " << r << " column " << c << " differs"
                        << (actual.IsText() ? ": " + ToUtf8(actual.AsText()) : std::string());
          ++mismatches;
        }
      }
    }
  }
  EXPECT_EQ(sheet->Cell(kGroup, 3)->FormulaR1C1(), u"=SUBTOTAL(9,R[-49]C:R[-1]C)");
  EXPECT_EQ(sheet->Cell(kRows, 3)->Font().bold, std::optional<bool>(true));
  EXPECT_EQ(sheet->Cell(kRows - 1, 3)->Font().bold, std::optional<bool>(false));
  EXPECT_EQ(sheet->Cell(3, 7)->NumberFormat(), u"0.00E+00");
}

// The parts of a saved list must be well-formed XML for any reader, not only
// ours: Python's own parser reads each one.
TEST(XlsxLargeSheet, SavedPartsAreWellFormedXml) {
  TempDir dir;
  const std::string path = dir.File("texts.xlsx");
  {
    auto app = MakeXlsxApplication();
    Workbook* book = app->AddWorkbook();
    Worksheet* sheet = book->ActiveSheet();
    const auto& texts = AwkwardTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
      const auto r = static_cast<int32_t>(i) + 1;
      ASSERT_TRUE(sheet->Cell(r, 1)->SetValue(HostValue::Text(texts[i])).ok());
    }
    ASSERT_TRUE(book->SaveAs(FromUtf8(path), host::kFileFormatWorkbook).ok());
  }
  int status = 0;
  const std::string out = RunPython(R"PY(
import sys, zipfile, xml.dom.minidom
z = zipfile.ZipFile(sys.argv[1])
for name in z.namelist():
    if name.endswith(".xml") or name.endswith(".rels"):
        try:
            xml.dom.minidom.parseString(z.read(name))
        except Exception as e:
            print(name, e)
print("checked")
)PY",
                                    path, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "checked\n");
  auto app = MakeXlsxApplication();
  Workbook* book = Reopen(*app, path);
  ASSERT_NE(book, nullptr);
  const auto& texts = AwkwardTexts();
  for (size_t i = 0; i < texts.size(); ++i) {
    const HostValue v = book->ActiveSheet()->Cell(static_cast<int32_t>(i) + 1, 1)->Value();
    ASSERT_TRUE(v.IsText()) << i;
    EXPECT_EQ(v.AsText(), texts[i]) << ToUtf8(texts[i]);
  }
}

// A sheet of inline and formula-result texts as other writers make them,
// large enough to be read in several pieces, edited and saved by us.
TEST(XlsxLargeSheet, InlineTextsOfAnotherWriterSurviveAnEdit) {
  TempDir dir;
  const std::string path = dir.File("inline.xlsx");
  Parts parts = xlsxtest::MinimalParts();
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  constexpr int32_t kInlineRows = 30000;
  for (int32_t r = 1; r <= kInlineRows; ++r) {
    const std::string n = std::to_string(r);
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>inline &lt;" + n +
             "&gt; _x0009_</t></is></c><c r=\"B" + n + "\" t=\"str\"><f>\"r\"&amp;" + n + "</f><v>r" + n +
             "</v></c><c r=\"C" + n + "\"><v>" + n + ".5</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  parts["xl/worksheets/sheet1.xml"] = sheet;
  WritePackage(path, parts);
  {
    auto app = MakeXlsxApplication();
    Workbook* book = Reopen(*app, path);
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(book->ActiveSheet()->Cell(kInlineRows + 1, 1)->SetValue(HostValue::Text(u"added")).ok());
    ASSERT_TRUE(book->Save().ok());
  }
  auto app = MakeXlsxApplication();
  Workbook* book = Reopen(*app, path);
  ASSERT_NE(book, nullptr);
  Worksheet* ws = book->ActiveSheet();
  for (int32_t r : {1, 2, 9999, 10000, 29999, kInlineRows}) {
    const std::u16string n = FromUtf8(std::to_string(r));
    EXPECT_EQ(ws->Cell(r, 1)->Value(), HostValue::Text(u"inline <" + n + u"> \t")) << r;
    EXPECT_EQ(ws->Cell(r, 2)->Value(), HostValue::Text(u"r" + n)) << r;
    EXPECT_EQ(ws->Cell(r, 2)->FormulaR1C1(), u"=\"r\"&" + n) << r;
    EXPECT_EQ(ws->Cell(r, 3)->Value(), HostValue::Number(r + 0.5)) << r;
  }
  EXPECT_EQ(ws->Cell(kInlineRows + 1, 1)->Value(), HostValue::Text(u"added"));
}

// A saved list whose sheet or shared strings are cut short (mid-row, mid-cell,
// mid-item) opens with a message naming the part, and nothing crashes.
TEST(XlsxLargeSheet, PartsCutShortAreRefusedWithTheirName) {
  TempDir dir;
  Parts parts = xlsxtest::MinimalParts();
  std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int32_t r = 1; r <= 5000; ++r) {
    const std::string n = std::to_string(r);
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r - 1) + "</v></c><c r=\"B" +
             n + "\"><v>" + n + "</v></c></row>";
    strings += "<si><t>text " + n + "</t></si>";
  }
  sheet += "</sheetData></worksheet>";
  strings += "</sst>";
  parts["xl/_rels/workbook.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  parts["xl/worksheets/sheet1.xml"] = sheet;
  parts["xl/sharedStrings.xml"] = strings;
  {
    const std::string whole = dir.File("whole.xlsx");
    WritePackage(whole, parts);
    auto app = MakeXlsxApplication();
    Workbook* book = Reopen(*app, whole);
    ASSERT_NE(book, nullptr) << "the uncut package opens";
    EXPECT_EQ(book->ActiveSheet()->Cell(4321, 1)->Value(), HostValue::Text(u"text 4321"));
  }
  struct Cut {
    const char* part;
    size_t at;  // bytes kept
  };
  const Cut cuts[] = {
      {"xl/worksheets/sheet1.xml", sheet.size() / 2},
      {"xl/worksheets/sheet1.xml", sheet.find("<c r=\"B3000\"") + 5},
      {"xl/worksheets/sheet1.xml", sheet.size() - 8},
      {"xl/sharedStrings.xml", strings.size() / 2},
      {"xl/sharedStrings.xml", strings.find("<si><t>text 4000") + 9},
      {"xl/sharedStrings.xml", strings.size() - 3},
  };
  for (const Cut& cut : cuts) {
    Parts damaged = parts;
    damaged[cut.part].resize(cut.at);
    const std::string path = dir.File("cut.xlsx");
    WritePackage(path, damaged);
    auto app = MakeXlsxApplication();
    HostResult failure;
    EXPECT_EQ(app->OpenWorkbook(FromUtf8(path), &failure), nullptr) << cut.part << " cut at " << cut.at;
    EXPECT_NE(ToUtf8(failure.message).find(cut.part), std::string::npos)
        << cut.part << " cut at " << cut.at << ": " << ToUtf8(failure.message);
  }
}

}  // namespace
}  // namespace tagwell
