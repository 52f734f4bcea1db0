// The objects of the workbook host on live office documents: each wraps the
// UNO objects of one document, sheet, view or name and keeps what the office
// has no place for (the palette, outline groups made here, per-sheet selections).
#pragma once

#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/FormulaToken.hpp>
#include <com/sun/star/sheet/XFormulaParser.hpp>
#include <com/sun/star/sheet/XNamedRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/task/XStatusIndicator.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calc/calc_host.h"
#include "calc/uno_values.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell::calc {

using css::uno::Reference;

class CalcApp;
class CalcBook;
class CalcSheet;
class CalcWindow;
class CalcName;
class CalcComment;

inline HostResult Fail(std::u16string message) { return HostResult::Failure(std::move(message)); }
// A failure carrying the office's own message.
HostResult FailWith(const css::uno::Exception& error);
// Runs a change on office objects: an exception of the office becomes a failure.
template <typename Fn>
HostResult Guarded(Fn&& change) {
  try {
    return change();
  } catch (const css::uno::Exception& error) {
    return FailWith(error);
  }
}
// Runs a read on office objects: an exception of the office gives `fallback`.
template <typename T, typename Fn>
T GuardedRead(T fallback, Fn&& read) {
  try {
    return read();
  } catch (const css::uno::Exception&) {
    return fallback;
  }
}

// The text with ASCII capitals made small: names of sheets, defined names and
// tables match in any letter case.
inline std::u16string LowerAscii(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = AsciiLower(c);
  return lower;
}

// A sequence of the values listed (the office's Sequence has no list constructor here).
template <typename T>
css::uno::Sequence<T> SequenceOf(std::initializer_list<T> values) {
  return css::uno::Sequence<T>(values.begin(), static_cast<sal_Int32>(values.size()));
}

// Zero-based office addresses from one-based areas and back.
css::table::CellRangeAddress ToAddress(int16_t sheet, const CellArea& area);
CellArea FromAddress(const css::table::CellRangeAddress& address);

class CalcApp final : public HostApplication {
 public:
  CalcApp(const Reference<css::uno::XComponentContext>& context, CalcHostOptions options);
  ~CalcApp() override;

  std::u16string Version() const override { return u"16.0"; }
  int64_t MainWindow() const override { return 0; }
  std::u16string UserName() const override;
  std::u16string StandardFont() const override;
  HostValue International(int32_t index) const override;

  bool ScreenUpdating() const override { return screenUpdating_; }
  void SetScreenUpdating(bool on) override;
  bool EnableEvents() const override { return events_; }
  void SetEnableEvents(bool on) override { events_ = on; }
  int32_t Cursor() const override { return cursor_; }
  void SetCursor(int32_t cursor) override;
  std::optional<std::u16string> StatusBar() const override { return statusText_; }
  void SetStatusBar(std::u16string_view text) override;
  void ResetStatusBar() override;

  Workbook* ActiveWorkbook() override;
  Worksheet* ActiveSheet() override;
  Window* ActiveWindow() override;
  std::unique_ptr<Range> ActiveCell() override;
  std::unique_ptr<Range> Selection() override;

  int32_t WorkbookCount() const override;
  Workbook* WorkbookAt(int32_t index) override;
  Workbook* AddWorkbook() override;
  Workbook* AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure) override;
  Workbook* OpenWorkbook(std::u16string_view path, HostResult* failure) override;
  int32_t WindowCount() const override;
  Window* WindowAt(int32_t index) override;

  std::optional<std::u16string> GetOpenFilename(std::u16string_view filter, int32_t filterIndex,
                                                std::u16string_view title) override;
  std::optional<SaveFileChoice> GetSaveAsFilename(const SaveFileRequest& request) override;
  std::optional<std::u16string> PickFolder(std::u16string_view title) override;
  void SetSheetDoubleClickHandler(SheetDoubleClickHandler handler) override;

  const Reference<css::uno::XComponentContext>& Context() const { return context_; }
  const Reference<css::frame::XDesktop2>& Desktop() const { return desktop_; }
  const CalcHostOptions& Options() const { return options_; }
  // The window made active by the host or the user.
  void Activate(CalcWindow* window) { active_ = window; }
  // Called by a workbook that closes: it is dropped from the open workbooks.
  void Forget(CalcBook* book);
  // Called by a view on a double-click: whether the handler ran.
  bool DoubleClicked(CalcSheet& sheet, int32_t row, int32_t column);
  bool HasDoubleClickHandler() const { return static_cast<bool>(doubleClick_); }
  // The office's locale for number formats (the user's setting, else the system's).
  css::lang::Locale FormatLocale() const;
  // A document the office opened or made, taken on as a workbook.
  CalcBook* Adopt(const Reference<css::sheet::XSpreadsheetDocument>& document, bool owned);

 private:
  // Drops workbooks whose documents were closed and, unless isolated, takes on
  // the spreadsheets open in the office.
  void Sync() const;
  Workbook* Load(std::u16string_view path, bool asTemplate, HostResult* failure);
  void ReadLocaleSettings() const;

  Reference<css::uno::XComponentContext> context_;
  Reference<css::frame::XDesktop2> desktop_;
  CalcHostOptions options_;
  mutable std::vector<std::unique_ptr<CalcBook>> books_;
  CalcWindow* active_ = nullptr;
  bool screenUpdating_ = true;
  bool events_ = true;
  int32_t cursor_ = host::kCursorDefault;
  std::optional<std::u16string> statusText_;
  Reference<css::task::XStatusIndicator> status_;
  SheetDoubleClickHandler doubleClick_;
  // International settings, read once from the locale's data.
  mutable bool localeRead_ = false;
  mutable InternationalSettings intl_;
};

