// The spreadsheet host's workbook model as the commands use it: the application,
// workbooks, worksheets, ranges, defined names, comments and windows. The real
// implementation works on .xlsx files; tests use an in-memory one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/host_values.h"

namespace tagwell {

class Comment;
class Range;
class Window;
class Workbook;
class WorkbookName;
class Worksheet;

// Outcome of a host call that can fail on ordinary input: error 0 is success,
// anything else the host's error number (host::kObjectError for a refused
// range or object operation) with a readable message.
struct HostResult {
  int32_t error = 0;
  std::u16string message;

  bool ok() const { return error == 0; }
  static HostResult Success() { return {}; }
  static HostResult Failure(std::u16string message, int32_t error = host::kObjectError) {
    return {error, std::move(message)};
  }
};

// A font description. Read back, every field is set; in a change, only the
// fields that are set are applied.
struct HostFont {
  // Initialised members let callers name only the fields they change
  // ({.bold = true}) without missing-initializer warnings.
  std::optional<std::u16string> name = std::nullopt;
  std::optional<double> size = std::nullopt;
  std::optional<bool> bold = std::nullopt;
  std::optional<bool> italic = std::nullopt;
  std::optional<int32_t> colorIndex = std::nullopt;  // index into the workbook's palette (1..56)
  std::optional<int32_t> color = std::nullopt;       // RGB, see RgbColor
  bool operator==(const HostFont&) const = default;
};

// The workbook's colour palette: 56 RGB colours, palette index i at [i - 1].
using HostPalette = std::array<int32_t, 56>;

// Handler of a double-click on a worksheet cell (the sheet and the clicked cell).
using SheetDoubleClickHandler = std::function<void(Worksheet& sheet, Range& target)>;

// What the save-file dialog shows: title, initial folder and file name, the
// file types as (description, pattern such as "*.m3u") pairs and the initially
// chosen type (1-based). It confirms before an existing file is replaced and
// adds the chosen type's extension to a name typed without one.
struct SaveFileRequest {
  std::u16string title;
  std::u16string initialFolder;
  std::u16string initialName;
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  int32_t filterIndex = 1;
};
// The user's choice in the save-file dialog: the full path and the file type (1-based).
struct SaveFileChoice {
  std::u16string path;
  int32_t filterIndex = 1;
};

// The spreadsheet application. It owns the open workbooks; pointers it hands
// out stay valid until their workbook is closed.
class HostApplication {
 public:
  virtual ~HostApplication() = default;

  // Version text whose leading number is the major version, such as "16.0".
  virtual std::u16string Version() const = 0;
  // The main window handle; 0 when there is none.
  virtual int64_t MainWindow() const = 0;
  // The user name the host knows (author of documents).
  virtual std::u16string UserName() const = 0;
  // Name of the host's standard font.
  virtual std::u16string StandardFont() const = 0;
  // One international setting by its index (host::kIntl...): a text for the
  // separators, a number for the date order, a Boolean for the flags.
  virtual HostValue International(int32_t index) const = 0;

  // Screen updating: while off, the host does not repaint.
  virtual bool ScreenUpdating() const = 0;
  virtual void SetScreenUpdating(bool on) = 0;
  // The application events switch: while off, no event handler runs.
  virtual bool EnableEvents() const = 0;
  virtual void SetEnableEvents(bool on) = 0;
  // Mouse cursor (host::kCursorWait, host::kCursorDefault).
  virtual int32_t Cursor() const = 0;
  virtual void SetCursor(int32_t cursor) = 0;
  // Status-bar text; nothing while the host shows its own.
  virtual std::optional<std::u16string> StatusBar() const = 0;
  virtual void SetStatusBar(std::u16string_view text) = 0;
  // Gives the status bar back to the host.
  virtual void ResetStatusBar() = 0;

  // The active workbook, sheet and window; nullptr when there is none.
  virtual Workbook* ActiveWorkbook() = 0;
  virtual Worksheet* ActiveSheet() = 0;
  virtual Window* ActiveWindow() = 0;
  // The active cell of the active window; nullptr without one.
  virtual std::unique_ptr<Range> ActiveCell() = 0;
  // The cells selected in the active window; nullptr when the selection is
  // not a cell range (a drawing object) or there is no window.
  virtual std::unique_ptr<Range> Selection() = 0;

