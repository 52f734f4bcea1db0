// In-memory spreadsheet host for tests of commands: workbooks whose sheets keep
// their cells in maps, with names, comments, tables, outline levels, windows and
// selections, and hooks for what a test needs to arrange or inspect.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/host_values.h"
#include "support/workbook.h"

namespace tagwell {

class FakeApplication;
class FakeWorkbook;
class FakeWorksheet;

// Most cells the fake reads or formats in one call; larger calls are refused
// (formats of whole columns are kept per column instead).
inline constexpr int64_t kFakeCellLimit = int64_t{1} << 20;

// What one cell holds. Formulas are kept as text and never calculated.
struct FakeCell {
  HostValue value;
  std::u16string formula;
  std::optional<std::u16string> numberFormat;
  HostFont font;  // only the fields set on this cell
  int32_t interiorColorIndex = host::kNone;
  // Sides in the order left, top, right, bottom. Each cell keeps its own
  // sides: a cell's right side is not shared with its neighbour's left.
  std::array<int32_t, 4> borderStyle{host::kNone, host::kNone, host::kNone, host::kNone};
  std::array<int32_t, 4> borderWeight{host::kBorderWeightThin, host::kBorderWeightThin,
                                      host::kBorderWeightThin, host::kBorderWeightThin};
  bool wrapText = false;
  int32_t horizontalAlignment = host::kAlignGeneral;
};

class FakeComment final : public Comment {
 public:
  FakeComment(FakeWorksheet& sheet, std::u16string text);

  std::u16string Text() const override { return text_; }
  HostResult SetText(std::u16string_view text) override;
  bool Visible() const override { return visible_; }
  HostResult SetVisible(bool visible) override;
  double Width() const override { return width_; }
  double Height() const override { return height_; }
  HostResult SetSize(double width, double height) override;
  HostResult SetGradientFill(int32_t style, int32_t variant, int32_t color1, int32_t color2) override;
  HostResult SetCharactersFont(int32_t start, int32_t length, const HostFont& font) override;

  // Recorded only, for tests to check: the gradient as given, and the
  // character fonts in call order (nothing is drawn).
  struct Gradient {
    int32_t style = 0;
    int32_t variant = 0;
    int32_t color1 = 0;
    int32_t color2 = 0;
  };
  std::optional<Gradient> gradient;
  struct Run {
    int32_t start = 0;
    int32_t length = 0;
    HostFont font;
  };
  std::vector<Run> runs;

 private:
  FakeWorksheet& sheet_;
  std::u16string text_;
  bool visible_ = false;
  double width_ = 96;
  double height_ = 55.5;
};

class FakeName final : public WorkbookName {
 public:
  // A name referring to an area of a sheet of the same workbook.
  FakeName(FakeWorkbook& book, FakeWorksheet* scope, std::u16string name, FakeWorksheet* target, CellArea area);
  // A name whose reference is only a text (such as a lost "#REF!" reference).
  FakeName(FakeWorkbook& book, FakeWorksheet* scope, std::u16string name, std::u16string refersToR1C1);

  std::u16string Name() const override;
  Worksheet* Scope() const override;
  std::u16string RefersToR1C1() const override;
  std::unique_ptr<Range> RefersToRange() const override;
  HostResult Delete() override;

  const std::u16string& PlainName() const { return name_; }
  FakeWorksheet* ScopeSheet() const { return scope_; }
  void Redefine(FakeWorksheet* target, CellArea area);

 private:
  FakeWorkbook& book_;
  FakeWorksheet* scope_;
  std::u16string name_;
  FakeWorksheet* target_ = nullptr;
  CellArea area_;
  std::optional<std::u16string> rawReference_;
};

class FakeRange final : public Range {
 public:
  FakeRange(FakeWorksheet& sheet, std::vector<CellArea> areas);

  const std::vector<CellArea>& Areas() const { return areas_; }