class CalcBook final : public Workbook {
 public:
  CalcBook(CalcApp& app, Reference<css::sheet::XSpreadsheetDocument> document, bool owned);
  ~CalcBook() override;

  std::u16string Name() const override;
  std::u16string Path() const override;
  std::u16string FullName() const override;
  bool Saved() const override;
  void SetSaved(bool saved) override;

  int32_t SheetCount() const override;
  Worksheet* Sheet(int32_t index) override;
  Worksheet* ActiveSheet() override;
  Worksheet* AddSheetAfter(Worksheet& after) override;

  int32_t NameCount() const override;
  WorkbookName* NameAt(int32_t index) override;
  WorkbookName* FindName(std::u16string_view name) override;
  WorkbookName* AddName(std::u16string_view name, const Range& refersTo) override;

  std::u16string DocumentProperty(std::u16string_view name) const override;
  HostResult SetDocumentProperty(std::u16string_view name, std::u16string_view value) override;
  HostPalette Colors() const override { return palette_; }
  void SetColors(const HostPalette& colors) override { palette_ = colors; }
  HostFont NormalStyleFont() const override;
  HostResult SetNormalStyleFont(const HostFont& font) override;

  int32_t WindowCount() const override;
  Window* WindowAt(int32_t index) override;
  Window* NewWindow() override;

  HostResult Save() override;
  HostResult SaveAs(std::u16string_view path, int32_t fileFormat) override;
  void Close() override;

  CalcApp& App() { return app_; }
  const Reference<css::sheet::XSpreadsheetDocument>& Document() const { return document_; }
  bool Owned() const { return owned_; }
  // False once the document was closed (by the user or another program).
  bool Alive() const;
  // The wrapper of a sheet of the document, by its current name; nullptr when
  // the document has no such sheet.
  CalcSheet* SheetNamed(std::u16string_view name);
  CalcSheet* SheetAtOfficeIndex(int32_t index);
  // The window of the document's current view, and the window of a view.
  CalcWindow* CurrentWindow();
  CalcWindow* WindowFor(const Reference<css::frame::XController>& controller);

  // Number formats: the key of a format code (added when new), the code of a
  // key, and its type (css::util::NumberFormat bits).
  std::optional<int32_t> FormatKey(std::u16string_view code);
  std::u16string FormatCode(int32_t key);
  int16_t FormatType(int32_t key);
  int32_t StandardFormat(int16_t type);
  // A font change as cell or text properties; a font read from them.
  void ApplyFont(const Reference<css::beans::XPropertySet>& properties, const HostFont& font) const;
  HostFont ReadFont(const Reference<css::beans::XPropertySet>& properties) const;
  // The palette colour nearest to an RGB colour.
  int32_t PaletteIndexOf(int32_t rgb) const;

  // Formulas in R1C1 form to the office's tokens at a cell and back.
  css::uno::Sequence<css::sheet::FormulaToken> ParseR1C1(std::u16string_view formula,
                                                         const css::table::CellAddress& at);
  std::u16string PrintR1C1(const css::uno::Sequence<css::sheet::FormulaToken>& tokens,
                           const css::table::CellAddress& at);

  // The names: the wrapper of an existing name (scope nullptr: workbook level).
  CalcName* NameFor(CalcSheet* scope, std::u16string_view name);
  void ForgetName(CalcName* name);
  Reference<css::sheet::XNamedRanges> NamesOf(CalcSheet* scope) const;