  // Open workbooks, 1-based in the order they were opened or added.
  virtual int32_t WorkbookCount() const = 0;
  virtual Workbook* WorkbookAt(int32_t index) = 0;  // nullptr outside 1..count
  // A new workbook with one worksheet; it becomes the active workbook.
  virtual Workbook* AddWorkbook() = 0;
  // A new, unsaved workbook made from a template file; the template's active
  // sheet becomes the active sheet. nullptr (and the reason in `failure`)
  // when the file cannot be used.
  virtual Workbook* AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure = nullptr) = 0;
  // Opens a workbook file; it becomes the active workbook. nullptr (and the
  // reason in `failure`) when it cannot be opened.
  virtual Workbook* OpenWorkbook(std::u16string_view path, HostResult* failure = nullptr) = 0;

  // All windows of all workbooks, 1-based; nullptr outside 1..count.
  virtual int32_t WindowCount() const = 0;
  virtual Window* WindowAt(int32_t index) = 0;

  // The open-file dialog: a filter text ("Description, *.ext; *.ext2"), the
  // initial filter (1-based) and the title; the chosen path, or nothing when
  // the user cancels.
  virtual std::optional<std::u16string> GetOpenFilename(std::u16string_view filter, int32_t filterIndex,
                                                        std::u16string_view title) = 0;
  // The save-file dialog; nothing when the user cancels or the host cannot show it.
  virtual std::optional<SaveFileChoice> GetSaveAsFilename(const SaveFileRequest& request) = 0;
  // The folder picker (FileDialog type host::kFolderPicker), single selection,
  // no initial folder: the chosen folder, or nothing when cancelled or when the
  // host cannot show the dialog.
  virtual std::optional<std::u16string> PickFolder(std::u16string_view title) = 0;

  // Receives the SheetBeforeDoubleClick event; the host's own double-click
  // action still follows. An empty handler stops the notifications.
  virtual void SetSheetDoubleClickHandler(SheetDoubleClickHandler handler) = 0;
};

// One open workbook. It owns its sheets, names and windows.
class Workbook {
 public:
  virtual ~Workbook() = default;

  // File name ("Book1" before the first save).
  virtual std::u16string Name() const = 0;
  // Folder of the file without trailing separator; "" before the first save.
  virtual std::u16string Path() const = 0;
  // Folder and file name; the name alone before the first save.
  virtual std::u16string FullName() const = 0;
  // True when nothing changed since the workbook was opened or last saved.
  virtual bool Saved() const = 0;
  // Marks the workbook as saved (true) or changed (false) without saving it.
  virtual void SetSaved(bool saved) = 0;

  // Sheets, 1-based in tab order; nullptr outside 1..count.
  virtual int32_t SheetCount() const = 0;
  virtual Worksheet* Sheet(int32_t index) = 0;
  // The sheet the workbook's window shows.
  virtual Worksheet* ActiveSheet() = 0;
  // Adds a worksheet right after `after` (a sheet of this workbook); the new
  // sheet becomes active. nullptr when refused.
  virtual Worksheet* AddSheetAfter(Worksheet& after) = 0;

  // Every defined name of the workbook, workbook-level and sheet-level,
  // 1-based in the host's order (sorted by name); nullptr outside 1..count.
  virtual int32_t NameCount() const = 0;
  virtual WorkbookName* NameAt(int32_t index) = 0;
  // A name as a formula on the active sheet resolves it: "Sheet!x" names that
  // sheet's name x; a bare name is the active sheet's own name when it has
  // one, else the workbook-level name. nullptr when there is none.
  virtual WorkbookName* FindName(std::u16string_view name) = 0;
  // Adds (or redefines) a workbook-level name referring to the range;
  // nullptr when the host refuses the name.
  virtual WorkbookName* AddName(std::u16string_view name, const Range& refersTo) = 0;

  // A built-in document property ("Title", "Category", ...) as text; "" when unset.
  virtual std::u16string DocumentProperty(std::u16string_view name) const = 0;
  virtual HostResult SetDocumentProperty(std::u16string_view name, std::u16string_view value) = 0;
  // The colour palette as a whole.
  virtual HostPalette Colors() const = 0;
  virtual void SetColors(const HostPalette& colors) = 0;
  // Font of the "Normal" style (every field set when read).
  virtual HostFont NormalStyleFont() const = 0;
  virtual HostResult SetNormalStyleFont(const HostFont& font) = 0;

