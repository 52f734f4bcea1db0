// Shared set-up of the row output and subtotal tests: an add-in state bound to
// the in-memory spreadsheet host, the start-up tables the rows need, and a list
// sheet bound by hand with the columns a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fake_workbook.h"
#include "common/spreadsheet_office.h"
#include "common/state_contexts.h"
#include "core/addin_state.h"
#include "core/host.h"
#include "listsheet/list_sheet.h"
#include "listsheet/subtotals.h"

namespace tagwell::test {

class RowOutputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ResetListSheet();
    SubtotalFolders() = FolderStack{};
    AddInState& s = State();
    s.hostKind = kHostSpreadsheet;
    s.hostVersion = 16;
    s.excelApp = &office_;
    s.settings.SetDefaults();
    s.settings[READ_CustomTemplate] = std::u16string();
    s.settings[VIEW_MultiField_Separator1] = std::u16string(u"|");
    s.settings[VIEW_MultiField_Separator2] = std::u16string(u"; ");
    s.tables.columnNames.Build();
    ASSERT_EQ(s.tables.genres.Load(), status::kOk);
    s.tables.sampleRates = MakeSampleRateTable();
    s.tables.channelModes = MakeChannelModeNames();
    s.tables.tagVersionLabels = MakeTagVersionLabels();
  }

  void TearDown() override {
    contexts_.Reset();
    ResetListSheet();
    ResetState();
  }

  // The list commands' context over the state, reading "/music/".
  ListContext& List() {
    ListContext& list = contexts_.List();
    if (list.readFolder.empty()) list.readFolder = u"/music/";
    return list;
  }

  // Binds a fresh sheet with its header in row 3 and list columns from column
  // `firstColumn` on; each column named gets its sheet-level column name.
  FakeWorksheet& BindSheet(const std::vector<ColumnIndex>& columns, int32_t firstColumn = 1) {
    FakeWorkbook* book = app_.AddWorkbook();
    FakeWorksheet* sheet = book->Sheet(1);
    ListSheetLayout& layout = ListSheet();
    layout.Bind(sheet);
    layout.firstColumn = firstColumn;
    layout.headerRow = 3;
    layout.columnCount = static_cast<int32_t>(columns.size());
    layout.rowCounter = 1;
    layout.columns = columns;
    layout.palette = kDefaultRowPalette;
    layout.bandFlag = false;
    for (size_t i = 0; i < columns.size(); ++i) {
      const int32_t column = firstColumn + static_cast<int32_t>(i);
      if (columns[i] != kColNone) sheet->AddName(State().tables.columnNames.NameOf(columns[i]), *sheet->Columns(column, column));
    }
    return *sheet;
  }

  FakeApplication app_;
  SpreadsheetOffice office_{app_};
  StateContexts contexts_;
};

}  // namespace tagwell::test
