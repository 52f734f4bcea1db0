// Shared set-up of the playlist tests: an add-in state bound to the in-memory
// spreadsheet host and a command context made from it, a temporary folder for
// the playlist files, captured message boxes and shell calls, and a list sheet
// with the columns a test names.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fake_workbook.h"
#include "common/scratch_folder.h"
#include "common/spreadsheet_office.h"
#include "core/addin.h"
#include "core/addin_state.h"
#include "core/command_contexts.h"
#include "support/dialogs.h"
#include "core/host.h"
#include "core/settings.h"
#include "core/shell.h"
#include "playlist/make_playlist.h"
#include "support/text.h"

namespace tagwell::test {

class CapturedMessages final : public MessageBoxes {
 public:
  struct Box {
    std::u16string text;
    std::u16string title;
  };
  std::vector<Box> boxes;
  void Show(std::u16string_view text, std::u16string_view title, MessageIcon) override {
    boxes.push_back({std::u16string(text), std::u16string(title)});
  }
};

class CapturedShell final : public ShellLauncher {
 public:
  std::vector<std::string> opened;
  ShellResult Launch(const std::string& path) override {
    opened.push_back(path);
    return {};
  }
};

class PlaylistFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    AddInState& s = State();
    s.hostKind = kHostSpreadsheet;
    s.hostVersion = 16;
    s.excelApp = &office_;
    s.settings.SetDefaults();
    s.settingsSaved = true;
    s.codePage = 1252;
    ASSERT_EQ(s.tables.messages.Load(), status::kOk);
    s.tables.playlistFormats = MakePlaylistFormatNames();
    SetMessageBoxes(&messages_);
    SetShellLauncher(&shell_);
    // The context of the tests that call the command's steps directly.
    command_ = MakeCommandContext();
    folder_ = MakeScratchFolder("tagwell-playlist");
    ASSERT_FALSE(folder_.empty());
  }

  void TearDown() override {
    SetMessageBoxes(nullptr);
    SetShellLauncher(nullptr);
    ResetState();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A list sheet whose columns carry the given names (one per column from A;
  // an empty name leaves the column unnamed), with a header in row 1.
  FakeWorksheet& ListSheetWith(const std::vector<std::u16string>& names) {
    FakeWorkbook* book = app_.AddWorkbook();
    FakeWorksheet* sheet = book->Sheet(1);
    for (size_t i = 0; i < names.size(); ++i) {
      const int32_t column = static_cast<int32_t>(i) + 1;
      if (names[i].empty()) continue;
      sheet->AddName(names[i], *sheet->Columns(column, column));
      sheet->Cell(1, column)->SetValue(HostValue::Text(names[i]));
    }
    return *sheet;
  }

  void Select(FakeWorksheet& sheet, std::vector<CellArea> areas) {
    app_.ActiveWindow()->SetSelection(&sheet, areas, areas.front().firstRow, areas.front().firstColumn);
  }

  // The UTF-16 text of a path inside the temporary folder.
  std::u16string Path(const std::string& name) const { return FromUtf8((folder_ / name).string()); }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  FakeApplication app_;
  SpreadsheetOffice office_{app_};
  CapturedMessages messages_;
  CapturedShell shell_;
  CommandContext command_;
  std::filesystem::path folder_;
};

}  // namespace tagwell::test