  Worksheet& Sheet() const override;
  int32_t Row() const override { return areas_.front().firstRow; }
  int32_t Column() const override { return areas_.front().firstColumn; }
  int32_t RowCount() const override;
  int32_t ColumnCount() const override;
  int64_t Count() const override;
  int32_t AreaCount() const override { return static_cast<int32_t>(areas_.size()); }
  std::unique_ptr<Range> Area(int32_t index) const override;
  std::unique_ptr<Range> Offset(int32_t rows, int32_t columns) const override;
  std::unique_ptr<Range> VisibleCells() const override;
  std::unique_ptr<Range> CellsShownOrFolded() const override;
  std::unique_ptr<Range> Intersect(const Range& other) const override;
  std::unique_ptr<Range> Union(const Range& other) const override;

  HostValue Value() const override;
  HostValue Value2() const override;
  HostResult SetValue(const HostValue& value) override;
  HostResult SetValue2(const HostValue& value) override;
  std::u16string FormulaR1C1() const override;
  HostResult SetFormulaR1C1(std::u16string_view formula) override;

  std::u16string NumberFormat() const override;
  HostResult SetNumberFormat(std::u16string_view format) override;
  double ColumnWidth() const override;
  HostResult SetColumnWidth(double width) override;
  bool WrapText() const override;
  HostResult SetWrapText(bool wrap) override;
  HostFont Font() const override;
  HostResult SetFont(const HostFont& font) override;
  int32_t InteriorColorIndex() const override;
  HostResult SetInteriorColorIndex(int32_t colorIndex) override;
  std::optional<int32_t> BorderLineStyle(int32_t side) const override;
  HostResult SetBorderLineStyle(int32_t side, int32_t lineStyle) override;
  HostResult SetBorderWeight(int32_t side, int32_t weight) override;
  HostResult SetAllBordersWeight(int32_t weight) override;
  int32_t HorizontalAlignment() const override;
  HostResult SetHorizontalAlignment(int32_t alignment) override;

  HostResult Group() override;
  HostResult SetShowDetail(bool show) override;
  HostResult Select() override;

  Comment* GetComment() override;
  Comment* AddComment(std::u16string_view text) override;

 private:
  HostResult Write(const HostValue& value, bool asValue2);
  HostResult ForEachCell(const std::function<void(FakeCell&)>& change);
  const FakeCell& FirstCell() const;
  // The cell's own number format, else its column's, else "General".
  std::u16string FormatOf(const FakeCell& cell, int32_t column) const;
  HostValue Shown(const FakeCell& cell, int32_t column) const;
  // The areas without their hidden rows; with `keepFolded`, rows folded away
  // by a collapsed group stay.
  std::unique_ptr<Range> WithoutHiddenRows(bool keepFolded) const;

  FakeWorksheet* sheet_;
  std::vector<CellArea> areas_;  // never empty, corners ordered
};

class FakeWorksheet final : public Worksheet {
 public:
  FakeWorksheet(FakeWorkbook& book, std::u16string name);

  Workbook& Parent() override;
  int32_t Type() const override { return type_; }
  std::u16string Name() const override { return name_; }
  HostResult SetName(std::u16string_view name) override;
  int32_t Index() const override;
  HostResult Activate() override;
  bool Hidden() const override { return hidden_; }
  HostResult SetHidden(bool hidden) override {
    hidden_ = hidden;
    return {};
  }

  std::unique_ptr<Range> Cell(int32_t row, int32_t column) override;
  std::unique_ptr<Range> CellRange(int32_t row1, int32_t column1, int32_t row2, int32_t column2) override;
  std::unique_ptr<Range> Rows(int32_t first, int32_t last) override;
  std::unique_ptr<Range> Columns(int32_t first, int32_t last) override;
  std::unique_ptr<Range> UsedRange() override;

  int32_t NameCount() const override;
  WorkbookName* NameAt(int32_t index) override;
  WorkbookName* AddName(std::u16string_view name, const Range& refersTo) override;

  std::u16string AddTable(const Range& range) override;
  HostResult RenameTable(std::u16string_view name, std::u16string_view newName) override;

