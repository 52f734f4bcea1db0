// Round trips through the .xlsx host of workbooks made by another program
// (openpyxl) with features the host does not model: the parts a command did
// not touch come out byte for byte, and the touched sheet keeps its
// conditional formats, validations, merged cells and other elements.
#include <gtest/gtest.h>

#include <string>

#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"
#include "xlsx/xlsx_test_util.h"

namespace tagwell {
namespace {

using xlsxtest::HaveOpenpyxl;
using xlsxtest::RunPython;
using xlsxtest::TempDir;

// A workbook with two worksheets and a chart sheet, a chart, conditional formatting, a data
// validation, merged cells, a styled cell, a frozen pane with a selection,
// rich text in a shared string, and defined names of both scopes.
constexpr char kMakeScript[] = R"PY(
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "List"
for r in range(1, 6):
    ws.cell(row=r, column=1, value="name %d" % r)
    ws.cell(row=r, column=2, value=r * 10)
ws["C1"] = "=SUM(B1:B5)"
ws["A1"].font = Font(bold=True, color="FF0000")
ws["B2"].fill = PatternFill("solid", fgColor="FFFF00")
ws.merge_cells("D1:E2")
ws.conditional_formatting.add("B1:B5", CellIsRule(operator="greaterThan", formula=["20"], fill=PatternFill("solid", fgColor="00FF00")))
dv = DataValidation(type="whole", operator="between", formula1="0", formula2="100")
ws.add_data_validation(dv)
dv.add("B1:B5")
ws.freeze_panes = "A2"
ws.sheet_view.selection[0].activeCell = "B3"
ws.sheet_view.selection[0].sqref = "B3:B4"
other = wb.create_sheet("Chart data")
for r in range(1, 4):
    other.append([r, r * r])
chart = BarChart()
chart.add_data(Reference(other, min_col=2, min_row=1, max_row=3))
other.add_chart(chart, "D2")
graph = wb.create_chartsheet("Graph")
chart2 = BarChart()
chart2.add_data(Reference(other, min_col=2, min_row=1, max_row=3))
graph.add_chart(chart2)
wb.defined_names.append(DefinedName("Total", attr_text="List!$C$1"))
wb.defined_names.append(DefinedName("Local", localSheetId=1, attr_text="'Chart data'!$A$1:$B$3"))
wb.defined_names.append(DefinedName("Lost", attr_text="List!#REF!"))
wb.save(sys.argv[1])
)PY";

// Prints, for each part of the first package, whether the second holds it
// with the same bytes.
constexpr char kComparePartsScript[] = R"PY(
import sys, zipfile
a = zipfile.ZipFile(sys.argv[1]); b = zipfile.ZipFile(sys.argv[2])
names_b = set(b.namelist())
for name in sorted(a.namelist()):
    if name not in names_b:
        print("missing", name)
    elif a.read(name) != b.read(name):
        print("changed", name)
for name in sorted(names_b - set(a.namelist())):
    print("added", name)
)PY";

constexpr char kCheckScript[] = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["List"]
print("A1", ws["A1"].value, ws["A1"].font.b, ws["A1"].font.color.rgb)
print("A6", ws["A6"].value)
print("B2", ws["B2"].value, ws["B2"].fill.fgColor.rgb)
print("C1", ws["C1"].value)
print("merged", [str(r) for r in ws.merged_cells.ranges])
print("cf", [str(r.sqref) for r in ws.conditional_formatting])
print("dv", [str(d.sqref) for d in ws.data_validations.dataValidation])
print("freeze", ws.freeze_panes)
print("charts", len(wb["Chart data"]._charts))
)PY";

class XlsxRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    original_ = dir_.File("made.xlsx");
    int status = 0;
    const std::string out = RunPython(kMakeScript, original_, &status);
    ASSERT_EQ(status, 0) << out;
  }

  std::string CompareParts(const std::string& other) {
    int status = 0;
    std::string out = RunPython(kComparePartsScript, original_ + " " + other, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  TempDir dir_;
  std::string original_;
};

TEST_F(XlsxRoundTrip, SavingUnchangedKeepsEveryPart) {
  auto app = MakeXlsxApplication();
  HostResult failure;
  Workbook* book = app->OpenWorkbook(FromUtf8(original_), &failure);
  ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
  // Reading does not change anything.
  EXPECT_EQ(book->ActiveSheet()->Cell(2, 2)->Value(), HostValue::Number(20));
  EXPECT_TRUE(book->Saved());
  const std::string copy = dir_.File("copy.xlsx");
  ASSERT_TRUE(book->SaveAs(FromUtf8(copy), host::kFileFormatWorkbook).ok());
  EXPECT_EQ(CompareParts(copy), "");
}

TEST_F(XlsxRoundTrip, ChangingCellsRewritesOnlyTheirParts) {
  auto app = MakeXlsxApplication();
  HostResult failure;
  Workbook* book = app->OpenWorkbook(FromUtf8(original_), &failure);
  ASSERT_NE(book, nullptr) << ToUtf8(failure.message);
  Worksheet* list = book->Sheet(1);
  ASSERT_EQ(list->Name(), u"List");
  ASSERT_EQ(book->SheetCount(), 3);
  // The chart sheet is a sheet of another type, without cells.
  EXPECT_EQ(book->Sheet(3)->Name(), u"Graph");
  EXPECT_NE(book->Sheet(3)->Type(), host::kWorksheetType);
  EXPECT_EQ(book->Sheet(3)->Cell(1, 1), nullptr);
  EXPECT_EQ(book->Sheet(2)->Type(), host::kWorksheetType);
  // What the file says is what the model gives.
  auto selection = app->Selection();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->Row(), 3);
  EXPECT_EQ(selection->RowCount(), 2);
  EXPECT_EQ(list->Cell(1, 3)->FormulaR1C1(), u"=SUM(RC[-1]:R[4]C[-1])");
  EXPECT_EQ(list->Cell(1, 1)->Font().bold, true);
  ASSERT_EQ(book->NameCount(), 3);
  EXPECT_EQ(book->NameAt(1)->Name(), u"'Chart data'!Local");
  EXPECT_EQ(book->NameAt(2)->Name(), u"Lost");
  EXPECT_EQ(book->NameAt(2)->RefersToR1C1(), u"=List!#REF!");
  EXPECT_EQ(book->NameAt(2)->RefersToRange(), nullptr);
  EXPECT_EQ(book->NameAt(3)->RefersToR1C1(), u"=List!R1C3");
  // A name that lost its cells can be deleted.
  ASSERT_TRUE(book->NameAt(2)->Delete().ok());
  EXPECT_EQ(book->NameCount(), 2);
  ASSERT_TRUE(list->Cell(6, 1)->SetValue(HostValue::Text(u"added")).ok());
  ASSERT_TRUE(list->Cell(2, 2)->SetValue(HostValue::Number(25)).ok());
  const std::string changed = dir_.File("changed.xlsx");
  ASSERT_TRUE(book->SaveAs(FromUtf8(changed), host::kFileFormatWorkbook).ok());
  // openpyxl writes texts inline: the first shared text adds the table,
  // its relationship and its content type. The workbook part changed with
  // the deleted name.
  EXPECT_EQ(CompareParts(changed),
            "changed [Content_Types].xml\n"
            "changed xl/_rels/workbook.xml.rels\n"
            "changed xl/workbook.xml\n"
            "changed xl/worksheets/sheet1.xml\n"
            "added xl/sharedStrings.xml\n");
  int status = 0;
  const std::string check = RunPython(kCheckScript, changed, &status);
  ASSERT_EQ(status, 0) << check;
  EXPECT_EQ(check,
            "A1 name 1 True 00FF0000\n"
            "A6 added\n"
            "B2 25 00FFFF00\n"
            "C1 =SUM(B1:B5)\n"
            "merged ['D1:E2']\n"
            "cf ['B1:B5']\n"
            "dv ['B1:B5']\n"
            "freeze A2\n"
            "charts 1\n");
}

}  // namespace
}  // namespace tagwell