  // Windows on this workbook, 1-based; nullptr outside 1..count.
  virtual int32_t WindowCount() const = 0;
  virtual Window* WindowAt(int32_t index) = 0;
  // Opens another window on this workbook; it becomes the active window.
  virtual Window* NewWindow() = 0;

  // Saves to the workbook's file (a never-saved workbook fails: use SaveAs).
  virtual HostResult Save() = 0;
  // Saves under a new path in a file format (host::kFileFormatWorkbook or
  // host::kFileFormatTemplate); the workbook then carries that name.
  virtual HostResult SaveAs(std::u16string_view path, int32_t fileFormat) = 0;
  // Closes without saving. This object and everything it owns are destroyed.
  virtual void Close() = 0;
};

// One sheet of a workbook. Chart sheets are sheets too, with another Type;
// their cell operations fail.
class Worksheet {
 public:
  virtual ~Worksheet() = default;

  virtual Workbook& Parent() = 0;
  // host::kWorksheetType for a worksheet.
  virtual int32_t Type() const = 0;
  virtual std::u16string Name() const = 0;
  // Renames; refused (error result, name unchanged) unless IsValidSheetName
  // accepts it and no other sheet of the workbook has it in any letter case.
  virtual HostResult SetName(std::u16string_view name) = 0;
  // Position in the tab order, 1-based.
  virtual int32_t Index() const = 0;
  // Makes this the sheet the workbook's window shows.
  virtual HostResult Activate() = 0;
  // A hidden sheet has no tab; the workbook keeps it and its cells.
  virtual bool Hidden() const = 0;
  virtual HostResult SetHidden(bool hidden) = 0;

  // Cell handles; nullptr for coordinates outside the sheet.
  virtual std::unique_ptr<Range> Cell(int32_t row, int32_t column) = 0;
  // The rectangle between two corner cells (in any order).
  virtual std::unique_ptr<Range> CellRange(int32_t row1, int32_t column1, int32_t row2, int32_t column2) = 0;
  // Whole rows first..last, whole columns first..last.
  virtual std::unique_ptr<Range> Rows(int32_t first, int32_t last) = 0;
  virtual std::unique_ptr<Range> Columns(int32_t first, int32_t last) = 0;
  // The rectangle from the first to the last used cell; A1 on an empty sheet.
  virtual std::unique_ptr<Range> UsedRange() = 0;

  // The sheet's own (sheet-level) names, 1-based sorted by name; workbook-level
  // names are not among them. nullptr outside 1..count.
  virtual int32_t NameCount() const = 0;
  virtual WorkbookName* NameAt(int32_t index) = 0;
  // Adds (or redefines) a sheet-level name referring to the range; nullptr
  // when the host refuses the name.
  virtual WorkbookName* AddName(std::u16string_view name, const Range& refersTo) = 0;

  // Adds a table (list object) with headers over the range and returns the
  // name the host gave it; "" when refused.
  virtual std::u16string AddTable(const Range& range) = 0;
  // Renames a table of this sheet.
  virtual HostResult RenameTable(std::u16string_view name, std::u16string_view newName) = 0;
};

// A handle on one or more rectangular areas of one worksheet. Handles are
// cheap values: they stay usable while the sheet exists, and every change goes
// to the sheet. Rows and columns are 1-based.
class Range {
 public:
  virtual ~Range() = default;