  // ---- For tests ----
  FakeWorkbook& Book() { return book_; }
  // Another sheet type (a chart sheet, say); cell handles are then refused.
  void SetType(int32_t type) { type_ = type; }
  // A range of several areas, as a selection of separate blocks gives it.
  std::unique_ptr<Range> MultiRange(std::vector<CellArea> areas);
  // A sheet-level name with a reference given as text.
  WorkbookName* AddRawName(std::u16string_view name, std::u16string_view refersToR1C1);
  // Hides a row the way a filter does.
  void SetRowHidden(int32_t row, bool hidden);
  bool RowHidden(int32_t row) const { return hiddenRows_.count(row) != 0; }
  // The host's outline level of a row: 1 outside any group.
  int32_t OutlineLevel(int32_t row) const;
  // Whether ShowDetail false was set on this summary row.
  bool Collapsed(int32_t row) const { return collapsedRows_.count(row) != 0; }
  // Whether a hidden row is hidden by a collapsed group around it (not by hand).
  bool FoldedAway(int32_t row) const;
  // The cell's stored content; nullptr when the cell was never written.
  const FakeCell* FindCell(int32_t row, int32_t column) const;
  struct Table {
    std::u16string name;
    CellArea area;
  };
  const std::vector<Table>& Tables() const { return tables_; }

 private:
  bool hidden_ = false;
  friend class FakeRange;
  FakeCell& CellAt(int32_t row, int32_t column);

  FakeWorkbook& book_;
  std::u16string name_;
  int32_t type_ = host::kWorksheetType;
  std::map<std::pair<int32_t, int32_t>, FakeCell> cells_;
  std::map<int32_t, double> columnWidths_;
  std::map<int32_t, std::u16string> columnFormats_;
  std::set<int32_t> hiddenRows_;
  std::map<int32_t, int32_t> rowGroups_;  // groupings a row is in
  std::set<int32_t> collapsedRows_;
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<FakeComment>> comments_;
  std::vector<Table> tables_;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(FakeWorkbook& book, std::u16string caption);

  Workbook& Parent() override;
  int32_t Type() const override { return host::kWindowTypeWorkbook; }
  HostResult Activate() override;
  FakeWorksheet* ActiveSheet() override { return shown_; }
  std::unique_ptr<Range> ActiveCell() override;
  std::unique_ptr<Range> RangeSelection() override;

  int32_t WindowState() const override { return state_; }
  HostResult SetWindowState(int32_t state) override;
  double Zoom() const override { return View().zoom; }
  HostResult SetZoom(double zoom) override;
  bool DisplayGridlines() const override { return View().gridlines; }
  HostResult SetDisplayGridlines(bool display) override;
  int32_t SplitRow() const override { return View().splitRow; }
  HostResult SetSplitRow(int32_t rows) override;
  int32_t SplitColumn() const override { return View().splitColumn; }
  HostResult SetSplitColumn(int32_t columns) override;
  bool FreezePanes() const override { return View().frozen; }
  HostResult SetFreezePanes(bool freeze) override;
  int32_t ScrollRow() const override { return View().scrollRow; }
  HostResult SetScrollRow(int32_t row) override;
  int32_t ScrollColumn() const override { return View().scrollColumn; }
  HostResult SetScrollColumn(int32_t column) override;
  std::unique_ptr<Range> VisibleRange() override;

  double Width() const override { return width_; }
  HostResult SetWidth(double width) override;
  double Height() const override { return height_; }
  HostResult SetHeight(double height) override;
  double Left() const override { return left_; }
  HostResult SetLeft(double left) override;
  double Top() const override { return top_; }
  HostResult SetTop(double top) override;
  std::u16string Caption() const override { return caption_; }
  HostResult SetCaption(std::u16string_view caption) override;

  // ---- For tests and the fake's own objects ----
  FakeWorkbook& Book() { return book_; }
  // Shows a sheet of this window's workbook.
  void Show(FakeWorksheet* sheet);
  // Sets the selection and active cell of a sheet in this window (what a
  // workbook saved with a selection would show).
  void SetSelection(FakeWorksheet* sheet, std::vector<CellArea> areas, int32_t activeRow, int32_t activeColumn);
  // Extent of VisibleRange: a fixed number of rows and columns in view.
  int32_t visibleRows = 40;
  int32_t visibleColumns = 15;

 private:
  struct SheetView {
    double zoom = 100;
    bool gridlines = true;
    int32_t splitRow = 0;
    int32_t splitColumn = 0;
    bool frozen = false;
    int32_t scrollRow = 1;
    int32_t scrollColumn = 1;
    int32_t activeRow = 1;
    int32_t activeColumn = 1;
    std::vector<CellArea> selection{CellArea{}};
  };
  SheetView& View();
  const SheetView& View() const;
  HostResult NeedsSheet() const;
  HostResult NeedsSize() const;

