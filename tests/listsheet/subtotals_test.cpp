// Tests of subtotals and outline: merging levels that began on the same row,
// closing levels on a folder change, and whole Reads through the row output
// whose sheets are checked row by row (labels, formulas, outline, colours).

#include "listsheet/subtotals.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "listsheet/row_output.h"
#include "listsheet/row_output_fixture.h"
#include "support/text.h"

namespace tagwell {
namespace {

using test::RowOutputFixture;

TEST(SubtotalFormulaTest, SumsFromTheGroupStartToTheRowAbove) {
  EXPECT_EQ(SubtotalFormula(4, 7), u"=subtotal(9,r[-3]c:r[-1]c)");
  EXPECT_EQ(SubtotalFormula(9, 10), u"=subtotal(9,r[-1]c:r[-1]c)");
}

TEST(RelativeFolderTest, PathBelowTheRootWithoutItsSeparator) {
  EXPECT_EQ(RelativeFolder(u"/music/", u"/music/"), u".");
  EXPECT_EQ(RelativeFolder(u"/music/A/", u"/music/"), u"A");
  EXPECT_EQ(RelativeFolder(u"/music/A/B/", u"/music/"), u"A/B");
}

TEST(MergeEqualStartsTest, JoinsLevelsThatBeganOnTheSameRow) {
  struct Case {
    const char* what;
    std::vector<ClosedLevel> closed;
    std::vector<ClosedLevel> merged;
    int32_t count;
  };
  const Case cases[] = {
      {"one level", {{u"A", 5}}, {{u"A", 5}}, 1},
      {"distinct starts", {{u"A", 5}, {u"B", 7}}, {{u"A", 5}, {u"B", 7}}, 2},
      {"outer folder without files", {{u"A", 5}, {u"B", 5}}, {{u"", 0}, {u"A/B", 5}}, 1},
      {"three on one row", {{u"A", 5}, {u"B", 5}, {u"C", 5}}, {{u"", 0}, {u"", 0}, {u"A/B/C", 5}}, 1},
      {"outer pair merged, inner apart", {{u"X", 5}, {u"Y", 5}, {u"Z", 7}}, {{u"", 0}, {u"X/Y", 5}, {u"Z", 7}}, 2},
      {"inner pair merged", {{u"X", 4}, {u"Y", 6}, {u"Z", 6}}, {{u"", 0}, {u"X", 4}, {u"Y/Z", 6}}, 2},
  };
  for (const Case& c : cases) {
    std::vector<ClosedLevel> closed = c.closed;
    EXPECT_EQ(MergeEqualStarts(closed), c.count) << c.what;
    ASSERT_EQ(closed.size(), c.merged.size()) << c.what;
    for (size_t i = 0; i < closed.size(); ++i) {
      EXPECT_EQ(closed[i].label, c.merged[i].label) << c.what << " " << i;
      EXPECT_EQ(closed[i].startRow, c.merged[i].startRow) << c.what << " " << i;
    }
  }
}

TEST(CloseLevelsTest, ClosesTheLevelsTheNewFolderLeaves) {
  FolderStack stack;
  stack.levels = {u"A", u"B"};
  stack.startRows = {4, 6};
  stack.depth = 1;

  // A sibling of B: B closes, C begins after B's subtotal row.
  std::vector<ClosedLevel> closed = CloseLevels(stack, u"A/C", 9);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].label, u"B");
  EXPECT_EQ(closed[0].startRow, 6);
  EXPECT_EQ(stack.levels, (std::vector<std::u16string>{u"A", u"C"}));
  EXPECT_EQ(stack.startRows, (std::vector<int32_t>{4, 10}));
  EXPECT_EQ(stack.depth, 1);

  // A folder below the current one closes nothing.
  closed = CloseLevels(stack, u"A/C/D", 12);
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(stack.levels, (std::vector<std::u16string>{u"A", u"C", u"D"}));
  EXPECT_EQ(stack.startRows, (std::vector<int32_t>{4, 10, 12}));

  // Another top folder closes all three, innermost last.
  closed = CloseLevels(stack, u"E", 14);
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_EQ(closed[2].label, u"D");
  EXPECT_EQ(stack.levels, (std::vector<std::u16string>{u"E"}));
  EXPECT_EQ(stack.startRows, (std::vector<int32_t>{17}));
  EXPECT_EQ(stack.depth, 0);
}

// ---- Whole Reads ----