  virtual Worksheet& Sheet() const = 0;
  // First row and column of the first area.
  virtual int32_t Row() const = 0;
  virtual int32_t Column() const = 0;
  // Row and column count of the first area.
  virtual int32_t RowCount() const = 0;
  virtual int32_t ColumnCount() const = 0;
  // Cells in all areas.
  virtual int64_t Count() const = 0;
  // The areas, 1-based in the order the range holds them; nullptr outside.
  virtual int32_t AreaCount() const = 0;
  virtual std::unique_ptr<Range> Area(int32_t index) const = 0;
  // The same shape moved by rows and columns; nullptr when it leaves the sheet.
  virtual std::unique_ptr<Range> Offset(int32_t rows, int32_t columns) const = 0;
  // The cells of rows that are not hidden (by a filter or a collapsed
  // outline); nullptr when none is visible.
  virtual std::unique_ptr<Range> VisibleCells() const = 0;
  // The cells of rows that are shown or folded away by a collapsed outline
  // group: only rows hidden otherwise (by hand, by a filter) drop out;
  // nullptr when none is left.
  virtual std::unique_ptr<Range> CellsShownOrFolded() const = 0;
  // The cells common to both ranges; nullptr when they do not meet or lie on
  // different sheets.
  virtual std::unique_ptr<Range> Intersect(const Range& other) const = 0;
  // This range's areas followed by the other's (as the host's Union); nullptr
  // when the two lie on different sheets.
  virtual std::unique_ptr<Range> Union(const Range& other) const = 0;

  // Value of the first area: a scalar for one cell, else an array with bounds
  // 1..rows and 1..columns. A number in a date format reads as a date.
  virtual HostValue Value() const = 0;
  // As Value, with dates as their day numbers.
  virtual HostValue Value2() const = 0;
  // Writes a scalar into every cell, or an array element by element from its
  // lower bounds (cells beyond the array get #N/A). An empty text empties the
  // cell. Fails with host::kObjectError, writing nothing, when a text exceeds
  // host::kMaxCellText characters.
  virtual HostResult SetValue(const HostValue& value) = 0;
  // As SetValue, with dates stored as plain day numbers.
  virtual HostResult SetValue2(const HostValue& value) = 0;
  // The formula of the first cell in R1C1 form ("" for a cell without one).
  virtual std::u16string FormulaR1C1() const = 0;
  // A text starting with "=" becomes the formula of every cell; any other text
  // is taken as typed input (ParseCellInput).
  virtual HostResult SetFormulaR1C1(std::u16string_view formula) = 0;

  // Number format of the first cell ("General" when none is set).
  virtual std::u16string NumberFormat() const = 0;
  virtual HostResult SetNumberFormat(std::u16string_view format) = 0;
  // Width of the first column in characters of the standard font.
  virtual double ColumnWidth() const = 0;
  virtual HostResult SetColumnWidth(double width) = 0;
  virtual bool WrapText() const = 0;
  virtual HostResult SetWrapText(bool wrap) = 0;
  // Font of the first cell.
  virtual HostFont Font() const = 0;
  virtual HostResult SetFont(const HostFont& font) = 0;
  // Interior colour index of the first cell (host::kNone for no fill).
  virtual int32_t InteriorColorIndex() const = 0;
  virtual HostResult SetInteriorColorIndex(int32_t colorIndex) = 0;
  // Line style of one side (host::kBorderLeft ...) of every cell; host::kNone
  // for no line; nothing when the cells differ.
  virtual std::optional<int32_t> BorderLineStyle(int32_t side) const = 0;
  virtual HostResult SetBorderLineStyle(int32_t side, int32_t lineStyle) = 0;
  // Gives a side of every cell a visible line of that weight.
  virtual HostResult SetBorderWeight(int32_t side, int32_t weight) = 0;
  // The four sides of every cell at once.
  virtual HostResult SetAllBordersWeight(int32_t weight) = 0;
  // Horizontal alignment of the first cell (host::kAlignRight, ...).
  virtual int32_t HorizontalAlignment() const = 0;
  virtual HostResult SetHorizontalAlignment(int32_t alignment) = 0;

  // Groups the rows of the range one outline level deeper.
  virtual HostResult Group() = 0;
  // For a summary row (the row below a group): false collapses the group
  // above it (its rows hidden), true expands it.
  virtual HostResult SetShowDetail(bool show) = 0;
  // Selects the range on its sheet (the sheet must be the one shown); its
  // first cell becomes the active cell.
  virtual HostResult Select() = 0;

  // The comment of the first cell; nullptr when it has none.
  virtual Comment* GetComment() = 0;
  // Adds a comment to the first cell (failure when it has one already).
  virtual Comment* AddComment(std::u16string_view text) = 0;
};

// A defined name, workbook-level or sheet-level.
class WorkbookName {
 public:
  virtual ~WorkbookName() = default;