  FakeWorkbook& book_;
  FakeWorksheet* shown_ = nullptr;
  std::map<const FakeWorksheet*, SheetView> views_;
  int32_t state_ = host::kWindowStateNormal;
  double width_ = 600;
  double height_ = 400;
  double left_ = 0;
  double top_ = 0;
  std::u16string caption_;
};

class FakeWorkbook final : public Workbook {
 public:
  // A workbook without sheets and with one window; AddSheet adds sheets.
  FakeWorkbook(FakeApplication& app, std::u16string name);

  std::u16string Name() const override { return name_; }
  std::u16string Path() const override { return path_; }
  std::u16string FullName() const override;
  bool Saved() const override { return saved_; }
  void SetSaved(bool saved) override { saved_ = saved; }

  int32_t SheetCount() const override { return static_cast<int32_t>(sheets_.size()); }
  FakeWorksheet* Sheet(int32_t index) override;
  FakeWorksheet* ActiveSheet() override;
  Worksheet* AddSheetAfter(Worksheet& after) override;

  int32_t NameCount() const override { return static_cast<int32_t>(names_.size()); }
  WorkbookName* NameAt(int32_t index) override;
  WorkbookName* FindName(std::u16string_view name) override;
  WorkbookName* AddName(std::u16string_view name, const Range& refersTo) override;

  std::u16string DocumentProperty(std::u16string_view name) const override;
  HostResult SetDocumentProperty(std::u16string_view name, std::u16string_view value) override;
  HostPalette Colors() const override { return palette_; }
  void SetColors(const HostPalette& colors) override;
  HostFont NormalStyleFont() const override { return normalFont_; }
  HostResult SetNormalStyleFont(const HostFont& font) override;

  int32_t WindowCount() const override { return static_cast<int32_t>(windows_.size()); }
  FakeWindow* WindowAt(int32_t index) override;
  FakeWindow* NewWindow() override;

  HostResult Save() override;
  HostResult SaveAs(std::u16string_view path, int32_t fileFormat) override;
  void Close() override;

  // ---- For tests and the fake's own objects ----
  FakeApplication& App() { return app_; }
  // Appends a worksheet ("SheetN" when no name is given); the first sheet
  // added is the one the windows show.
  FakeWorksheet* AddSheet(std::u16string name = {});
  // A workbook-level name with a reference given as text.
  WorkbookName* AddRawName(std::u16string_view name, std::u16string_view refersToR1C1);
  // The window whose sheet ActiveSheet and Worksheet::Activate mean: the one
  // of this workbook activated last.
  FakeWindow* CurrentWindow() { return current_; }
  void SetCurrentWindow(FakeWindow* window) { current_ = window; }
  // Marks a file-backed workbook (opened, or after SaveAs).
  void SetFile(std::u16string_view path);
  void MarkChanged() { saved_ = false; }
  void MarkSaved() { saved_ = true; }

  WorkbookName* DefineName(FakeWorksheet* scope, std::u16string_view name, const Range& refersTo);
  WorkbookName* DefineRawName(FakeWorksheet* scope, std::u16string_view name, std::u16string_view reference);
  void RemoveName(const FakeName* name);
  // Names sorted as the host enumerates them; only one sheet's own when given.
  std::vector<FakeName*> SortedNames(const FakeWorksheet* onlyScope) const;
  std::u16string NextTableName();
  bool TableNameTaken(std::u16string_view name) const;

 private:
  FakeApplication& app_;
  std::u16string name_;
  std::u16string path_;
  bool saved_ = true;
  std::vector<std::unique_ptr<FakeWorksheet>> sheets_;
  std::vector<std::unique_ptr<FakeName>> names_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  FakeWindow* current_ = nullptr;
  std::vector<std::pair<std::u16string, std::u16string>> properties_;
  HostPalette palette_;
  HostFont normalFont_;
  int32_t tableCounter_ = 0;
};

class FakeApplication final : public HostApplication {
 public:
  FakeApplication();
  ~FakeApplication() override;

  std::u16string Version() const override { return version; }
  int64_t MainWindow() const override { return mainWindow; }
  std::u16string UserName() const override { return userName; }
  std::u16string StandardFont() const override { return standardFont; }
  HostValue International(int32_t index) const override;

