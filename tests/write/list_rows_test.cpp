// Read's row output and Write's row reading through the row interface alone:
// a list held in vectors takes the rows that Read puts and gives them back to
// Write, with no workbook anywhere.

#include "listsheet/list_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "listsheet/row_output.h"
#include "listsheet/row_output_fixture.h"
#include "support/host_date.h"
#include "write/row_values.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

// A list in memory: cells by row and column. Like the host, it refuses a row
// holding a text above the cell limit (writing nothing), gives a date cell's
// Value2 as its day number, and tells date cells apart.
class VectorRows final : public ListRows {
 public:
  struct Cell {
    HostValue value;
    std::optional<int32_t> colour;
  };

  int32_t PutRow(int32_t row, int32_t first, std::span<const HostValue> values,
                 std::optional<int32_t> colour) override {
    ++rowWrites;
    for (const HostValue& value : values) {
      if (value.IsText() && value.AsText().size() > static_cast<size_t>(host::kMaxCellText)) return host::kObjectError;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      Cell& cell = At(row, first + static_cast<int32_t>(i));
      cell.value = values[i];
      if (colour) cell.colour = colour;
    }
    return 0;
  }

  void PutCell(int32_t row, int32_t column, const HostValue& value, std::optional<int32_t> colour) override {
    ++cellWrites;
    Cell& cell = At(row, column);
    if (colour) cell.colour = colour;
    cell.value = value;
  }

  HostValue RowValues(int32_t row, int32_t first, int32_t last) override {
    if (first == last) return CellValue(row, first);
    HostArray values(1, 1, 1, last - first + 1);
    for (int32_t c = first; c <= last; ++c) values.Set(1, c - first + 1, CellValue(row, c));
    return HostValue::Array(std::move(values));
  }

  HostValue CellValue(int32_t row, int32_t column) override {
    const HostValue& value = At(row, column).value;
    return value.IsDate() ? HostValue::Number(value.AsNumber()) : value;
  }

  bool IsDate(int32_t row, int32_t column) override { return At(row, column).value.IsDate(); }

  Cell& At(int32_t row, int32_t column) {
    if (cells.size() < static_cast<size_t>(row)) cells.resize(static_cast<size_t>(row));
    std::vector<Cell>& line = cells[static_cast<size_t>(row - 1)];
    if (line.size() < static_cast<size_t>(column)) line.resize(static_cast<size_t>(column));
    return line[static_cast<size_t>(column - 1)];
  }

  std::vector<std::vector<Cell>> cells;  // [row - 1][column - 1]
  int rowWrites = 0;
  int cellWrites = 0;
};

constexpr int32_t kBandColour = 15;
constexpr int32_t kRow = 4;
constexpr int32_t kFirstColumn = 2;  // column 1 belongs to the user