// What one sheet row shows of the outline.
struct Line {
  std::u16string label;     // the kzr_FileNameOnly cell
  std::u16string size;      // formula of the size cell ("" for a file row)
  std::u16string duration;  // formula of the duration cell
  int32_t level = 1;        // outline level
  bool collapsed = false;   // summary row of a collapsed group
  bool hidden = false;
  bool bold = false;
  int32_t colour = host::kNone;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{" << ToUtf8(line.label) << ", " << ToUtf8(line.size) << ", " << ToUtf8(line.duration)
             << ", level " << line.level << (line.collapsed ? ", collapsed" : "") << (line.hidden ? ", hidden" : "")
             << (line.bold ? ", bold" : "") << ", colour " << line.colour << "}";
}

Line FileLine(std::u16string name, int32_t level, bool hidden = true, int32_t colour = host::kNone) {
  return Line{std::move(name), u"", u"", level, false, hidden, false, colour};
}

Line SumLine(std::u16string label, int32_t back, int32_t level, bool hidden = false, int32_t colour = host::kNone,
             bool withDuration = true) {
  const std::u16string formula = SubtotalFormula(100 - back, 100);
  return Line{std::move(label), formula, withDuration ? formula : u"", level, true, hidden, true, colour};
}

// Columns of the test sheets: full name, name only (the label), size, duration.
constexpr int32_t kLabelColumn = 2;
constexpr int32_t kSizeColumn = 3;
constexpr int32_t kDurationColumn = 4;

class SubtotalReadTest : public RowOutputFixture {
 protected:
  void SetUp() override {
    RowOutputFixture::SetUp();
    State().settings[READ_Outline] = true;
  }

  // Reads files given as (folder below /music/, name) the way the walk hands
  // them over, then closes the open levels.
  void Read(const std::vector<std::pair<std::u16string, std::u16string>>& files) {
    for (const auto& [folder, name] : files) {
      FileScanRecord record;
      const std::u16string path = u"/music/" + folder;
      record.fullPath = path + name + u".mp3";
      record.nameOnly = name;
      record.size = 1000;
      record.audio.bitRate = 128;
      record.audio.duration = 0.001;
      ++List().processedCount;
      ASSERT_EQ(WriteListRow(List(), path, record), status::kOk) << ToUtf8(name);
    }
    ASSERT_EQ(InsertSubtotals(List(), kSubtotalsClose, u"").status, status::kOk);
  }

  // One file in each of nine nested folders A/B/.../I/: as deep as the host's
  // outline goes.
  void ListNineNestedFolders() {
    Sheet();
    std::u16string folder;
    for (char16_t level = u'A'; level <= u'I'; ++level) {
      folder += std::u16string(1, level) + u"/";
      FileScanRecord record;
      record.nameOnly = std::u16string(1, level);
      ++List().processedCount;
      ASSERT_EQ(WriteListRow(List(), u"/music/" + folder, record), status::kOk);
    }
  }

  std::vector<Line> Lines(FakeWorksheet& sheet) {
    std::vector<Line> lines;
    const int32_t end = ListSheet().headerRow + ListSheet().rowCounter;
    const int32_t last = ListSheet().firstColumn + ListSheet().columnCount - 1;
    for (int32_t row = 4; row < end; ++row) {
      Line line;
      line.label = sheet.Cell(row, kLabelColumn)->Value().AsText();
      line.size = sheet.Cell(row, kSizeColumn)->FormulaR1C1();
      line.duration = sheet.Cell(row, kDurationColumn)->FormulaR1C1();
      line.level = sheet.OutlineLevel(row);
      line.collapsed = sheet.Collapsed(row);
      line.hidden = sheet.RowHidden(row);
      line.bold = sheet.Cell(row, 1)->Font().bold.value_or(false) && sheet.Cell(row, last)->Font().bold.value_or(false);
      line.colour = sheet.Cell(row, 1)->InteriorColorIndex();
      lines.push_back(line);
    }
    return lines;
  }