 private:
  // (scope, name) of every defined name, sorted as the host lists them.
  std::vector<std::pair<CalcSheet*, std::u16string>> AllNames();

  CalcApp& app_;
  Reference<css::sheet::XSpreadsheetDocument> document_;
  bool owned_;
  std::vector<std::unique_ptr<CalcSheet>> sheets_;
  std::vector<std::unique_ptr<CalcWindow>> windows_;
  std::vector<std::unique_ptr<CalcName>> names_;
  HostPalette palette_;
  Reference<css::sheet::XFormulaParser> parser_;
  std::map<int32_t, std::u16string> codes_;  // format codes as they were set, by key
  std::map<int32_t, int16_t> types_;
};

// Outline groups of rows made through the host: the office offers no way to
// read a sheet's outline back, and expanding or collapsing needs the group's
// rows.
struct RowGroup {
  int32_t first = 0;
  int32_t last = 0;
  bool collapsed = false;
};

class CalcSheet final : public Worksheet {
 public:
  CalcSheet(CalcBook& book, Reference<css::sheet::XSpreadsheet> sheet);
  ~CalcSheet() override;

  Workbook& Parent() override { return book_; }
  int32_t Type() const override { return host::kWorksheetType; }
  std::u16string Name() const override;
  HostResult SetName(std::u16string_view name) override;
  int32_t Index() const override;
  HostResult Activate() override;
  bool Hidden() const override;
  HostResult SetHidden(bool hidden) override;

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

  CalcBook& Book() { return book_; }
  const Reference<css::sheet::XSpreadsheet>& Uno() const { return sheet_; }
  int16_t OfficeIndex() const;
  // The office's cells of an area, cut to the rows and columns the office has;
  // nullptr when the area lies wholly outside them.
  Reference<css::table::XCellRange> Cells(const CellArea& area) const;
  CellArea UsedArea() const;
  std::vector<RowGroup>& Groups() { return groups_; }
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<CalcComment>>& Comments() { return comments_; }

 private:
  CalcBook& book_;
  Reference<css::sheet::XSpreadsheet> sheet_;
  std::vector<RowGroup> groups_;
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<CalcComment>> comments_;
};

class CalcRange final : public Range {
 public:
  CalcRange(CalcSheet& sheet, std::vector<CellArea> areas) : sheet_(&sheet), areas_(std::move(areas)) {}

  Worksheet& Sheet() const override { return *sheet_; }
  int32_t Row() const override { return areas_.front().firstRow; }
  int32_t Column() const override { return areas_.front().firstColumn; }
  int32_t RowCount() const override { return areas_.front().lastRow - areas_.front().firstRow + 1; }
  int32_t ColumnCount() const override { return areas_.front().lastColumn - areas_.front().firstColumn + 1; }
  int64_t Count() const override;
  int32_t AreaCount() const override { return static_cast<int32_t>(areas_.size()); }
  std::unique_ptr<Range> Area(int32_t index) const override;
  std::unique_ptr<Range> Offset(int32_t rows, int32_t columns) const override;
  std::unique_ptr<Range> VisibleCells() const override;
  std::unique_ptr<Range> CellsShownOrFolded() const override;
  std::unique_ptr<Range> Intersect(const Range& other) const override;
  std::unique_ptr<Range> Union(const Range& other) const override;

  HostValue Value() const override { return Read(false); }
  HostValue Value2() const override { return Read(true); }
  HostResult SetValue(const HostValue& value) override { return Write(value, false); }
  HostResult SetValue2(const HostValue& value) override { return Write(value, true); }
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

  CalcSheet& OwnSheet() const { return *sheet_; }
  const std::vector<CellArea>& Areas() const { return areas_; }

 private:
  HostValue Read(bool asValue2) const;
  HostResult Write(const HostValue& value, bool asValue2);
  // The properties of every area's cells, and of the first cell.
  std::vector<Reference<css::beans::XPropertySet>> AreaProperties() const;
  Reference<css::beans::XPropertySet> FirstCellProperties() const;
  HostResult SetOnEveryArea(const char* property, const css::uno::Any& value);
  std::unique_ptr<Range> WithoutRows(const std::set<int32_t>& rows) const;

  CalcSheet* sheet_;
  std::vector<CellArea> areas_;
};

class CalcName final : public WorkbookName {
 public:
  CalcName(CalcBook& book, CalcSheet* scope, std::u16string name)
      : book_(book), scope_(scope), name_(std::move(name)) {}

  std::u16string Name() const override;
  Worksheet* Scope() const override { return scope_; }
  std::u16string RefersToR1C1() const override;
  std::unique_ptr<Range> RefersToRange() const override;
  HostResult Delete() override;