class ListRowsTest : public test::RowOutputFixture {
 protected:
  void SetUp() override {
    RowOutputFixture::SetUp();
    ASSERT_EQ(State().tables.messages.Load(), status::kOk);
    for (size_t i = 0; i < columns_.size(); ++i) {
      writeColumns_.emplace_back(columns_[i], kFirstColumn + static_cast<int32_t>(i));
    }
    std::stable_sort(writeColumns_.begin(), writeColumns_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // What the user keeps around the list: the header row, a column before it, the next row.
    rows_.At(3, kFirstColumn).value = HostValue::Text(u"header");
    rows_.At(kRow, 1).value = HostValue::Text(u"note");
    rows_.At(kRow + 1, kFirstColumn).value = HostValue::Text(u"/music/next.mp3");
  }

  // A file of the list with an ID3v2.4 tag of the given frames.
  static FileScanRecord Record(std::vector<TagFrame> frames) {
    FileScanRecord record;
    record.fullPath = u"/music/no such folder/a.mp3";
    record.nameOnly = u"a";
    record.id3v1.version = kTagNone;
    record.id3v2.version = kTagV2_4;
    record.id3v2.frames = std::move(frames);
    return record;
  }

  static TagFrame Frame(std::u16string_view id, std::vector<std::u16string> values) {
    TagFrame frame;
    frame.column = testing::ColumnOf(id);
    frame.values = std::move(values);
    return frame;
  }

  // Read's output of the record into sheet row kRow, the rows unbanded.
  void Put(const FileScanRecord& record) {
    const RowContext context{u"|", u"; ", HostDateNow()};
    PutListRow(rows_, kRow, kFirstColumn, BuildListRow(List(), columns_, record, context), false, kBandColour);
  }

  // Write's reading of sheet row kRow, its frames shaped for the file; the
  // reading's detail is kept in detail_.
  StatusCode Read(FileScanRecord& record) {
    StatusDetail result;
    ReadListRow(List(), rows_, writeColumns_, kRow, record, result, nullptr);
    detail_ = result.detail;
    if (!IsError(result.status)) PrepareFrames(State().tables.messages, record, result.status);
    return result.status;
  }

  const HostValue& CellOf(std::u16string_view id) {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == testing::ColumnOf(id)) return rows_.At(kRow, kFirstColumn + static_cast<int32_t>(i)).value;
    }
    ADD_FAILURE() << "no column";
    return rows_.At(1, 1).value;
  }

  // The frames read back, as frame ID -> values.
  static std::map<std::u16string, FrameValues> Frames(const FileScanRecord& record) {
    std::map<std::u16string, FrameValues> frames;
    for (const TagFrame& frame : record.id3v2.frames) {
      if (frame.column > 0 && frame.edit == FrameEdit::Set) frames[frame.frameId] = frame.values;
    }
    return frames;
  }

  void ExpectSurroundingsUntouched() {
    EXPECT_EQ(rows_.At(3, kFirstColumn).value, HostValue::Text(u"header"));
    EXPECT_EQ(rows_.At(kRow, 1).value, HostValue::Text(u"note"));
    EXPECT_EQ(rows_.At(kRow + 1, kFirstColumn).value, HostValue::Text(u"/music/next.mp3"));
    EXPECT_TRUE(rows_.At(kRow + 1, kFirstColumn + 1).value.IsEmpty());
    EXPECT_TRUE(rows_.At(kRow, kFirstColumn + static_cast<int32_t>(columns_.size())).value.IsEmpty());
    EXPECT_EQ(app_.WorkbookCount(), 0) << "no workbook was made or asked for";
    EXPECT_FALSE(ListSheet().Bound());
  }

  const std::vector<ColumnIndex> columns_{kColFileNameFull, kColFileNameOnly, kColV2,
                                          testing::ColumnOf(u"TIT2"), testing::ColumnOf(u"TPE1"),
                                          testing::ColumnOf(u"TDRC"), testing::ColumnOf(u"TRCK"),
                                          testing::ColumnOf(u"COMM")};
  std::vector<std::pair<ColumnIndex, int32_t>> writeColumns_;
  VectorRows rows_;
  std::u16string detail_;
};

