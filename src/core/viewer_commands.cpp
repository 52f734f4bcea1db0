// Play, Open Folder, Grid and New Window on the spreadsheet's active workbook.
// A path taken from a cell reaches the opener only when it names an existing
// file or folder of the expected kind; the opener gets it as one argument.

#include "core/viewer_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/addin_state.h"
#include "core/command_contexts.h"
#include "core/shell.h"
#include "listsheet/column_model.h"
#include "listsheet/list_sheet.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

constexpr std::u16string_view kFileNameFullName = u"kzr_FileNameFull";
// "/" + a one-character name + ".mp3": the shortest absolute path of an mp3 file.
constexpr size_t kShortestMp3Path = 6;

// The text in the kzr_FileNameFull column of the active row; "" when any step fails.
std::u16string ActiveRowFileName(HostApplication& app) {
  std::unique_ptr<Range> active = app.ActiveCell();
  Workbook* book = app.ActiveWorkbook();
  Worksheet* sheet = app.ActiveSheet();
  if (!active || book == nullptr || sheet == nullptr) return {};
  const std::u16string& listed = Tables().columnNames.NameOf(kColFileNameFull);
  WorkbookName* name = book->FindName(listed.empty() ? kFileNameFullName : std::u16string_view(listed));
  if (name == nullptr) return {};
  std::unique_ptr<Range> column = name->RefersToRange();
  if (!column) return {};
  std::unique_ptr<Range> cell = sheet->Cell(active->Row(), column->Column());
  if (!cell) return {};
  const HostValue value = cell->Value();
  return value.IsText() ? value.AsText() : std::u16string();
}

// The active workbook's folder when the active window shows a workbook;
// nothing otherwise.
std::optional<std::u16string> WorkbookFolder(HostApplication& app) {
  Window* window = app.ActiveWindow();
  Workbook* book = app.ActiveWorkbook();
  if (window == nullptr || book == nullptr || window->Type() != host::kWindowTypeWorkbook) return std::nullopt;
  return book->Path();
}

// An absolute path without control characters (a NUL would cut the path the
// system sees short of the text that was checked) naming an existing regular
// file (wantFolder false) or folder (true).
bool NamesExisting(std::u16string_view text, bool wantFolder) {
  if (text.empty() || text.front() != u'/') return false;
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; })) return false;
  struct stat st;
  if (stat(ToNativePath(text).c_str(), &st) != 0) return false;
  return wantFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// The menu-bar button size of the system; a terminal host has no menu bar.
WindowOffsets MenuButtonOffsets() {
  static const WindowOffsets offsets = ComputeWindowOffsets(0, 0);
  return offsets;
}

bool Failed(const HostResult& result) { return !result.ok(); }

// Steps 3 to 10 of New Window: any failing host call ends them.
bool CopyIntoNewWindow(HostApplication& app) {
  Window* old = app.ActiveWindow();
  if (old == nullptr || Failed(old->SetWindowState(host::kWindowStateNormal))) return false;
  Worksheet* shown = old->ActiveSheet();
  if (shown == nullptr) return false;
  int32_t row = 0;
  int32_t column = 0;
  if (shown->Type() == host::kWorksheetType) {
    std::unique_ptr<Range> active = old->ActiveCell();
    if (!active) return false;
    row = active->Row();
    column = active->Column();
  }
  const int32_t shownIndex = shown->Index();
  Workbook& book = old->Parent();
  Window* fresh = book.NewWindow();
  if (fresh == nullptr) return false;

  for (int32_t i = 1; i <= book.SheetCount(); ++i) {
    Worksheet* sheet = book.Sheet(i);
    if (sheet == nullptr) return false;
    if (Failed(old->Activate()) || Failed(sheet->Activate()) || Failed(fresh->Activate()) ||
        Failed(sheet->Activate())) {
      return false;
    }
    const bool worksheet = sheet->Type() == host::kWorksheetType;
    // Only worksheets carry a view of their own in this host; a chart sheet's
    // zoom is copied when the host takes it.
    const HostResult zoomed = fresh->SetZoom(old->Zoom());
    if (worksheet && !zoomed.ok()) return false;
    if (!worksheet) continue;
    if (Failed(fresh->SetDisplayGridlines(old->DisplayGridlines()))) return false;
    if (old->SplitRow() > 0 && Failed(fresh->SetSplitRow(old->SplitRow()))) return false;
    if (old->SplitColumn() > 0 && Failed(fresh->SetSplitColumn(old->SplitColumn()))) return false;
    if (old->FreezePanes() && Failed(fresh->SetFreezePanes(true))) return false;
    if (old->ScrollRow() > 1 && Failed(fresh->SetScrollRow(old->ScrollRow()))) return false;
    if (old->ScrollColumn() > 1 && Failed(fresh->SetScrollColumn(old->ScrollColumn()))) return false;
  }

  const WindowOffsets offsets = MenuButtonOffsets();
  if (Failed(fresh->SetWidth(old->Width())) || Failed(fresh->SetHeight(old->Height())) ||
      Failed(fresh->SetLeft(old->Left() + offsets.horizontal)) ||
      Failed(fresh->SetTop(old->Top() + offsets.vertical))) {
    return false;
  }

  Worksheet* remembered = book.Sheet(shownIndex);
  if (remembered == nullptr || Failed(old->Activate()) || Failed(remembered->Activate()) ||
      Failed(fresh->Activate()) || Failed(remembered->Activate())) {
    return false;
  }
  if (row > 0) {
    std::unique_ptr<Range> cell = remembered->Cell(row, column);
    if (!cell || Failed(cell->Select())) return false;
  }
  return true;
}

}  // namespace