  // The name; a sheet-level name carries its sheet prefix ("Sheet1!x",
  // "'Bob''s list'!x").
  virtual std::u16string Name() const = 0;
  // The sheet of a sheet-level name; nullptr for a workbook-level name.
  virtual Worksheet* Scope() const = 0;
  // The reference in absolute R1C1 form, as R1C1Reference writes it (names
  // that lost their cells end in "#REF!").
  virtual std::u16string RefersToR1C1() const = 0;
  // The cells referred to; nullptr when the name does not refer to cells.
  virtual std::unique_ptr<Range> RefersToRange() const = 0;
  // Deletes the name. This object is destroyed.
  virtual HostResult Delete() = 0;
};

// A cell comment and its box.
class Comment {
 public:
  virtual ~Comment() = default;

  virtual std::u16string Text() const = 0;
  virtual HostResult SetText(std::u16string_view text) = 0;
  // Shown permanently (true) or only while the pointer rests on the cell.
  virtual bool Visible() const = 0;
  virtual HostResult SetVisible(bool visible) = 0;
  // Box size in points.
  virtual double Width() const = 0;
  virtual double Height() const = 0;
  virtual HostResult SetSize(double width, double height) = 0;
  // Fills the box with a two-colour gradient (host style and variant numbers,
  // colours as RGB).
  virtual HostResult SetGradientFill(int32_t style, int32_t variant, int32_t color1, int32_t color2) = 0;
  // Applies a font to `length` characters of the text from the 1-based `start`.
  virtual HostResult SetCharactersFont(int32_t start, int32_t length, const HostFont& font) = 0;
};

// A window on a workbook. Zoom, gridlines, split, frozen panes, scrolling,
// active cell and selection belong to the sheet the window shows (each sheet
// keeps its own in each window); state, size, position and caption to the
// window.
class Window {
 public:
  virtual ~Window() = default;

  virtual Workbook& Parent() = 0;
  // host::kWindowTypeWorkbook for a workbook window.
  virtual int32_t Type() const = 0;
  // Makes this the active window (and its workbook the active workbook).
  virtual HostResult Activate() = 0;
  // The sheet this window shows.
  virtual Worksheet* ActiveSheet() = 0;
  // The active cell and the selected cells of the shown sheet.
  virtual std::unique_ptr<Range> ActiveCell() = 0;
  virtual std::unique_ptr<Range> RangeSelection() = 0;

  // host::kWindowStateNormal, ...Maximized, ...Minimized.
  virtual int32_t WindowState() const = 0;
  virtual HostResult SetWindowState(int32_t state) = 0;
  // Zoom in percent.
  virtual double Zoom() const = 0;
  virtual HostResult SetZoom(double zoom) = 0;
  virtual bool DisplayGridlines() const = 0;
  virtual HostResult SetDisplayGridlines(bool display) = 0;
  // Rows above and columns left of the split; 0 for none.
  virtual int32_t SplitRow() const = 0;
  virtual HostResult SetSplitRow(int32_t rows) = 0;
  virtual int32_t SplitColumn() const = 0;
  virtual HostResult SetSplitColumn(int32_t columns) = 0;
  // Frozen panes; freezing without a split freezes the rows above and the
  // columns left of the active cell.
  virtual bool FreezePanes() const = 0;
  virtual HostResult SetFreezePanes(bool freeze) = 0;
  // First row and column in view.
  virtual int32_t ScrollRow() const = 0;
  virtual HostResult SetScrollRow(int32_t row) = 0;
  virtual int32_t ScrollColumn() const = 0;
  virtual HostResult SetScrollColumn(int32_t column) = 0;
  // The cells in view.
  virtual std::unique_ptr<Range> VisibleRange() = 0;

  // Size and position in points.
  virtual double Width() const = 0;
  virtual HostResult SetWidth(double width) = 0;
  virtual double Height() const = 0;
  virtual HostResult SetHeight(double height) = 0;
  virtual double Left() const = 0;
  virtual HostResult SetLeft(double left) = 0;
  virtual double Top() const = 0;
  virtual HostResult SetTop(double top) = 0;
  // Title text of the window.
  virtual std::u16string Caption() const = 0;
  virtual HostResult SetCaption(std::u16string_view caption) = 0;
};

}  // namespace tagwell