TEST_F(ListRowsTest, ARowThatReadPutsIsTheRowThatWriteReads) {
  const FileScanRecord scanned =
      Record({Frame(u"TIT2", {u"Song"}), Frame(u"TPE1", {u"Ann", u"Bob"}), Frame(u"TDRC", {u"1999-12-25T10:30"}),
              Frame(u"TRCK", {u"3/12"}), Frame(u"COMM", {u"eng", u"", u"first"})});
  Put(scanned);
  EXPECT_EQ(rows_.rowWrites, 1);
  EXPECT_EQ(rows_.cellWrites, 0) << "the whole row goes in one call";

  // What went in: a date as a date, the artists joined, a track with its total as text.
  EXPECT_EQ(rows_.At(kRow, kFirstColumn).value, HostValue::Text(u"/music/no such folder/a.mp3"));
  EXPECT_EQ(CellOf(u"TDRC"), HostValue::Date(36519 + 10.5 / 24));
  EXPECT_EQ(CellOf(u"TPE1"), HostValue::Text(u"Ann|Bob"));
  EXPECT_EQ(CellOf(u"TRCK"), HostValue::Text(u"3/12"));
  EXPECT_EQ(CellOf(u"COMM"), HostValue::Text(u"eng||first"));
  EXPECT_FALSE(rows_.At(kRow, kFirstColumn).colour.has_value()) << "an unbanded row stays uncoloured";
  ExpectSurroundingsUntouched();

  // What comes out: the file has no tag to compare with, so every cell counts.
  FileScanRecord read;
  ASSERT_EQ(Read(read), status::kOk);
  EXPECT_EQ(read.fullPath, scanned.fullPath);
  EXPECT_EQ(read.newName, u"a");
  EXPECT_EQ(read.id3v2.version, kTagV2_4);
  const std::map<std::u16string, FrameValues> expected{{u"TIT2", {u"Song"}},
                                                        {u"TPE1", {u"Ann", u"Bob"}},
                                                        {u"TDRC", {u"1999-12-25T10:30"}},
                                                        {u"TRCK", {u"3/12"}},
                                                        {u"COMM", {u"eng", u"", u"first"}}};
  EXPECT_EQ(Frames(read), expected);
}

TEST_F(ListRowsTest, AnOverlongTextIsCutAndMarkedCellByCellAndWriteRefusesIt) {
  const std::u16string lyrics(40000, u'x');
  Put(Record({Frame(u"TIT2", {u"Song"}), Frame(u"COMM", {u"eng", u"", lyrics})}));
  EXPECT_EQ(rows_.rowWrites, 1);
  EXPECT_EQ(rows_.cellWrites, static_cast<int>(columns_.size())) << "after the refused row, every cell on its own";

  const HostValue& comment = CellOf(u"COMM");
  ASSERT_TRUE(comment.IsText());
  EXPECT_EQ(comment.AsText().size(), static_cast<size_t>(host::kMaxCellText));
  EXPECT_EQ(comment.AsText().substr(0, 7), u"eng||xx");
  EXPECT_TRUE(comment.AsText().ends_with(kTruncationMarker));
  EXPECT_EQ(rows_.At(kRow, kFirstColumn + 7).colour, std::optional<int32_t>(kBandColour));
  EXPECT_FALSE(rows_.At(kRow, kFirstColumn + 3).colour.has_value()) << "only the cut cell is marked";
  EXPECT_EQ(CellOf(u"TIT2"), HostValue::Text(u"Song"));
  ExpectSurroundingsUntouched();

  // A cell at the limit lost its end to the cut: Write does not put it into a file.
  FileScanRecord read;
  EXPECT_EQ(Read(read), status::kCellTooLarge);
  EXPECT_TRUE(read.id3v2.frames.empty());
}

TEST_F(ListRowsTest, ATrackNumberThatTheSheetMadeADateIsRefused) {
  Put(Record({Frame(u"TRCK", {u"3"})}));
  EXPECT_EQ(CellOf(u"TRCK"), HostValue::Number(3)) << "a plain track number is a number";
  FileScanRecord read;
  ASSERT_EQ(Read(read), status::kOk);
  EXPECT_EQ(Frames(read).at(u"TRCK"), FrameValues{u"3"});

  // "3/12" typed over it without the apostrophe: the sheet keeps 12 March.
  const int32_t trackColumn = kFirstColumn + 6;
  rows_.PutCell(kRow, trackColumn, HostValue::Date(*HostDateSerial(2004, 3, 12)), std::nullopt);
  EXPECT_EQ(Read(read), status::kInvalidFrameData);
  EXPECT_EQ(detail_, u"the v2_TRCK cell holds a date, not a number like 3/12 (type it as text: '3/12)");
  EXPECT_TRUE(Frames(read).empty()) << "no track number from a day number";
}

}  // namespace
}  // namespace tagwell