  FakeWorksheet& Sheet(bool withDuration = true) {
    std::vector<ColumnIndex> columns{kColFileNameFull, kColFileNameOnly, kColFileSize};
    if (withDuration) columns.push_back(kColFileDuration);
    return BindSheet(columns);
  }
};

TEST_F(SubtotalReadTest, FilesOnlyInTheRootGetOneRowAtTheEnd) {
  FakeWorksheet& sheet = Sheet();
  Read({{u"", u"r1"}, {u"", u"r2"}, {u"", u"r3"}});
  EXPECT_EQ(Lines(sheet), (std::vector<Line>{
                              FileLine(u"r1", 2),
                              FileLine(u"r2", 2),
                              FileLine(u"r3", 2),
                              SumLine(u"/music/", 3, 1),
                          }));
}

TEST_F(SubtotalReadTest, TheRootGroupEndsBeforeTheFirstSubfolder) {
  FakeWorksheet& sheet = Sheet();
  Read({{u"", u"r1"}, {u"", u"r2"}, {u"A/", u"a1"}, {u"A/", u"a2"}});
  EXPECT_EQ(Lines(sheet), (std::vector<Line>{
                              FileLine(u"r1", 2),
                              FileLine(u"r2", 2),
                              SumLine(u"/music/", 2, 1),
                              FileLine(u"a1", 2),
                              FileLine(u"a2", 2),
                              SumLine(u"A", 2, 1),
                          }));
}

TEST_F(SubtotalReadTest, AFolderWithoutFilesSharesTheRowOfItsSubfolder) {
  FakeWorksheet& sheet = Sheet();
  Read({{u"A/B/", u"b1"}, {u"A/B/", u"b2"}, {u"C/", u"c1"}});
  EXPECT_EQ(Lines(sheet), (std::vector<Line>{
                              FileLine(u"b1", 2),
                              FileLine(u"b2", 2),
                              SumLine(u"A/B", 2, 1),
                              FileLine(u"c1", 2),
                              SumLine(u"C", 1, 1),
                          }));
}

TEST_F(SubtotalReadTest, NestedFoldersGetNestedGroups) {
  FakeWorksheet& sheet = Sheet();
  Read({{u"A/", u"a1"}, {u"A/B/", u"b1"}, {u"A/B/", u"b2"}, {u"C/", u"c1"}});
  EXPECT_EQ(Lines(sheet), (std::vector<Line>{
                              FileLine(u"a1", 2),
                              FileLine(u"b1", 3),
                              FileLine(u"b2", 3),
                              SumLine(u"B", 2, 2, true),  // B's files only
                              SumLine(u"A", 4, 1),        // A's and B's files, B's subtotal skipped by SUBTOTAL
                              FileLine(u"c1", 2),
                              SumLine(u"C", 1, 1),
                          }));
}

// Consecutive subtotal rows take palette entries 1, 2, ...; every folder
// change starts the bands anew, so the first file of a folder is not banded.
TEST_F(SubtotalReadTest, SubtotalRowsCycleThePaletteAndRestartTheBands) {
  FakeWorksheet& sheet = Sheet();
  State().settings[READ_UseColorsToFormat] = true;
  Read({{u"A/", u"a1"}, {u"A/B/", u"b1"}, {u"A/B/", u"b2"}, {u"C/", u"c1"}, {u"C/", u"c2"}});
  EXPECT_EQ(Lines(sheet), (std::vector<Line>{
                              FileLine(u"a1", 2, true, host::kNone),
                              FileLine(u"b1", 3, true, host::kNone),
                              FileLine(u"b2", 3, true, 15),
                              SumLine(u"B", 2, 2, true, 48),
                              SumLine(u"A", 4, 1, false, 40),
                              FileLine(u"c1", 2, true, host::kNone),
                              FileLine(u"c2", 2, true, 15),
                              SumLine(u"C", 2, 1, false, 48),
                          }));
}

TEST_F(SubtotalReadTest, WithoutADurationColumnOnlyTheSizeIsSummed) {
  FakeWorksheet& sheet = Sheet(false);
  Read({{u"", u"r1"}, {u"A/", u"a1"}});
  EXPECT_EQ(Lines(sheet), (std::vector<Line>{
                              FileLine(u"r1", 2),
                              SumLine(u"/music/", 1, 1, false, host::kNone, false),
                              FileLine(u"a1", 2),
                              SumLine(u"A", 1, 1, false, host::kNone, false),
                          }));
}

TEST_F(SubtotalReadTest, WithoutANameColumnThereAreNoSubtotals) {
  FakeWorksheet& sheet = BindSheet({kColFileNameFull, kColFileSize});
  Read({{u"", u"r1"}, {u"A/", u"a1"}, {u"B/", u"b1"}});
  EXPECT_EQ(ListSheet().rowCounter, 4);
  for (int32_t row = 4; row <= 6; ++row) {
    EXPECT_EQ(sheet.OutlineLevel(row), 1) << row;
    EXPECT_EQ(sheet.Cell(row, 2)->Value2(), HostValue::Number(1000)) << row;
  }
}

// The host's outline has 8 levels: a ninth nested group is refused, and that
// refusal ends the Read like any failure of the row output.
TEST_F(SubtotalReadTest, AnOutlineTooDeepForTheHostEndsTheRead) {
  ListNineNestedFolders();
  FileScanRecord last;
  ++List().processedCount;
  EXPECT_EQ(WriteListRow(List(), u"/music/Z/", last), status::kSystemError);
}

// The refusal comes back with the host's reason beside the status.
TEST_F(SubtotalReadTest, ARefusedGroupReturnsTheHostsReason) {
  ListNineNestedFolders();
  ++List().processedCount;
  const StatusDetail refused = InsertSubtotals(List(), List().processedCount, u"/music/Z/");
  EXPECT_EQ(refused.status, status::kSystemError);
  EXPECT_EQ(refused.detail, u"outline is 8 levels deep already");
}

}  // namespace
}  // namespace tagwell