  bool ScreenUpdating() const override { return screenUpdating_; }
  void SetScreenUpdating(bool on) override { screenUpdating_ = on; }
  bool EnableEvents() const override { return enableEvents_; }
  void SetEnableEvents(bool on) override { enableEvents_ = on; }
  int32_t Cursor() const override { return cursor_; }
  void SetCursor(int32_t cursor) override { cursor_ = cursor; }
  std::optional<std::u16string> StatusBar() const override { return statusBar_; }
  void SetStatusBar(std::u16string_view text) override { statusBar_ = std::u16string(text); }
  void ResetStatusBar() override { statusBar_.reset(); }

  FakeWorkbook* ActiveWorkbook() override;
  FakeWorksheet* ActiveSheet() override;
  FakeWindow* ActiveWindow() override { return activeWindow_; }
  std::unique_ptr<Range> ActiveCell() override;
  std::unique_ptr<Range> Selection() override;

  int32_t WorkbookCount() const override { return static_cast<int32_t>(workbooks_.size()); }
  FakeWorkbook* WorkbookAt(int32_t index) override;
  FakeWorkbook* AddWorkbook() override;
  FakeWorkbook* AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure = nullptr) override;
  FakeWorkbook* OpenWorkbook(std::u16string_view path, HostResult* failure = nullptr) override;

  int32_t WindowCount() const override;
  FakeWindow* WindowAt(int32_t index) override;

  std::optional<std::u16string> GetOpenFilename(std::u16string_view filter, int32_t filterIndex,
                                                std::u16string_view title) override;
  std::optional<std::u16string> PickFolder(std::u16string_view title) override;
  std::optional<SaveFileChoice> GetSaveAsFilename(const SaveFileRequest& request) override;
  void SetSheetDoubleClickHandler(SheetDoubleClickHandler handler) override {
    doubleClick_ = std::move(handler);
  }

  // ---- For tests ----
  std::u16string version = u"16.0";
  int64_t mainWindow = 0;
  std::u16string userName = u"Test User";
  std::u16string standardFont = u"Calibri";
  // International settings start as a day-month-year locale with "/" and
  // ":", a 24-hour clock, leading zeros and four-digit years.
  void SetInternational(int32_t index, HostValue value) { international_[index] = std::move(value); }

  // The dialogs answer with these and record what they were asked.
  std::optional<std::u16string> openFileAnswer;
  std::optional<std::u16string> folderAnswer;
  struct DialogRequest {
    std::u16string title;
    std::u16string filter;
    int32_t filterIndex = 0;
  };
  std::vector<DialogRequest> dialogRequests;
  // The save-file dialog answers with this and keeps what it was shown.
  std::optional<SaveFileChoice> saveFileAnswer;
  std::vector<SaveFileRequest> saveRequests;

  // Files that OpenWorkbook and AddWorkbookFromTemplate find: a path and what
  // fills the workbook made from it.
  using FileContents = std::function<void(FakeWorkbook&)>;
  void AddFile(std::u16string path, FileContents contents) { files_[std::move(path)] = std::move(contents); }
  // SaveAs calls as (path, file format): recorded only, nothing is stored, so
  // a saved path opens only when a test adds it with AddFile.
  std::vector<std::pair<std::u16string, int32_t>> savedAs;

  // Runs the double-click handler for a cell, as the host does while events
  // are on; false when no handler ran.
  bool FireDoubleClick(Range& target);

  // ---- For the fake's own objects ----
  void Activate(FakeWindow* window);
  void CloseWorkbook(const FakeWorkbook* book);

 private:
  FakeWorkbook* NewBook(std::u16string name);

  std::vector<std::unique_ptr<FakeWorkbook>> workbooks_;
  FakeWindow* activeWindow_ = nullptr;
  int32_t bookCounter_ = 0;
  bool screenUpdating_ = true;
  bool enableEvents_ = true;
  int32_t cursor_ = host::kCursorDefault;
  std::optional<std::u16string> statusBar_;
  std::map<int32_t, HostValue> international_;
  std::map<std::u16string, FileContents> files_;
  SheetDoubleClickHandler doubleClick_;
};

}  // namespace tagwell