WindowOffsets ComputeWindowOffsets(int32_t menuButtonWidth, int32_t menuButtonHeight) {
  WindowOffsets offsets{menuButtonWidth * 120 / 100, menuButtonHeight};
  if (offsets.horizontal + offsets.vertical <= 0) offsets = {24, 20};
  return offsets;
}

bool PlayOrOpenFolder(int32_t mode) {
  HostApplication* app = HostWorkbooks();
  if (app == nullptr) return false;
  std::u16string text = ActiveRowFileName(*app);
  if (mode == kViewerOpenFolder && (text.empty() || State().shiftPressed)) mode = kViewerWorkbookFolder;
  if (mode == kViewerWorkbookFolder) {
    if (std::optional<std::u16string> folder = WorkbookFolder(*app)) text = *folder;
  }
  if (mode != kViewerPlay && text.empty()) text = CurrentFolderGet();
  if (text.empty()) return false;

  std::u16string_view verb;
  if (mode == kViewerPlay) {
    if (text.size() < kShortestMp3Path || !IsMp3Name(text) || !NamesExisting(text, false)) return false;
    verb = u"play";
  } else {
    if (mode == kViewerOpenFolder) {
      const size_t slash = text.rfind(u'/');
      if (slash != std::u16string::npos) text.erase(slash + 1);
    }
    // The shortest folder is the root "/".
    if (!NamesExisting(text, true)) return false;
    verb = u"open";
  }
  return ShellRun(text, verb).code == 0;
}

bool SwitchGridLines() {
  HostApplication* app = HostWorkbooks();
  if (app == nullptr) return false;
  Worksheet* sheet = app->ActiveSheet();
  if (sheet == nullptr || sheet->Type() != host::kWorksheetType) return false;
  std::unique_ptr<Range> selection = app->Selection();
  if (!selection || selection->AreaCount() < 1) return false;

  int32_t rows = 1;
  int32_t columns = 1;
  for (int32_t i = 1; i <= selection->AreaCount(); ++i) {
    std::unique_ptr<Range> area = selection->Area(i);
    if (!area) return false;
    rows = std::max(rows, area->RowCount());
    columns = std::max(columns, area->ColumnCount());
  }
  if (selection->AreaCount() == 1 && rows == 1 && columns == 1) {
    Window* window = app->ActiveWindow();
    return window != nullptr && window->SetDisplayGridlines(!window->DisplayGridlines()).ok();
  }

  constexpr int32_t kSides[] = {host::kBorderLeft, host::kBorderTop, host::kBorderRight, host::kBorderBottom};
  std::unique_ptr<Range> first = selection->Area(1);
  bool draw = false;
  for (const int32_t side : kSides) {
    if (first->BorderLineStyle(side).value_or(host::kNone) == host::kNone) {
      draw = true;
      break;
    }
  }
  for (int32_t i = 1; i <= selection->AreaCount(); ++i) {
    std::unique_ptr<Range> area = selection->Area(i);
    if (!area) return false;
    for (const int32_t side : kSides) {
      const HostResult done = draw ? area->SetBorderWeight(side, host::kBorderWeightHairline)
                                   : area->SetBorderLineStyle(side, host::kNone);
      if (!done.ok()) return false;
    }
  }
  return true;
}

bool OpenNewWindow() {
  HostApplication* app = HostWorkbooks();
  if (app == nullptr || app->WindowCount() == 0 || app->ActiveWindow() == nullptr) return false;
  app->SetScreenUpdating(false);
  const bool events = app->EnableEvents();
  app->SetEnableEvents(false);
  const bool done = CopyIntoNewWindow(*app);
  app->SetScreenUpdating(true);
  app->SetEnableEvents(events);
  return done;
}

}  // namespace tagwell
