// The viewer commands of a spreadsheet host: Play and Open Folder hand the active
// row's file or folder to the desktop's opener, Grid toggles grid lines or cell
// borders, New Window opens a second window showing the workbook as the first does.
#pragma once

#include <cstdint>

namespace tagwell {

enum ViewerMode : int32_t {
  kViewerPlay = 0,            // the active row's mp3 file
  kViewerOpenFolder = 1,      // the folder of the active row's file
  kViewerWorkbookFolder = 2,  // the active workbook's folder
};

// Play or open a folder. Ends quietly (false) when there is nothing usable to
// hand over: no spreadsheet, no file name in the row, a text that is not an
// absolute path to an existing mp3 file (Play) or folder, or a refused launch.
bool PlayOrOpenFolder(int32_t mode);

// With one cell selected: toggles the window's grid lines. With a range: draws
// hairline borders on every cell when some side of the first area lacks one,
// else clears them. False (and nothing more done) on the first failing host call.
bool SwitchGridLines();

// Opens another window on the active workbook with the same sheet, zoom, grid
// lines, split, frozen panes and scrolling per sheet, the same size, placed one
// menu-button step down and to the right. False when a host call failed; screen
// updating and the events switch are restored in every case.
bool OpenNewWindow();

// The new window's offset in points from the system's menu-bar button size.
struct WindowOffsets {
  int32_t horizontal = 0;
  int32_t vertical = 0;
};
WindowOffsets ComputeWindowOffsets(int32_t menuButtonWidth, int32_t menuButtonHeight);

}  // namespace tagwell