  const std::u16string& Bare() const { return name_; }
  CalcSheet* ScopeSheet() const { return scope_; }
  // Points the name at the cells of a range (as its absolute reference).
  HostResult Define(const CalcRange& range);

 private:
  CalcBook& book_;
  CalcSheet* scope_;
  std::u16string name_;
};

class CalcComment final : public Comment {
 public:
  CalcComment(CalcSheet& sheet, int32_t row, int32_t column) : sheet_(sheet), row_(row), column_(column) {}

  std::u16string Text() const override;
  HostResult SetText(std::u16string_view text) override;
  bool Visible() const override;
  HostResult SetVisible(bool visible) override;
  double Width() const override;
  double Height() const override;
  HostResult SetSize(double width, double height) override;
  HostResult SetGradientFill(int32_t style, int32_t variant, int32_t color1, int32_t color2) override;
  HostResult SetCharactersFont(int32_t start, int32_t length, const HostFont& font) override;

  // Whether the cell has a comment in the office.
  bool Exists() const;

 private:
  CalcSheet& sheet_;
  int32_t row_;
  int32_t column_;
  // The size last set, in points and as the office keeps it (1/100 mm): read
  // back unchanged while the box keeps that size.
  std::optional<std::pair<double, int32_t>> width_, height_;
};

class CalcWindow final : public Window {
 public:
  CalcWindow(CalcBook& book, Reference<css::frame::XController> controller);
  ~CalcWindow() override;

  Workbook& Parent() override { return book_; }
  int32_t Type() const override { return host::kWindowTypeWorkbook; }
  HostResult Activate() override;
  Worksheet* ActiveSheet() override;
  std::unique_ptr<Range> ActiveCell() override;
  std::unique_ptr<Range> RangeSelection() override;

  int32_t WindowState() const override { return state_; }
  HostResult SetWindowState(int32_t state) override;
  double Zoom() const override;
  HostResult SetZoom(double zoom) override;
  bool DisplayGridlines() const override;
  HostResult SetDisplayGridlines(bool display) override;
  int32_t SplitRow() const override;
  HostResult SetSplitRow(int32_t rows) override;
  int32_t SplitColumn() const override;
  HostResult SetSplitColumn(int32_t columns) override;
  bool FreezePanes() const override;
  HostResult SetFreezePanes(bool freeze) override;
  int32_t ScrollRow() const override;
  HostResult SetScrollRow(int32_t row) override;
  int32_t ScrollColumn() const override;
  HostResult SetScrollColumn(int32_t column) override;
  std::unique_ptr<Range> VisibleRange() override;

  double Width() const override;
  HostResult SetWidth(double width) override;
  double Height() const override;
  HostResult SetHeight(double height) override;
  double Left() const override;
  HostResult SetLeft(double left) override;
  double Top() const override;
  HostResult SetTop(double top) override;
  std::u16string Caption() const override;
  HostResult SetCaption(std::u16string_view caption) override;

  const Reference<css::frame::XController>& Controller() const { return controller_; }
  // Shows a sheet, keeping the selection of the sheet shown before and
  // bringing back the one the new sheet had.
  HostResult Show(CalcSheet& sheet);
  HostResult SelectAreas(CalcSheet& sheet, const std::vector<CellArea>& areas);
  // Starts or stops passing the view's double-clicks to the application.
  void WatchDoubleClicks(bool on);

 private:
  // The view's settings of the shown sheet: the cursor, the split modes and
  // positions (columns, rows when frozen) as the office keeps them.
  struct SheetView {
    int32_t cursorColumn = 0, cursorRow = 0;
    int32_t hMode = 0, vMode = 0;
    int32_t hPos = 0, vPos = 0;
  };
  std::optional<SheetView> ReadView() const;
  HostResult ChangeView(const std::function<void(SheetView&)>& change);
  HostResult ApplySplit(int32_t rows, int32_t columns, bool freeze);
  css::awt::Rectangle Bounds() const;
  HostResult SetBound(int which, double points);

  CalcBook& book_;
  Reference<css::frame::XController> controller_;
  int32_t state_ = host::kWindowStateNormal;
  // A split not frozen, as rows and columns: a view without a real window
  // places splits by pixels, so it is kept here until it is frozen.
  int32_t splitRows_ = 0, splitColumns_ = 0;
  std::map<std::u16string, std::vector<CellArea>> selections_;  // by sheet name
  Reference<css::uno::XInterface> clickListener_;
};

}  // namespace tagwell::calc
