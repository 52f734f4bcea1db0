// The workbook model on .xlsx files: application, workbooks, sheets, ranges,
// names, comments and windows over XlsxDocument. Every change marks the part
// it touches, so a save rewrites only those parts.
#include "platform/xlsx/xlsx_host.h"

#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/xlsx_document.h"
#include "support/text.h"

namespace tagwell {
namespace {

using xlsx::CellData;
using xlsx::CellKind;
using xlsx::SheetSlot;
using xlsx::SheetViewData;
using xlsx::WorksheetPart;

class XlsxApp;
class XlsxBook;
class XlsxSheet;
class XlsxWindow;

constexpr int32_t kChartType = -4109;  // a chart sheet's Type
// This width in characters is reported for a column with no width set, and for chart sheets.
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kMaxDigitWidth = 7;    // pixels of a digit of the standard font
// 2^24 = 16,777,216 cells is the most that one read, write or per-cell restyle may touch. Larger
// requests fail or give an error value instead of building huge arrays or records.
constexpr int64_t kMaxCellsPerCall = int64_t{1} << 24;

// Every failing setter returns through this, carrying the message to the caller.
HostResult Fail(std::u16string message) { return HostResult::Failure(std::move(message)); }

// Widened to 64 bits so that the product of a tall area's row count and column count cannot
// overflow int32.
int64_t CellCount(const CellArea& a) {
  return (int64_t{a.lastRow} - a.firstRow + 1) * (int64_t{a.lastColumn} - a.firstColumn + 1);
}
// An area spanning every row is a set of whole columns, and one spanning every column is a set of
// whole rows. An area that spans both is the whole sheet.
bool WholeColumns(const CellArea& a) { return a.firstRow == 1 && a.lastRow == host::kMaxRows; }
bool WholeRows(const CellArea& a) { return a.firstColumn == 1 && a.lastColumn == host::kMaxColumns; }

// Column width in characters from the file's width and back (ECMA-376 Part 1 §18.3.1.13).
double CharsFromFileWidth(double width) {
  // Rounded to hundredths with kMaxDigitWidth = 7. The file width 9.140625 gives (63.984375 − 5) /
  // 7 = 8.4263…, which rounds to 8.43, the default width.
  return std::trunc(((width * kMaxDigitWidth - 5) / kMaxDigitWidth) * 100 + 0.5) / 100;
}
double FileWidthFromChars(double chars) {
  // Zero or negative widths map to 0.
  if (chars <= 0) return 0;
  // Truncated to 1/256 of a unit: 8.43 gives (59.01 + 5) / 7 × 256 = 2340.9…, so 2340/256 =
  // 9.140625, which CharsFromFileWidth turns back into 8.43.
  return std::trunc((chars * kMaxDigitWidth + 5) / kMaxDigitWidth * 256) / 256;
}

// ---------------------------------------------------------------------------

class XlsxComment final : public Comment {
 public:
  // The comment owns its CommentData. The sheet reference serves only to report changes.
  XlsxComment(XlsxSheet& sheet, xlsx::CommentData data) : sheet_(sheet), data_(std::move(data)) {}
  std::u16string Text() const override { return data_.Text(); }
  HostResult SetText(std::u16string_view text) override;
  bool Visible() const override { return data_.visible; }
  HostResult SetVisible(bool visible) override;
  double Width() const override { return data_.width; }
  double Height() const override { return data_.height; }
  HostResult SetSize(double width, double height) override;
  HostResult SetGradientFill(int32_t style, int32_t variant, int32_t color1, int32_t color2) override;
  HostResult SetCharactersFont(int32_t start, int32_t length, const HostFont& font) override;
  // XlsxSheet::SyncComments reads this to copy the live comment back into the document.
  const xlsx::CommentData& Data() const { return data_; }

 private:
  HostResult Changed();
  XlsxSheet& sheet_;
  xlsx::CommentData data_;
};

class XlsxName final : public WorkbookName {
 public:
  // A null scope means a workbook-level name. `extra` is carried unchanged from the document entry
  // and written back by XlsxBook::WriteTo.
  XlsxName(XlsxBook& book, XlsxSheet* scope, std::string name, std::string formula, std::string extra)
      : book_(book), scope_(scope), name_(std::move(name)), formula_(std::move(formula)), extra_(std::move(extra)) {}
  std::u16string Name() const override;
  Worksheet* Scope() const override;
  std::u16string RefersToR1C1() const override;
  std::unique_ptr<Range> RefersToRange() const override;
  HostResult Delete() override;

  XlsxBook& book_;
  XlsxSheet* scope_;
  std::string name_;     // without the sheet prefix
  std::string formula_;  // A1 form without "="
  std::string extra_;
};

class XlsxRange final : public Range {
 public:
  // The single-area properties (Row, Column, RowCount, ColumnCount) read only the first area, so
  // the vector needs at least one area.
  XlsxRange(XlsxSheet& sheet, std::vector<CellArea> areas) : sheet_(&sheet), areas_(std::move(areas)) {}
  Worksheet& Sheet() const override;
  int32_t Row() const override { return areas_.front().firstRow; }
  int32_t Column() const override { return areas_.front().firstColumn; }
  int32_t RowCount() const override { return areas_.front().lastRow - areas_.front().firstRow + 1; }
  int32_t ColumnCount() const override { return areas_.front().lastColumn - areas_.front().firstColumn + 1; }
  // Overlapping areas are counted once per area. The union of A1:B2 and B2:C3 counts 8 cells
  // although it covers 7 distinct cells.
  int64_t Count() const override {
    int64_t n = 0;
    for (const auto& a : areas_) n += CellCount(a);
    return n;
  }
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

  const std::vector<CellArea>& Areas() const { return areas_; }
  XlsxSheet* SheetImpl() const { return sheet_; }

 private:
  HostValue Read(bool asValue2) const;
  HostResult Write(const HostValue& value, bool asValue2);
  // Gives every cell of the range (whole rows and columns: their own format
  // and the cells they hold) the xf that `derive` makes from its current one.
  HostResult Restyle(const std::function<uint32_t(uint32_t)>& derive);
  uint32_t FirstStyle() const;

  XlsxSheet* sheet_;
  std::vector<CellArea> areas_;
};

// The live model of one sheet over its SheetSlot. Comments are held here as XlsxComment objects
// and copied back into slot.comments only by SyncComments at save time.
class XlsxSheet final : public Worksheet {
 public:
  XlsxSheet(XlsxBook& book, SheetSlot& slot);
  Workbook& Parent() override;
  // Chart and dialog sheets alike report kChartType.
  int32_t Type() const override { return slot_.worksheet ? host::kWorksheetType : kChartType; }
  std::u16string Name() const override;
  HostResult SetName(std::u16string_view name) override;
  int32_t Index() const override;
  HostResult Activate() override;
  std::unique_ptr<Range> Cell(int32_t row, int32_t column) override { return CellRange(row, column, row, column); }
  std::unique_ptr<Range> CellRange(int32_t row1, int32_t column1, int32_t row2, int32_t column2) override;
  // Rows and Columns produce areas that span the whole width or height. Restyle recognises these
  // through WholeRows and WholeColumns and styles row or column records instead of every cell.
  std::unique_ptr<Range> Rows(int32_t first, int32_t last) override {
    return CellRange(first, 1, last, host::kMaxColumns);
  }
  std::unique_ptr<Range> Columns(int32_t first, int32_t last) override {
    return CellRange(1, first, host::kMaxRows, last);
  }
  std::unique_ptr<Range> UsedRange() override;
  int32_t NameCount() const override;
  WorkbookName* NameAt(int32_t index) override;
  WorkbookName* AddName(std::u16string_view name, const Range& refersTo) override;
  std::u16string AddTable(const Range& range) override;
  HostResult RenameTable(std::u16string_view name, std::u16string_view newName) override;

  XlsxBook& Book() { return book_; }
  SheetSlot& Slot() { return slot_; }
  WorksheetPart& Part() { return *slot_.part; }
  std::string NameUtf8() const;
  // Marks the sheet's cells, rows or columns changed.
  void Touch();
  void TouchViews();
  uint32_t StyleAt(int32_t row, int32_t column) const;
  HostValue CellValue(int32_t row, int32_t column, bool asValue2) const;
  // A row without a record has outline level 0 and is not hidden.
  int32_t OutlineLevel(int32_t row) const {
    const auto* r = slot_.part->FindRow(row);
    return r ? r->outlineLevel : 0;
  }
  bool RowHidden(int32_t row) const {
    const auto* r = slot_.part->FindRow(row);
    return r && r->hidden;
  }
  SheetViewData& View(int32_t viewId);
  // Keyed by the (row, column) of the commented cell, so a cell holds at most one comment.
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<XlsxComment>>& Comments() { return comments_; }
  void CommentsChanged();
  // Copies the comments back to the document before a save.
  void SyncComments();

 private:
  XlsxBook& book_;
  SheetSlot& slot_;
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<XlsxComment>> comments_;
  // Set by any comment change. SyncComments does nothing while it is false, so the comments parts
  // are not marked for rewriting.
  bool commentsChanged_ = false;
};

// viewId_ indexes both the workbook's views and each worksheet's views. caption_ and maximized_
// live only in this object and are not part of the document.
class XlsxWindow final : public Window {
 public:
  XlsxWindow(XlsxBook& book, int32_t viewId) : book_(book), viewId_(viewId) {}
  Workbook& Parent() override;
  int32_t Type() const override { return host::kWindowTypeWorkbook; }
  HostResult Activate() override;
  Worksheet* ActiveSheet() override;
  std::unique_ptr<Range> ActiveCell() override;
  std::unique_ptr<Range> RangeSelection() override;
  int32_t WindowState() const override;
  HostResult SetWindowState(int32_t state) override;
  // When a chart sheet is shown, these getters fall back to a default view.
  double Zoom() const override { return ViewOrDefault().zoom; }
  HostResult SetZoom(double zoom) override;
  bool DisplayGridlines() const override { return ViewOrDefault().gridlines; }
  HostResult SetDisplayGridlines(bool display) override;
  int32_t SplitRow() const override { return ViewOrDefault().splitRow; }
  HostResult SetSplitRow(int32_t rows) override;
  int32_t SplitColumn() const override { return ViewOrDefault().splitColumn; }
  HostResult SetSplitColumn(int32_t columns) override;
  bool FreezePanes() const override { return ViewOrDefault().frozen; }
  HostResult SetFreezePanes(bool freeze) override;
  int32_t ScrollRow() const override { return ViewOrDefault().topRow; }
  HostResult SetScrollRow(int32_t row) override;
  int32_t ScrollColumn() const override { return ViewOrDefault().leftColumn; }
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

  int32_t ViewId() const { return viewId_; }
  XlsxSheet* Shown() const;
  void Show(XlsxSheet* sheet);

 private:
  xlsx::BookViewData& BookView() const;
  // The view of the shown worksheet; nullptr when a chart sheet is shown.
  SheetViewData* View() const;
  const SheetViewData& ViewOrDefault() const;
  HostResult Changed(SheetViewData* view);

  XlsxBook& book_;
  int32_t viewId_;
  std::optional<std::u16string> caption_;
  bool maximized_ = false;
};

// sheets_ runs parallel to doc_.sheets and doc_.workbook.sheets by index, so a sheet's name comes
// from the document entry at IndexOf − 1. names_ is the live list of defined names, copied into
// the document by WriteTo.
class XlsxBook final : public Workbook {
 public:
  XlsxBook(XlsxApp& app, std::u16string name) : app_(app), name_(std::move(name)) {}
  // Builds the model objects over a document that was opened or created.
  void Attach();

  std::u16string Name() const override { return name_; }
  std::u16string Path() const override { return path_; }
  // The directory and name are joined with '/'. The bare name is returned while the book has no
  // path.
  std::u16string FullName() const override { return path_.empty() ? name_ : path_ + u"/" + name_; }
  bool Saved() const override { return saved_; }
  void SetSaved(bool saved) override { saved_ = saved; }
  int32_t SheetCount() const override { return static_cast<int32_t>(sheets_.size()); }
  // Sheet, WindowAt and WorkbookAt are 1-based and give nullptr when the index is out of range.
  Worksheet* Sheet(int32_t index) override {
    return index >= 1 && index <= SheetCount() ? sheets_[index - 1].get() : nullptr;
  }
  Worksheet* ActiveSheet() override;
  Worksheet* AddSheetAfter(Worksheet& after) override;
  int32_t NameCount() const override { return static_cast<int32_t>(names_.size()); }
  WorkbookName* NameAt(int32_t index) override;
  WorkbookName* FindName(std::u16string_view name) override;
  WorkbookName* AddName(std::u16string_view name, const Range& refersTo) override {
    return DefineName(nullptr, name, refersTo);
  }
  std::u16string DocumentProperty(std::u16string_view name) const override;
  HostResult SetDocumentProperty(std::u16string_view name, std::u16string_view value) override;
  HostPalette Colors() const override { return doc_.styles.Palette(); }
  void SetColors(const HostPalette& colors) override {
    doc_.styles.SetPalette(colors);
    MarkChanged();
  }
  HostFont NormalStyleFont() const override { return doc_.styles.NormalFont(); }
  HostResult SetNormalStyleFont(const HostFont& font) override;
  int32_t WindowCount() const override { return static_cast<int32_t>(windows_.size()); }
  Window* WindowAt(int32_t index) override {
    return index >= 1 && index <= WindowCount() ? windows_[index - 1].get() : nullptr;
  }
  Window* NewWindow() override;
  HostResult Save() override;
  HostResult SaveAs(std::u16string_view path, int32_t fileFormat) override;
  void Close() override;

  xlsx::XlsxDocument& Doc() { return doc_; }
  XlsxApp& App() { return app_; }
  void MarkChanged() { saved_ = false; }
  void MarkNamesChanged() {
    doc_.workbook.namesDirty = true;
    saved_ = false;
  }
  int32_t IndexOf(const XlsxSheet* sheet) const;
  // 0-based, unlike Sheet.
  XlsxSheet* SheetAt0(size_t index) { return index < sheets_.size() ? sheets_[index].get() : nullptr; }
  XlsxSheet* FindSheet(std::string_view name);
  XlsxWindow* CurrentWindow() { return current_; }
  void SetCurrentWindow(XlsxWindow* window) { current_ = window; }
  std::vector<XlsxName*> SortedNames(const XlsxSheet* onlyScope, bool scopedOnly) const;
  WorkbookName* DefineName(XlsxSheet* scope, std::u16string_view name, const Range& refersTo);
  void RemoveName(const XlsxName* name);
  void RenameSheetInNames(const std::string& oldName, const std::string& newName);
  void SetFile(const std::string& path);
  bool TableNameTaken(std::string_view name) const;
  std::vector<std::unique_ptr<XlsxWindow>>& Windows() { return windows_; }

 private:
  HostResult WriteTo(const std::string& path, bool asTemplate);

  XlsxApp& app_;
  std::u16string name_;
  std::u16string path_;
  // Cleared by MarkChanged and set again by a successful WriteTo. Opened books start true, new
  // books and books made from templates false.
  bool saved_ = true;
  // Decides whether Save writes the workbook part with a template content type. It is set from the
  // file extension on open, and by SaveAs.
  bool asTemplate_ = false;
  xlsx::XlsxDocument doc_;
  std::vector<std::unique_ptr<XlsxSheet>> sheets_;
  std::vector<std::unique_ptr<XlsxName>> names_;
  std::vector<std::unique_ptr<XlsxWindow>> windows_;
  XlsxWindow* current_ = nullptr;

  friend class XlsxApp;
};

// An application without a user interface: dialog methods return nullopt, and the status bar,
// cursor, events and screen-updating values are only stored.
class XlsxApp final : public HostApplication {
 public:
  explicit XlsxApp(const XlsxHostOptions& options);
  std::u16string Version() const override { return u"16.0"; }
  int64_t MainWindow() const override { return 0; }
  std::u16string UserName() const override { return userName_; }
  std::u16string StandardFont() const override { return options_.standardFont; }
  HostValue International(int32_t index) const override;
  bool ScreenUpdating() const override { return screenUpdating_; }
  void SetScreenUpdating(bool on) override { screenUpdating_ = on; }
  bool EnableEvents() const override { return events_; }
  void SetEnableEvents(bool on) override { events_ = on; }
  int32_t Cursor() const override { return cursor_; }
  void SetCursor(int32_t cursor) override { cursor_ = cursor; }
  std::optional<std::u16string> StatusBar() const override { return statusBar_; }
  void SetStatusBar(std::u16string_view text) override { statusBar_ = std::u16string(text); }
  void ResetStatusBar() override { statusBar_.reset(); }
  // The active workbook is the one that owns the active window.
  Workbook* ActiveWorkbook() override { return active_ ? &static_cast<XlsxBook&>(active_->Parent()) : nullptr; }
  Worksheet* ActiveSheet() override { return active_ ? active_->ActiveSheet() : nullptr; }
  Window* ActiveWindow() override { return active_; }
  std::unique_ptr<Range> ActiveCell() override { return active_ ? active_->ActiveCell() : nullptr; }
  std::unique_ptr<Range> Selection() override { return active_ ? active_->RangeSelection() : nullptr; }
  int32_t WorkbookCount() const override { return static_cast<int32_t>(books_.size()); }
  Workbook* WorkbookAt(int32_t index) override {
    return index >= 1 && index <= WorkbookCount() ? books_[index - 1].get() : nullptr;
  }
  Workbook* AddWorkbook() override;
  Workbook* AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure) override;
  Workbook* OpenWorkbook(std::u16string_view path, HostResult* failure) override;
  int32_t WindowCount() const override;
  Window* WindowAt(int32_t index) override;
  std::optional<std::u16string> GetOpenFilename(std::u16string_view, int32_t, std::u16string_view) override {
    return std::nullopt;
  }
  std::optional<std::u16string> PickFolder(std::u16string_view) override { return std::nullopt; }
  std::optional<SaveFileChoice> GetSaveAsFilename(const SaveFileRequest&) override { return std::nullopt; }
  void SetSheetDoubleClickHandler(SheetDoubleClickHandler handler) override { doubleClick_ = std::move(handler); }

  void Activate(XlsxWindow* window) { active_ = window; }
  void CloseBook(XlsxBook* book);
  const XlsxHostOptions& Options() const { return options_; }

 private:
  std::u16string NextBookName(std::u16string_view stem);
  void ReadLocale();

  XlsxHostOptions options_;
  std::u16string userName_;
  std::vector<std::unique_ptr<XlsxBook>> books_;
  XlsxWindow* active_ = nullptr;
  bool screenUpdating_ = true;
  bool events_ = true;
  int32_t cursor_ = host::kCursorDefault;
  std::optional<std::u16string> statusBar_;
  SheetDoubleClickHandler doubleClick_;
  // Numbers new book names for both AddWorkbook and AddWorkbookFromTemplate.
  int32_t bookCounter_ = 0;
  // International settings read from the locale.
  std::u16string dateSeparator_ = u"/", timeSeparator_ = u":";
  // 0 for month-day-year, 1 when the day comes first, 2 when the year comes first, as ReadLocale
  // sets it.
  int32_t dateOrder_ = 0;
  bool clock24_ = false, monthZero_ = false, dayZero_ = false, year4_ = true;
};

// ---- comments ----

HostResult XlsxComment::Changed() {
  // Marks the owning sheet's comments changed, which also marks the sheet part for writing and the
  // book unsaved.
  sheet_.CommentsChanged();
  return {};
}
HostResult XlsxComment::SetText(std::u16string_view text) {
  // Text longer than host::kMaxCellText characters is refused before anything changes.
  if (text.size() > static_cast<size_t>(host::kMaxCellText)) return Fail(u"comment text is too long");
  data_.SetText(text);
  return Changed();
}
HostResult XlsxComment::SetVisible(bool visible) {
  data_.visible = visible;
  return Changed();
}
HostResult XlsxComment::SetSize(double width, double height) {
  // A NaN value fails the negated test as well.
  if (!(width > 0 && height > 0 && width < 10000 && height < 10000)) return Fail(u"comment box size out of range");
  data_.width = width;
  data_.height = height;
  return Changed();
}
HostResult XlsxComment::SetGradientFill(int32_t style, int32_t variant, int32_t color1, int32_t color2) {
  // The four values are stored as given; nothing here checks them.
  data_.gradient = xlsx::CommentGradient{style, variant, color1, color2};
  return Changed();
}
HostResult XlsxComment::SetCharactersFont(int32_t start, int32_t length, const HostFont& font) {
  // Only the lower bounds of the 1-based range are checked here.
  if (start < 1 || length < 0) return Fail(u"character range out of the text");
  data_.ApplyFont(start, length, font);
  return Changed();
}

// ---- names ----

std::u16string XlsxName::Name() const {
  // A sheet-level name is shown with its sheet name as QuoteSheetName gives it, then "!". A
  // workbook-level name is shown bare.
  const std::u16string name = FromUtf8(name_);
  return scope_ ? QuoteSheetName(scope_->Name()) + u"!" + name : name;
}
Worksheet* XlsxName::Scope() const { return scope_; }
// The stored A1 formula is converted as if seen from cell (1,1), then prefixed with "=".
std::u16string XlsxName::RefersToR1C1() const { return u"=" + FromUtf8(xlsx::A1ToR1C1(formula_, 1, 1)); }
std::unique_ptr<Range> XlsxName::RefersToRange() const {
  // Gives nullptr when the formula is not a plain sheet reference, names no sheet of this book, or
  // names a chart sheet.
  const auto ref = xlsx::ParseSheetReference(formula_);
  if (!ref) return nullptr;
  XlsxSheet* sheet = book_.FindSheet(ref->sheet);
  if (sheet == nullptr || !sheet->Slot().worksheet) return nullptr;
  return std::make_unique<XlsxRange>(*sheet, ref->areas);
}
HostResult XlsxName::Delete() {
  // RemoveName destroys this object, so the caller must not use the name afterwards.
  book_.RemoveName(this);
  return {};
}

// ---- ranges ----

Worksheet& XlsxRange::Sheet() const { return *sheet_; }

// 1-based, with nullptr out of range. The result holds a copy of that single area.
std::unique_ptr<Range> XlsxRange::Area(int32_t index) const {
  if (index < 1 || index > AreaCount()) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::vector<CellArea>{areas_[index - 1]});
}

std::unique_ptr<Range> XlsxRange::Offset(int32_t rows, int32_t columns) const {
  std::vector<CellArea> moved;
  for (const auto& a : areas_) {
    // The sums are taken in 64 bits so large offsets cannot wrap. If any area would leave the
    // sheet the whole result is nullptr, e.g. A1:B2 moved up one row.
    const int64_t r1 = int64_t{a.firstRow} + rows, r2 = int64_t{a.lastRow} + rows;
    const int64_t c1 = int64_t{a.firstColumn} + columns, c2 = int64_t{a.lastColumn} + columns;
    if (r1 < 1 || c1 < 1 || r2 > host::kMaxRows || c2 > host::kMaxColumns) return nullptr;
    moved.push_back({static_cast<int32_t>(r1), static_cast<int32_t>(c1), static_cast<int32_t>(r2),
                     static_cast<int32_t>(c2)});
  }
  return std::make_unique<XlsxRange>(*sheet_, std::move(moved));
}

namespace {

// The areas without the rows of `left` (sorted); empty when nothing is left.
std::vector<CellArea> AreasWithoutRows(const std::vector<CellArea>& areas, const std::set<int32_t>& left) {
  // Splits each area around the listed rows. Rows 1–10 without {3, 4, 8} give rows 1–2, 5–7 and
  // 9–10, each keeping the area's columns.
  std::vector<CellArea> kept;
  for (const auto& a : areas) {
    int32_t start = a.firstRow;
    for (auto it = left.lower_bound(a.firstRow); it != left.end() && *it <= a.lastRow; ++it) {
      // A listed row equal to `start` leaves no piece, so adjacent listed rows produce nothing
      // between them.
      if (*it > start) kept.push_back({start, a.firstColumn, *it - 1, a.lastColumn});
      start = *it + 1;
    }
    if (start <= a.lastRow) kept.push_back({start, a.firstColumn, a.lastRow, a.lastColumn});
  }
  return kept;
}

// The hidden rows from `top` down that no collapsed outline group hides: the
// rows hidden by hand or by a filter. A group of level k ends above the first
// row below it whose level is less than k (its summary row); the group is
// collapsed when that row is. The rows are walked from the bottom, so each
// level's nearest summary row below is known when a row is met.
std::set<int32_t> RowsHiddenByHand(const std::map<int32_t, xlsx::RowData>& rows, int32_t top) {
  constexpr int kLevels = 9;  // outline levels 0..8
  std::set<int32_t> byHand;
  std::array<bool, kLevels> folded{};  // [k]: the level-k group around the row is collapsed
  // The row number met just before this one, which lies below it; 0 until the first row.
  int32_t below = 0;
  // Rows above `top` are never visited. Example: rows 2 and 3 at level 1, both hidden, above
  // collapsed row 4 at level 0. Row 4 sets folded[1..8], and rows 3 and 2 find folded[1] set, so
  // they are left out. A hidden level-0 row 5 would be listed.
  for (auto it = rows.rbegin(); it != rows.rend() && it->first >= top; ++it) {
    const int32_t r = it->first;
    // A row without a record between is of level 0 and not collapsed: it ends every group.
    if (below != 0 && r + 1 < below) folded.fill(false);
    // Levels above 8 count as 8.
    const int level = std::min<int>(it->second.outlineLevel, kLevels - 1);
    bool foldedAway = false;
    // A row is folded away when any group it belongs to (levels 1 up to its own level) is
    // collapsed.
    for (int k = 1; k <= level; ++k) foldedAway = foldedAway || folded[static_cast<size_t>(k)];
    if (it->second.hidden && !foldedAway) byHand.insert(r);
    // This row ends every group deeper than its own level that lies directly above it, so its
    // collapsed flag decides those levels for the rows met next.
    for (int k = level + 1; k < kLevels; ++k) folded[static_cast<size_t>(k)] = it->second.collapsed;
    below = r;
  }
  return byHand;
}

}  // namespace

// Keeps the rows hidden only by collapsed outlines and drops the rows hidden by hand or by a
// filter; gives nullptr when nothing remains. The walk starts from the topmost first row of all
// areas.
std::unique_ptr<Range> XlsxRange::CellsShownOrFolded() const {
  int32_t top = host::kMaxRows;
  for (const auto& a : areas_) top = std::min(top, a.firstRow);
  std::vector<CellArea> kept = AreasWithoutRows(areas_, RowsHiddenByHand(sheet_->Part().rows, top));
  if (kept.empty()) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::move(kept));
}

// Drops every hidden row, whatever hid it. Hidden columns are not considered.
std::unique_ptr<Range> XlsxRange::VisibleCells() const {
  std::set<int32_t> hidden;
  for (const auto& [row, data] : sheet_->Part().rows) {
    if (data.hidden) hidden.insert(row);
  }
  std::vector<CellArea> visible = AreasWithoutRows(areas_, hidden);
  if (visible.empty()) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::move(visible));
}

std::unique_ptr<Range> XlsxRange::Intersect(const Range& other) const {
  // Only ranges of this implementation on the same sheet combine; anything else gives nullptr.
  const auto* o = dynamic_cast<const XlsxRange*>(&other);
  if (o == nullptr || o->sheet_ != sheet_) return nullptr;
  std::vector<CellArea> common;
  for (const auto& a : areas_) {
    for (const auto& b : o->areas_) {
      // Every pair of areas is intersected, e.g. A1:C3 and B2:D4 give B2:C3.
      const CellArea c{std::max(a.firstRow, b.firstRow), std::max(a.firstColumn, b.firstColumn),
                       std::min(a.lastRow, b.lastRow), std::min(a.lastColumn, b.lastColumn)};
      if (c.firstRow <= c.lastRow && c.firstColumn <= c.lastColumn) common.push_back(c);
    }
  }
  if (common.empty()) return nullptr;
  return std::make_unique<XlsxRange>(*sheet_, std::move(common));
}

// The areas are appended without merging, so overlapping cells count twice in Count.
std::unique_ptr<Range> XlsxRange::Union(const Range& other) const {
  const auto* o = dynamic_cast<const XlsxRange*>(&other);
  if (o == nullptr || o->sheet_ != sheet_) return nullptr;
  std::vector<CellArea> areas = areas_;
  areas.insert(areas.end(), o->areas_.begin(), o->areas_.end());
  return std::make_unique<XlsxRange>(*sheet_, std::move(areas));
}

HostValue XlsxRange::Read(bool asValue2) const {
  // A chart sheet reads as an empty value.
  if (!sheet_->Slot().worksheet) return HostValue();
  const CellArea& a = areas_.front();
  // A single cell gives its value directly, not a 1×1 array.
  if (CellCount(a) == 1) return sheet_->CellValue(a.firstRow, a.firstColumn, asValue2);
  // A larger first area gives the kErrorValue error value instead of an array.
  if (CellCount(a) > kMaxCellsPerCall) return ErrorValue(kErrorValue);
  // The array is 1-based and sized to the first area. Cells without a record or of kind kEmpty are
  // not set.
  HostArray array(1, RowCount(), 1, ColumnCount());
  const auto& rows = sheet_->Part().rows;
  for (auto it = rows.lower_bound(a.firstRow); it != rows.end() && it->first <= a.lastRow; ++it) {
    const auto& cells = it->second.cells;
    // Relies on each row's cells being sorted by column, so the scan starts at the area's first
    // column and stops past its last.
    auto c = std::lower_bound(cells.begin(), cells.end(), a.firstColumn,
                              [](const CellData& cell, int32_t col) { return cell.column < col; });
    for (; c != cells.end() && c->column <= a.lastColumn; ++c) {
      if (c->kind == CellKind::kEmpty) continue;
      array.Set(it->first - a.firstRow + 1, c->column - a.firstColumn + 1,
                sheet_->CellValue(it->first, c->column, asValue2));
    }
  }
  return HostValue::Array(std::move(array));
}

// Every text length is checked before any cell changes, so a refused write leaves the sheet as it
// was. A scalar fills every cell of every area; an array is laid over each area from its top-left
// cell.
HostResult XlsxRange::Write(const HostValue& value, bool asValue2) {
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no cells");
  if (Count() > kMaxCellsPerCall) return Fail(u"too many cells for one write");
  const HostArray& array = value.AsArray();
  auto tooLong = [](const HostValue& v) { return v.IsText() && v.AsText().size() > size_t(host::kMaxCellText); };
  if (tooLong(value)) return Fail(u"a text is longer than 32767 characters");
  if (value.IsArray()) {
    for (int32_t r = array.RowLower(); r <= array.RowUpper(); ++r) {
      for (int32_t c = array.ColumnLower(); c <= array.ColumnUpper(); ++c) {
        if (tooLong(array.At(r, c))) return Fail(u"a text is longer than 32767 characters");
      }
    }
  }
  XlsxBook& book = sheet_->Book();
  auto& doc = book.Doc();
  WorksheetPart& part = sheet_->Part();
  std::unordered_map<uint32_t, uint32_t> dateStyles;
  for (const auto& a : areas_) {
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
        const HostValue* element = &value;
        HostValue na;
        if (value.IsArray()) {
          // The array is indexed from its own lower bounds. Cells beyond the array get the N/A
          // error; a 2×2 array written to A1:C3 fills row 3 and column C with it.
          const int32_t ar = array.RowLower() + (r - a.firstRow), ac = array.ColumnLower() + (c - a.firstColumn);
          if (array.Contains(ar, ac)) {
            element = &array.At(ar, ac);
          } else {
            na = ErrorValue(kErrorNA);
            element = &na;
          }
        }
        // Writing an empty value or empty text to a cell that has no record is skipped, so blank
        // writes create no records.
        if (element->IsEmpty() || (element->IsText() && element->AsText().empty())) {
          if (const CellData* existing = part.Find(r, c); existing == nullptr) continue;
        }
        CellData& cell = part.At(r, c);
        // A written value replaces any formula the cell held.
        cell.formula = 0;
        switch (element->Type()) {
          case ValueType::kNumber:
            cell.kind = CellKind::kNumber;
            cell.number = element->AsNumber();
            break;
          case ValueType::kDate: {
            cell.kind = CellKind::kNumber;
            cell.number = element->AsNumber();
            // Value (not Value2) writing a date to a cell whose format is not a date gives the
            // cell "m/d/yyyy", or "m/d/yyyy h:mm" when the serial has a fraction.
            if (!asValue2 && !doc.styles.IsDate(cell.style)) {
              const bool withTime = cell.number != std::floor(cell.number);
              // The cache key is the old xf times 2, plus 1 with a time; xf 5 with a time gives
              // 11. Each xf-and-kind pair is derived once per call.
              auto [it, inserted] = dateStyles.try_emplace(cell.style * 2 + (withTime ? 1 : 0));
              if (inserted) it->second = doc.styles.WithNumberFormat(cell.style, withTime ? "m/d/yyyy h:mm" : "m/d/yyyy");
              cell.style = it->second;
            }
            break;
          }
          case ValueType::kText:
            if (element->AsText().empty()) {
              cell.kind = CellKind::kEmpty;
            } else {
              cell.kind = CellKind::kShared;
              // Text becomes a shared-string cell holding the index Intern returns.
              cell.text = doc.strings.Intern(ToUtf8(element->AsText(), true));
            }
            break;
          case ValueType::kBoolean:
            cell.kind = CellKind::kBoolean;
            // A boolean is stored as 1 or 0, and an error as its code, in `number`.
            cell.number = element->AsBoolean() ? 1 : 0;
            break;
          case ValueType::kError:
            cell.kind = CellKind::kError;
            cell.number = element->ErrorCode();
            break;
          default:
            cell.kind = CellKind::kEmpty;
            break;
        }
      }
    }
  }
  // One Touch after all the cells marks the sheet part for writing and the book unsaved.
  sheet_->Touch();
  return {};
}

std::u16string XlsxRange::FormulaR1C1() const {
  // Only the top-left cell of the first area is read. The result is empty for a chart sheet, a
  // missing cell or a cell without a formula.
  if (!sheet_->Slot().worksheet) return u"";
  const CellData* cell = sheet_->Part().Find(Row(), Column());
  if (cell == nullptr || cell->formula == 0) return u"";
  return u"=" + FromUtf8(xlsx::A1ToR1C1(sheet_->Part().formulas[cell->formula - 1].text, Row(), Column()));
}

HostResult XlsxRange::SetFormulaR1C1(std::u16string_view formula) {
  // Input that does not start with "=" is parsed as a typed value and written as Value would write
  // it.
  if (formula.empty() || formula.front() != u'=') return Write(ParseCellInput(formula), false);
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no cells");
  if (Count() > kMaxCellsPerCall) return Fail(u"too many cells for one write");
  const std::string r1c1 = ToUtf8(formula.substr(1));
  // Checked for every cell before any is written.
  for (const auto& a : areas_) {
    if (!xlsx::R1C1ToA1(r1c1, a.firstRow, a.firstColumn) || !xlsx::R1C1ToA1(r1c1, a.lastRow, a.lastColumn)) {
      return Fail(u"the formula refers to cells outside the sheet");
    }
  }
  WorksheetPart& part = sheet_->Part();
  for (const auto& a : areas_) {
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
        // Each cell converts the same R1C1 text from its own position, so relative references
        // shift from cell to cell.
        auto a1 = xlsx::R1C1ToA1(r1c1, r, c);
        if (!a1) return Fail(u"the formula refers to cells outside the sheet");
        CellData& cell = part.At(r, c);
        // Each cell gets its own formula entry. AddFormula returns the 1-based index the cell
        // stores.
        cell.formula = part.AddFormula(std::move(*a1));
        cell.kind = CellKind::kNumber;  // the cached result, refreshed on save
        cell.number = 0;
      }
    }
  }
  // Only SUBTOTAL(9,…) results are computed here; other new formulas keep the cached 0.
  xlsx::RecalculateSubtotals(part);
  sheet_->Touch();
  return {};
}

// The style of the top-left cell of the first area, found through StyleAt's cell, row and column
// fallbacks. The format, font, fill and alignment getters report this one cell.
uint32_t XlsxRange::FirstStyle() const { return sheet_->StyleAt(Row(), Column()); }

std::u16string XlsxRange::NumberFormat() const {
  return FromUtf8(sheet_->Book().Doc().styles.NumberFormat(FirstStyle()));
}

// Each distinct xf is derived once per call through the cache, so 1000 cells sharing xf 3 cost a
// single derive call.
HostResult XlsxRange::Restyle(const std::function<uint32_t(uint32_t)>& derive) {
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no cells");
  std::unordered_map<uint32_t, uint32_t> cache;
  auto map = [&](uint32_t xf) {
    auto [it, inserted] = cache.try_emplace(xf);
    if (inserted) it->second = derive(xf);
    return it->second;
  };
  WorksheetPart& part = sheet_->Part();
  for (const auto& a : areas_) {
    // Whole rows or columns restyle their row or column records plus the existing cells inside
    // them, without creating a record for every cell. An area that covers the whole sheet takes
    // the row branch.
    if (WholeColumns(a) || WholeRows(a)) {
      if (WholeColumns(a) && !WholeRows(a)) {
        for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
          auto& column = part.columns[c];
          // A column without its own style starts from xf 0.
          column.style = map(column.hasStyle ? column.style : 0);
          column.hasStyle = true;
        }
        // Column records are written with the sheet part; Touch below marks that part.
        part.columnsDirty = true;
      } else {
        for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
          auto& row = part.rows[r];
          row.style = map(row.customFormat ? row.style : 0);
          row.customFormat = true;
        }
      }
      // Existing cells are restyled as well, because a cell's own xf wins over its row's and
      // column's in StyleAt.
      for (auto it = part.rows.lower_bound(a.firstRow); it != part.rows.end() && it->first <= a.lastRow; ++it) {
        for (CellData& cell : it->second.cells) {
          if (cell.column >= a.firstColumn && cell.column <= a.lastColumn) cell.style = map(cell.style);
        }
      }
      continue;
    }
    // The cell limit applies only here, because part.At below creates a record for every cell of
    // the area, empty ones included.
    if (CellCount(a) > kMaxCellsPerCall) return Fail(u"too many cells for one change");
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
        CellData& cell = part.At(r, c);
        cell.style = map(cell.style);
      }
    }
  }
  sheet_->Touch();
  return {};
}

HostResult XlsxRange::SetNumberFormat(std::u16string_view format) {
  const std::string code = ToUtf8(format);
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithNumberFormat(xf, code); });
}

double XlsxRange::ColumnWidth() const {
  // Reads only the first column of the first area.
  if (!sheet_->Slot().worksheet) return kDefaultColumnWidth;
  const auto& columns = sheet_->Part().columns;
  const auto it = columns.find(Column());
  // A negative stored width means no width was set.
  if (it == columns.end() || it->second.width < 0) return kDefaultColumnWidth;
  // A hidden column reports a width of 0.
  return it->second.hidden ? 0 : CharsFromFileWidth(it->second.width);
}

HostResult XlsxRange::SetColumnWidth(double width) {
  // NaN fails too. Width 0 hides the columns and stores 0. Any other width is stored in file
  // units, e.g. 10 gives 2742/256 = 10.7109375.
  if (!(width >= 0 && width <= 255)) return Fail(u"column width must be 0 to 255");
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no columns");
  WorksheetPart& part = sheet_->Part();
  for (const auto& a : areas_) {
    for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
      auto& column = part.columns[c];
      column.width = width == 0 ? 0 : FileWidthFromChars(width);
      column.hidden = width == 0;
    }
  }
  part.columnsDirty = true;
  sheet_->Touch();
  return {};
}

bool XlsxRange::WrapText() const { return sheet_->Book().Doc().styles.WrapText(FirstStyle()); }

HostResult XlsxRange::SetWrapText(bool wrap) {
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithWrapText(xf, wrap); });
}

HostFont XlsxRange::Font() const { return sheet_->Book().Doc().styles.Font(FirstStyle()); }

HostResult XlsxRange::SetFont(const HostFont& font) {
  // A given size must be above 0 and at most 409, and NaN fails. Fields left unset are not
  // checked.
  if (font.size && !(*font.size > 0 && *font.size <= 409)) return Fail(u"font size must be 1 to 409");
  // Colour indexes 1 to 56 are accepted, as is the automatic value.
  if (font.colorIndex && *font.colorIndex != host::kColorIndexAutomatic && (*font.colorIndex < 1 || *font.colorIndex > 56)) {
    return Fail(u"colour index must be 1 to 56");
  }
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithFont(xf, font); });
}

int32_t XlsxRange::InteriorColorIndex() const {
  return sheet_->Book().Doc().styles.InteriorColorIndex(FirstStyle());
}

HostResult XlsxRange::SetInteriorColorIndex(int32_t colorIndex) {
  // kNone is accepted in addition to 1 to 56.
  if (colorIndex != host::kNone && (colorIndex < 1 || colorIndex > 56)) return Fail(u"colour index must be 1 to 56");
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithInteriorColorIndex(xf, colorIndex); });
}

// Gives the line style shared by every cell of every area on that side. It gives nullopt for an
// unknown side, for more than kMaxCellsPerCall cells, or for mixed styles.
std::optional<int32_t> XlsxRange::BorderLineStyle(int32_t side) const {
  if (side != host::kBorderLeft && side != host::kBorderTop && side != host::kBorderRight &&
      side != host::kBorderBottom) {
    return std::nullopt;
  }
  if (Count() > kMaxCellsPerCall) return std::nullopt;
  const auto& styles = sheet_->Book().Doc().styles;
  std::optional<int32_t> style;
  for (const auto& a : areas_) {
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
        const int32_t s = styles.BorderLineStyle(sheet_->StyleAt(r, c), side);
        // The first mismatch ends the scan.
        if (style && *style != s) return std::nullopt;
        style = s;
      }
    }
  }
  return style;
}

HostResult XlsxRange::SetBorderLineStyle(int32_t side, int32_t lineStyle) {
  if (side != host::kBorderLeft && side != host::kBorderTop && side != host::kBorderRight &&
      side != host::kBorderBottom) {
    return Fail(u"unknown border side");
  }
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithBorderLineStyle(xf, side, lineStyle); });
}

HostResult XlsxRange::SetBorderWeight(int32_t side, int32_t weight) {
  if (side != host::kBorderLeft && side != host::kBorderTop && side != host::kBorderRight &&
      side != host::kBorderBottom) {
    return Fail(u"unknown border side");
  }
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithBorderWeight(xf, side, weight); });
}

HostResult XlsxRange::SetAllBordersWeight(int32_t weight) {
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) {
    // All four sides are applied in one derive, so the cache keeps the combined result for each
    // source xf.
    for (int32_t side : {host::kBorderLeft, host::kBorderTop, host::kBorderRight, host::kBorderBottom}) {
      xf = styles.WithBorderWeight(xf, side, weight);
    }
    return xf;
  });
}

int32_t XlsxRange::HorizontalAlignment() const {
  return sheet_->Book().Doc().styles.HorizontalAlignment(FirstStyle());
}

HostResult XlsxRange::SetHorizontalAlignment(int32_t alignment) {
  auto& styles = sheet_->Book().Doc().styles;
  return Restyle([&](uint32_t xf) { return styles.WithHorizontalAlignment(xf, alignment); });
}

HostResult XlsxRange::Group() {
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no rows");
  WorksheetPart& part = sheet_->Part();
  // Every row is checked before any changes, so a refused call leaves the outline as it was and
  // levels stop at 7.
  for (const auto& a : areas_) {
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
      if (sheet_->OutlineLevel(r) >= 7) return Fail(u"the outline is 8 levels deep already");
    }
  }
  for (const auto& a : areas_) {
    // Row creates a record where none exists. A row listed in several areas is raised once per
    // area.
    for (int32_t r = a.firstRow; r <= a.lastRow; ++r) ++part.Row(r).outlineLevel;
  }
  sheet_->Touch();
  return {};
}

HostResult XlsxRange::SetShowDetail(bool show) {
  if (!sheet_->Slot().worksheet) return Fail(u"a chart sheet has no rows");
  // The range's first row is taken as the summary row, and the group is the run of deeper rows
  // directly above it. With rows 2–4 at level 1 above row 5 at level 0, `first` walks from 5 down
  // to 2.
  const int32_t summary = Row();
  const int32_t level = sheet_->OutlineLevel(summary);
  int32_t first = summary;
  while (first > 1 && sheet_->OutlineLevel(first - 1) > level) --first;
  // No deeper row directly above means there is no group to show or hide.
  if (first == summary) return Fail(u"the row is not the summary row of a group");
  WorksheetPart& part = sheet_->Part();
  for (int32_t r = first; r < summary; ++r) {
    // Expanding shows the rows of this level; inner collapsed groups stay hidden.
    if (!show) {
      // Collapsing hides every row of the group, inner levels included.
      part.Row(r).hidden = true;
    } else if (sheet_->OutlineLevel(r) == level + 1 || !part.Row(r).hidden) {
      part.Row(r).hidden = false;
    }
  }
  // The summary row records the collapsed state, which RowsHiddenByHand reads.
  part.Row(summary).collapsed = !show;
  sheet_->Touch();
  return {};
}

HostResult XlsxRange::Select() {
  // The book's current window must show this sheet. Its view for that window takes the areas as
  // the selection and the first area's top-left cell as the active cell.
  XlsxWindow* window = sheet_->Book().CurrentWindow();
  if (window == nullptr || window->Shown() != sheet_) {
    return Fail(u"a range can only be selected on the sheet the window shows");
  }
  SheetViewData& view = sheet_->View(window->ViewId());
  view.selection = areas_;
  view.activeRow = Row();
  view.activeColumn = Column();
  sheet_->TouchViews();
  return {};
}

Comment* XlsxRange::GetComment() {
  auto& comments = sheet_->Comments();
  // Looks only at the top-left cell of the first area.
  const auto it = comments.find({Row(), Column()});
  return it != comments.end() ? it->second.get() : nullptr;
}

Comment* XlsxRange::AddComment(std::u16string_view text) {
  // Refused before the map is touched, so no empty entry is left behind.
  if (!sheet_->Slot().worksheet || text.size() > size_t(host::kMaxCellText)) return nullptr;
  // operator[] creates an empty entry when none exists. An existing comment is kept and nullptr is
  // returned.
  auto& slot = sheet_->Comments()[{Row(), Column()}];
  if (slot) return nullptr;
  xlsx::CommentData data;
  data.row = Row();
  data.column = Column();
  data.author = sheet_->Book().App().UserName();
  data.SetText(text);
  slot = std::make_unique<XlsxComment>(*sheet_, std::move(data));
  sheet_->CommentsChanged();
  return slot.get();
}

// ---- sheets ----

XlsxSheet::XlsxSheet(XlsxBook& book, SheetSlot& slot) : book_(book), slot_(slot) {
  // Builds live comments from copies of the document's data. When two comments share a cell, the
  // later one is kept.
  for (auto& data : slot.comments) {
    const auto key = std::make_pair(data.row, data.column);
    comments_[key] = std::make_unique<XlsxComment>(*this, data);
  }
}

Workbook& XlsxSheet::Parent() { return book_; }

std::string XlsxSheet::NameUtf8() const {
  // The sheet's name lives in the document's workbook entry at the same 0-based position.
  return book_.Doc().workbook.sheets[static_cast<size_t>(book_.IndexOf(this) - 1)].name;
}

std::u16string XlsxSheet::Name() const { return FromUtf8(NameUtf8()); }

HostResult XlsxSheet::SetName(std::u16string_view name) {
  // Names are compared case-insensitively with every other sheet, so renaming a sheet to its own
  // name in another case passes.
  if (!IsValidSheetName(name)) return Fail(u"\"" + std::u16string(name) + u"\" is not a valid sheet name");
  for (int32_t i = 1; i <= book_.SheetCount(); ++i) {
    Worksheet* other = book_.Sheet(i);
    if (other != this && EqualsNoCase(other->Name(), name)) {
      return Fail(u"a sheet named \"" + std::u16string(name) + u"\" exists already");
    }
  }
  auto& entry = book_.Doc().workbook.sheets[static_cast<size_t>(Index() - 1)];
  const std::string oldName = entry.name;
  entry.name = ToUtf8(name);
  book_.Doc().workbook.sheetsDirty = true;
  // Defined names that refer to the old name are rewritten so they keep pointing at this sheet.
  book_.RenameSheetInNames(oldName, entry.name);
  book_.MarkChanged();
  return {};
}

int32_t XlsxSheet::Index() const { return book_.IndexOf(this); }

HostResult XlsxSheet::Activate() {
  XlsxWindow* window = book_.CurrentWindow();
  if (window == nullptr) return Fail(u"the workbook has no window");
  window->Show(this);
  return {};
}

std::unique_ptr<Range> XlsxSheet::CellRange(int32_t row1, int32_t column1, int32_t row2, int32_t column2) {
  if (!slot_.worksheet) return nullptr;  // a chart sheet has no cells
  // Any coordinate off the sheet gives nullptr.
  for (int32_t v : {row1, row2}) {
    if (v < 1 || v > host::kMaxRows) return nullptr;
  }
  for (int32_t v : {column1, column2}) {
    if (v < 1 || v > host::kMaxColumns) return nullptr;
  }
  // The corners may come in any order: (5, 3, 2, 1) gives rows 2–5 and columns 1–3.
  const CellArea area{std::min(row1, row2), std::min(column1, column2), std::max(row1, row2),
                      std::max(column1, column2)};
  return std::make_unique<XlsxRange>(*this, std::vector<CellArea>{area});
}

std::unique_ptr<Range> XlsxSheet::UsedRange() {
  if (!slot_.worksheet) return nullptr;
  // A sheet with no used area gives a default-constructed CellArea.
  std::optional<CellArea> used = slot_.part ? slot_.part->UsedArea() : std::nullopt;
  return std::make_unique<XlsxRange>(*this, std::vector<CellArea>{used.value_or(CellArea{})});
}

// Counts only names scoped to this sheet, in SortedNames order.
int32_t XlsxSheet::NameCount() const { return static_cast<int32_t>(book_.SortedNames(this, true).size()); }

WorkbookName* XlsxSheet::NameAt(int32_t index) {
  const auto names = book_.SortedNames(this, true);
  return index >= 1 && index <= static_cast<int32_t>(names.size()) ? names[index - 1] : nullptr;
}

WorkbookName* XlsxSheet::AddName(std::u16string_view name, const Range& refersTo) {
  return book_.DefineName(this, name, refersTo);
}

std::u16string XlsxSheet::AddTable(const Range& range) {
  const auto* r = dynamic_cast<const XlsxRange*>(&range);
  // Failure is reported as empty text. The range must be a single area of this worksheet.
  if (r == nullptr || r->SheetImpl() != this || r->AreaCount() != 1 || !slot_.worksheet) return u"";
  const CellArea area = r->Areas().front();
  // Also refused are areas of more than kMaxCellsPerCall cells or spanning more than 16384
  // columns.
  if (CellCount(area) > kMaxCellsPerCall || area.lastColumn - area.firstColumn >= 16384) return u"";
  for (const auto& t : slot_.tables) {
    // Two areas are apart when one lies wholly above, below, left or right of the other; anything
    // else is an overlap.
    if (!(area.lastRow < t.ref.firstRow || area.firstRow > t.ref.lastRow || area.lastColumn < t.ref.firstColumn ||
          area.firstColumn > t.ref.lastColumn)) {
      return u"";  // tables cannot overlap
    }
  }
  std::string name;
  // Takes the first "TableN" not used, case-insensitively, by a table on any sheet or by a defined
  // name.
  for (int n = 1;; ++n) {
    name = "Table" + std::to_string(n);
    if (!book_.TableNameTaken(name)) break;
  }
  // Header cells hold the column names; empty ones get "ColumnN".
  std::vector<std::string> headers;
  for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) {
    // Value2 is read, so dates arrive as numbers. Text is used as is; numbers get up to 15
    // significant digits, e.g. 3.5 gives "3.5".
    HostValue v = CellValue(area.firstRow, c, true);
    std::string header;
    if (v.IsText()) {
      header = ToUtf8(v.AsText());
    } else if (v.IsNumber()) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.15g", v.AsNumber());
      header = buf;
    }
    // Empty, boolean and error header cells are overwritten with "ColumnK", with K counting from 1
    // at the area's first column, so the sheet and the table XML agree.
    if (header.empty()) {
      header = "Column" + std::to_string(c - area.firstColumn + 1);
      CellData& cell = Part().At(area.firstRow, c);
      cell.kind = CellKind::kShared;
      cell.text = book_.Doc().strings.Intern(header);
      cell.formula = 0;
    }
    headers.push_back(header);
  }
  xlsx::TableData table;
  // One above the largest table id in the workbook.
  table.id = book_.Doc().NextTableId();
  table.name = name;
  table.ref = area;
  table.xml = xlsx::NewTableXml(table.id, name, area, headers);
  // dirty and tablesDirty make WriteSheetExtras put the part and rebuild tableParts at the next
  // save.
  table.dirty = true;
  slot_.tables.push_back(std::move(table));
  slot_.tablesDirty = true;
  Touch();
  return FromUtf8(name);
}

HostResult XlsxSheet::RenameTable(std::u16string_view name, std::u16string_view newName) {
  // The old name is matched case-insensitively against this sheet's tables only.
  if (!IsValidDefinedName(newName)) return Fail(u"\"" + std::u16string(newName) + u"\" is not a valid table name");
  const std::string from = ToUtf8(name), to = ToUtf8(newName);
  for (auto& table : slot_.tables) {
    if (!EqualsNoCase(FromUtf8(table.name), name)) continue;
    // A change of case alone skips the taken check, which would otherwise find the table itself.
    if (!EqualsNoCase(name, newName) && book_.TableNameTaken(to)) {
      return Fail(u"the name \"" + std::u16string(newName) + u"\" is taken");
    }
    std::string xml = xlsx::RenameTableXml(table.xml, to);
    // Empty text from RenameTableXml counts as failure and leaves the table unchanged.
    if (xml.empty()) return Fail(u"the table part cannot be read");
    table.xml = std::move(xml);
    table.name = to;
    table.dirty = true;
    slot_.tablesDirty = true;
    Touch();
    return {};
  }
  return Fail(u"no table named \"" + std::u16string(name) + u"\" on this sheet");
}

void XlsxSheet::Touch() {
  // Chart sheets have no part, so only the book is marked unsaved.
  if (slot_.part) slot_.part->dirty = true;
  book_.MarkChanged();
}

void XlsxSheet::TouchViews() {
  if (slot_.part) {
    // Views are written inside the sheet part, so the part is marked as well.
    slot_.part->viewsDirty = true;
    slot_.part->dirty = true;
  }
  book_.MarkChanged();
}

// The precedence is the cell's own xf, then the row's if it has a custom format, then the column's
// if it has a style, else 0.
uint32_t XlsxSheet::StyleAt(int32_t row, int32_t column) const {
  if (!slot_.part) return 0;
  if (const CellData* cell = slot_.part->Find(row, column)) return cell->style;
  if (const auto* r = slot_.part->FindRow(row); r && r->customFormat) return r->style;
  const auto it = slot_.part->columns.find(column);
  return it != slot_.part->columns.end() && it->second.hasStyle ? it->second.style : 0;
}

HostValue XlsxSheet::CellValue(int32_t row, int32_t column, bool asValue2) const {
  const CellData* cell = slot_.part ? slot_.part->Find(row, column) : nullptr;
  if (cell == nullptr) return HostValue();
  switch (cell->kind) {
    case CellKind::kNumber:
      // Value reports a date for a number whose xf is a date format. Value2 reports the plain
      // number.
      if (!asValue2 && book_.Doc().styles.IsDate(cell->style)) return HostValue::Date(cell->number);
      return HostValue::Number(cell->number);
    case CellKind::kShared: return HostValue::Text(FromUtf8(book_.Doc().strings.Text(cell->text), true));
    // Local texts index the part's own table; shared ones index the workbook's string table.
    case CellKind::kLocalText: return HostValue::Text(FromUtf8(slot_.part->localTexts[cell->text], true));
    case CellKind::kBoolean: return HostValue::Boolean(cell->number != 0);
    case CellKind::kError: return ErrorValue(static_cast<int32_t>(cell->number));
    case CellKind::kEmpty: break;
  }
  return HostValue();
}

SheetViewData& XlsxSheet::View(int32_t viewId) {
  auto& views = slot_.part->views;
  // Views are created on demand up to the id requested, so every window id has a view.
  if (views.size() <= static_cast<size_t>(viewId)) views.resize(static_cast<size_t>(viewId) + 1);
  return views[static_cast<size_t>(viewId)];
}

void XlsxSheet::CommentsChanged() {
  // Touch also marks the book unsaved, so a comment edit alone makes Saved false.
  commentsChanged_ = true;
  Touch();
}

void XlsxSheet::SyncComments() {
  if (!commentsChanged_) return;
  // Rebuilt in (row, column) order from the map. commentsDirty then makes WriteSheetExtras write
  // the comments and drawing parts.
  slot_.comments.clear();
  for (const auto& [key, comment] : comments_) slot_.comments.push_back(comment->Data());
  slot_.commentsDirty = true;
  commentsChanged_ = false;
}

// ---- windows ----

Workbook& XlsxWindow::Parent() { return book_; }

xlsx::BookViewData& XlsxWindow::BookView() const {
  auto& views = book_.Doc().workbook.views;
  // The workbook views grow so that every window id has one.
  if (views.size() <= static_cast<size_t>(viewId_)) views.resize(static_cast<size_t>(viewId_) + 1);
  return views[static_cast<size_t>(viewId_)];
}

XlsxSheet* XlsxWindow::Shown() const {
  const int32_t tab = BookView().activeTab;
  // A negative active tab reads as 0, and a tab past the last sheet falls back to the first sheet.
  // The result is nullptr only when the book has no sheets.
  XlsxSheet* sheet = book_.SheetAt0(static_cast<size_t>(std::max(tab, 0)));
  return sheet != nullptr ? sheet : book_.SheetAt0(0);
}

void XlsxWindow::Show(XlsxSheet* sheet) {
  XlsxSheet* old = Shown();
  // activeTab is 0-based while IndexOf is 1-based.
  BookView().activeTab = book_.IndexOf(sheet) - 1;
  book_.Doc().workbook.viewsDirty = true;
  // The old sheet loses its selected-tab flag and the new one gains it. Chart sheets have no sheet
  // view and are skipped.
  if (old && old->Slot().worksheet && old != sheet) {
    old->View(viewId_).tabSelected = false;
    old->TouchViews();
  }
  if (sheet->Slot().worksheet) {
    sheet->View(viewId_).tabSelected = true;
    sheet->TouchViews();
  }
  book_.MarkChanged();
}

HostResult XlsxWindow::Activate() {
  book_.SetCurrentWindow(this);
  book_.App().Activate(this);
  return {};
}

Worksheet* XlsxWindow::ActiveSheet() { return Shown(); }

SheetViewData* XlsxWindow::View() const {
  XlsxSheet* sheet = Shown();
  if (sheet == nullptr || !sheet->Slot().worksheet) return nullptr;
  return &sheet->View(viewId_);
}

const SheetViewData& XlsxWindow::ViewOrDefault() const {
  // A single shared default that the getters read when a chart sheet is shown.
  static const SheetViewData kDefault;
  const SheetViewData* view = View();
  return view != nullptr ? *view : kDefault;
}

HostResult XlsxWindow::Changed(SheetViewData* view) {
  (void)view;
  // Marks the shown sheet's views for writing. Callers reach this only after View() returned a
  // worksheet's view.
  Shown()->TouchViews();
  return {};
}

std::unique_ptr<Range> XlsxWindow::ActiveCell() {
  const SheetViewData* view = View();
  if (view == nullptr) return nullptr;
  return Shown()->Cell(view->activeRow, view->activeColumn);
}

std::unique_ptr<Range> XlsxWindow::RangeSelection() {
  const SheetViewData* view = View();
  if (view == nullptr) return nullptr;
  // An empty selection falls back to the active cell.
  if (view->selection.empty()) return Shown()->Cell(view->activeRow, view->activeColumn);
  return std::make_unique<XlsxRange>(*Shown(), view->selection);
}

int32_t XlsxWindow::WindowState() const {
  // The minimized state is kept in the workbook view; the maximized state only in this object.
  if (BookView().minimized) return host::kWindowStateMinimized;
  return maximized_ ? host::kWindowStateMaximized : host::kWindowStateNormal;
}

HostResult XlsxWindow::SetWindowState(int32_t state) {
  if (state != host::kWindowStateNormal && state != host::kWindowStateMaximized &&
      state != host::kWindowStateMinimized) {
    return Fail(u"unknown window state");
  }
  BookView().minimized = state == host::kWindowStateMinimized;
  maximized_ = state == host::kWindowStateMaximized;
  book_.Doc().workbook.viewsDirty = true;
  book_.MarkChanged();
  return {};
}

HostResult XlsxWindow::SetZoom(double zoom) {
  SheetViewData* view = View();
  if (view == nullptr) return Fail(u"the window shows no worksheet");
  // The bounds are inclusive, and NaN fails.
  if (!(zoom >= 10 && zoom <= 400)) return Fail(u"zoom must be 10 to 400");
  view->zoom = zoom;
  return Changed(view);
}

HostResult XlsxWindow::SetDisplayGridlines(bool display) {
  SheetViewData* view = View();
  if (view == nullptr) return Fail(u"the window shows no worksheet");
  view->gridlines = display;
  return Changed(view);
}

HostResult XlsxWindow::SetSplitRow(int32_t rows) {
  SheetViewData* view = View();
  if (view == nullptr) return Fail(u"the window shows no worksheet");
  // A split count may range from 0 to one less than the sheet's rows (or columns, below).
  if (rows < 0 || rows >= host::kMaxRows) return Fail(u"split row out of range");
  view->splitRow = rows;
  return Changed(view);
}

HostResult XlsxWindow::SetSplitColumn(int32_t columns) {
  SheetViewData* view = View();
  if (view == nullptr) return Fail(u"the window shows no worksheet");
  if (columns < 0 || columns >= host::kMaxColumns) return Fail(u"split column out of range");
  view->splitColumn = columns;
  return Changed(view);
}

HostResult XlsxWindow::SetFreezePanes(bool freeze) {
  SheetViewData* view = View();
  if (view == nullptr) return Fail(u"the window shows no worksheet");
  // Freezing with no split places the split above and left of the active cell: active C5 gives
  // splitRow 4 and splitColumn 2. At A1 both are 0, so nothing freezes.
  if (freeze) {
    if (view->splitRow == 0 && view->splitColumn == 0) {
      view->splitRow = view->activeRow - 1;
      view->splitColumn = view->activeColumn - 1;
    }
    view->frozen = view->splitRow > 0 || view->splitColumn > 0;
  } else {
    // Unfreezing clears the split only when it was frozen, so an unfrozen split stays.
    if (view->frozen) view->splitRow = view->splitColumn = 0;
    view->frozen = false;
  }
  return Changed(view);
}

HostResult XlsxWindow::SetScrollRow(int32_t row) {
  SheetViewData* view = View();
  if (view == nullptr) return Fail(u"the window shows no worksheet");
  if (row < 1 || row > host::kMaxRows) return Fail(u"row out of range");
  view->topRow = row;
  return Changed(view);
}

HostResult XlsxWindow::SetScrollColumn(int32_t column) {
  SheetViewData* view = View();
  if (view == nullptr) return Fail(u"the window shows no worksheet");
  if (column < 1 || column > host::kMaxColumns) return Fail(u"column out of range");
  view->leftColumn = column;
  return Changed(view);
}

std::unique_ptr<Range> XlsxWindow::VisibleRange() {
  const SheetViewData* view = View();
  if (view == nullptr) return nullptr;
  // The view holds about as many rows and columns as the window's size gives
  // at the standard row height (15 pt) and column width (48 pt).
  const double scale = view->zoom / 100;
  // With zoom 100 and a 600 × 1000 pt window, this gives 600 / 15 = 40 rows and 1000 / 48 = 20
  // columns (20.8 truncated). There is at least one of each, clipped to the sheet.
  const auto rows = std::max<int32_t>(1, static_cast<int32_t>(Height() / (15 * scale)));
  const auto columns = std::max<int32_t>(1, static_cast<int32_t>(Width() / (48 * scale)));
  return Shown()->CellRange(view->topRow, view->leftColumn, std::min(host::kMaxRows, view->topRow + rows - 1),
                            std::min(host::kMaxColumns, view->leftColumn + columns - 1));
}

// Window geometry is kept in twips in the workbook view; points are twips / 20.
double XlsxWindow::Width() const { return BookView().width > 0 ? BookView().width / 20 : 1000; }
// When no width or height is stored (0 or less), they default to 1000 and 600 points.
double XlsxWindow::Height() const { return BookView().height > 0 ? BookView().height / 20 : 600; }
double XlsxWindow::Left() const { return BookView().left / 20; }
double XlsxWindow::Top() const { return BookView().top / 20; }

HostResult XlsxWindow::SetWidth(double width) {
  if (!(width > 0 && width < 100000)) return Fail(u"window width out of range");
  // Setting one dimension of an unset geometry fills in the other with its default, e.g.
  // SetWidth(500) stores 10000 twips and a height of 12000.
  if (BookView().height <= 0) BookView().height = Height() * 20;
  BookView().width = width * 20;
  book_.Doc().workbook.viewsDirty = true;
  return {};
}
HostResult XlsxWindow::SetHeight(double height) {
  if (!(height > 0 && height < 100000)) return Fail(u"window height out of range");
  if (BookView().width <= 0) BookView().width = Width() * 20;
  BookView().height = height * 20;
  book_.Doc().workbook.viewsDirty = true;
  return {};
}
HostResult XlsxWindow::SetLeft(double left) {
  if (!(std::abs(left) < 100000)) return Fail(u"window position out of range");
  // Moving a window whose geometry is unset first stores the default width and height, so all four
  // values are set.
  if (BookView().width <= 0) BookView().width = Width() * 20, BookView().height = Height() * 20;
  BookView().left = left * 20;
  book_.Doc().workbook.viewsDirty = true;
  return {};
}
HostResult XlsxWindow::SetTop(double top) {
  if (!(std::abs(top) < 100000)) return Fail(u"window position out of range");
  if (BookView().width <= 0) BookView().width = Width() * 20, BookView().height = Height() * 20;
  BookView().top = top * 20;
  book_.Doc().workbook.viewsDirty = true;
  return {};
}

std::u16string XlsxWindow::Caption() const {
  if (caption_) return *caption_;
  // With several windows the caption adds the 1-based window number, e.g. "Book1:2".
  if (book_.WindowCount() == 1) return book_.Name();
  return book_.Name() + u":" + FromUtf8(std::to_string(viewId_ + 1));
}

HostResult XlsxWindow::SetCaption(std::u16string_view caption) {
  caption_ = std::u16string(caption);
  return {};
}

// ---- workbooks ----

void XlsxBook::Attach() {
  // Sheets are built in document order, which keeps sheets_ parallel to doc_.sheets.
  for (auto& slot : doc_.sheets) sheets_.push_back(std::make_unique<XlsxSheet>(*this, *slot));
  auto& names = doc_.workbook.names;
  for (auto& n : names) {
    // localSheetId is the 0-based sheet position; a negative value means workbook scope.
    XlsxSheet* scope = n.localSheetId >= 0 ? SheetAt0(static_cast<size_t>(n.localSheetId)) : nullptr;
    if (n.localSheetId >= 0 && scope == nullptr) continue;  // a scope that does not exist: dropped
    names_.push_back(std::make_unique<XlsxName>(*this, scope, n.name, n.formula, n.extra));
  }
  // One window per workbook view, with the view index as its id.
  for (size_t i = 0; i < doc_.workbook.views.size(); ++i) {
    windows_.push_back(std::make_unique<XlsxWindow>(*this, static_cast<int32_t>(i)));
  }
  // Expects at least one workbook view. The first window becomes current.
  current_ = windows_.front().get();
}

int32_t XlsxBook::IndexOf(const XlsxSheet* sheet) const {
  for (size_t i = 0; i < sheets_.size(); ++i) {
    // 1-based; 0 when the sheet is not in this book.
    if (sheets_[i].get() == sheet) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

XlsxSheet* XlsxBook::FindSheet(std::string_view name) {
  for (size_t i = 0; i < sheets_.size(); ++i) {
    // A case-insensitive match that reads names from workbook.sheets at the same index as sheets_.
    if (EqualsNoCase(FromUtf8(doc_.workbook.sheets[i].name), FromUtf8(name))) return sheets_[i].get();
  }
  return nullptr;
}

Worksheet* XlsxBook::ActiveSheet() { return current_ ? current_->Shown() : nullptr; }

Worksheet* XlsxBook::AddSheetAfter(Worksheet& after) {
  // Also 0 when `after` is not a sheet of this implementation or of this book.
  const int32_t index = IndexOf(dynamic_cast<XlsxSheet*>(&after));
  if (index == 0) return nullptr;
  std::string name;
  // Counting starts at the sheet count plus one: with three sheets "Sheet4" is tried, then
  // "Sheet5" if that is taken.
  for (int n = static_cast<int>(sheets_.size()) + 1;; ++n) {
    name = "Sheet" + std::to_string(n);
    if (FindSheet(name) == nullptr) break;
  }
  // The 1-based index of `after` is the 0-based position just past it.
  SheetSlot& slot = doc_.InsertWorksheet(static_cast<size_t>(index), name);
  // One sheet view per open window, so any window can show the new sheet.
  slot.part->views.resize(std::max<size_t>(1, windows_.size()));
  auto sheet = std::make_unique<XlsxSheet>(*this, slot);
  XlsxSheet* result = sheet.get();
  sheets_.insert(sheets_.begin() + index, std::move(sheet));
  // Sheet-level names are numbered by position: they are written again.
  MarkNamesChanged();
  // Views that showed a later sheet keep showing it.
  for (auto& view : doc_.workbook.views) {
    // Inserting at position 2 moves a view that showed tab 2 or later on by one tab.
    if (view.activeTab >= index) ++view.activeTab;
  }
  // The current window then shows the new sheet.
  if (current_) current_->Show(result);
  MarkChanged();
  return result;
}

std::vector<XlsxName*> XlsxBook::SortedNames(const XlsxSheet* onlyScope, bool scopedOnly) const {
  std::vector<XlsxName*> out;
  for (const auto& n : names_) {
    // With scopedOnly false every name is returned. With true only names whose scope equals
    // onlyScope are returned, and nullptr selects workbook names.
    if (!scopedOnly || n->scope_ == onlyScope) out.push_back(n.get());
  }
  // A stable, case-insensitive sort on the displayed name, so sheet-level names sort by their
  // sheet prefix.
  std::stable_sort(out.begin(), out.end(), [](const XlsxName* a, const XlsxName* b) {
    return CompareNoCase(a->Name(), b->Name()) < 0;
  });
  return out;
}

WorkbookName* XlsxBook::NameAt(int32_t index) {
  const auto names = SortedNames(nullptr, false);
  return index >= 1 && index <= static_cast<int32_t>(names.size()) ? names[index - 1] : nullptr;
}

WorkbookName* XlsxBook::FindName(std::u16string_view name) {
  XlsxSheet* scope = nullptr;
  std::u16string bare(name);
  // A name containing "!" is looked up only on that sheet; the last "!" does the splitting.
  if (const size_t bang = name.rfind(u'!'); bang != std::u16string_view::npos) {
    std::u16string sheetName(name.substr(0, bang));
    // A quoted sheet name loses its outer quotes, and doubled quotes collapse: 'It''s' gives It's.
    if (sheetName.size() >= 2 && sheetName.front() == u'\'' && sheetName.back() == u'\'') {
      std::u16string unquoted;
      for (size_t i = 1; i + 1 < sheetName.size(); ++i) {
        unquoted += sheetName[i];
        if (sheetName[i] == u'\'' && i + 2 < sheetName.size() && sheetName[i + 1] == u'\'') ++i;
      }
      sheetName = unquoted;
    }
    scope = FindSheet(ToUtf8(sheetName));
    // An unknown sheet gives nullptr without trying workbook-level names.
    if (scope == nullptr) return nullptr;
    bare = std::u16string(name.substr(bang + 1));
    for (const auto& n : names_) {
      if (n->scope_ == scope && EqualsNoCase(FromUtf8(n->name_), bare)) return n.get();
    }
    return nullptr;
  }
  // A bare name prefers the shown sheet's own name, then a workbook-level one.
  XlsxSheet* active = current_ ? current_->Shown() : nullptr;
  for (const auto& n : names_) {
    if (n->scope_ == active && active != nullptr && EqualsNoCase(FromUtf8(n->name_), bare)) return n.get();
  }
  for (const auto& n : names_) {
    if (n->scope_ == nullptr && EqualsNoCase(FromUtf8(n->name_), bare)) return n.get();
  }
  return nullptr;
}

WorkbookName* XlsxBook::DefineName(XlsxSheet* scope, std::u16string_view name, const Range& refersTo) {
  const auto* range = dynamic_cast<const XlsxRange*>(&refersTo);
  // Gives nullptr for a range of another book or implementation, or for an invalid name.
  if (range == nullptr || &range->SheetImpl()->Book() != this || !IsValidDefinedName(name)) return nullptr;
  std::string formula;
  const std::string sheet = xlsx::QuotedSheet(range->SheetImpl()->NameUtf8());
  // The formula lists each area as sheet!area, comma-separated, always naming the range's own
  // sheet.
  for (const CellArea& area : range->Areas()) {
    if (!formula.empty()) formula += ',';
    formula += sheet + "!" + xlsx::AreaName(area, true);
  }
  for (const auto& n : names_) {
    // Redefining a name in the same scope replaces only its formula; the object and its extra data
    // stay.
    if (n->scope_ == scope && EqualsNoCase(FromUtf8(n->name_), name)) {
      n->formula_ = formula;
      MarkNamesChanged();
      return n.get();
    }
  }
  names_.push_back(std::make_unique<XlsxName>(*this, scope, ToUtf8(name), formula, ""));
  MarkNamesChanged();
  return names_.back().get();
}

void XlsxBook::RemoveName(const XlsxName* name) {
  const auto it = std::find_if(names_.begin(), names_.end(), [&](const auto& n) { return n.get() == name; });
  // The names are marked changed even when this name was not found.
  if (it != names_.end()) names_.erase(it);
  MarkNamesChanged();
}

void XlsxBook::RenameSheetInNames(const std::string& oldName, const std::string& newName) {
  // Renaming Data to Raw, when both quote as themselves, turns "Data!A1,MyData!B2" into
  // "Raw!A1,MyData!B2". The second match follows "y" and is skipped.
  const std::string from = xlsx::QuotedSheet(oldName) + "!", to = xlsx::QuotedSheet(newName) + "!";
  for (auto& n : names_) {
    std::string& f = n->formula_;
    for (size_t at = f.find(from); at != std::string::npos; at = f.find(from, at + to.size())) {
      // Only at the start of a reference, not inside a longer sheet name.
      if (at > 0 && f[at - 1] != ',' && f[at - 1] != '(' && f[at - 1] != ' ' && f[at - 1] != '=') continue;
      f.replace(at, from.size(), to);
    }
  }
  MarkNamesChanged();
}

bool XlsxBook::TableNameTaken(std::string_view name) const {
  // Tables on every sheet and defined names share one namespace, compared case-insensitively.
  const std::u16string wanted = FromUtf8(name);
  for (const auto& slot : doc_.sheets) {
    for (const auto& t : slot->tables) {
      if (EqualsNoCase(FromUtf8(t.name), wanted)) return true;
    }
  }
  for (const auto& n : names_) {
    if (EqualsNoCase(FromUtf8(n->name_), wanted)) return true;
  }
  return false;
}

std::u16string XlsxBook::DocumentProperty(std::u16string_view name) const {
  // Empty text when the book has no core properties part.
  return doc_.hasCore ? FromUtf8(doc_.core.Get(ToUtf8(name))) : u"";
}

HostResult XlsxBook::SetDocumentProperty(std::u16string_view name, std::u16string_view value) {
  // A core part is added first if missing, and it stays even when the property name turns out to
  // be unknown.
  doc_.EnsureCoreProperties(ToUtf8(app_.UserName()));
  if (!doc_.core.Set(ToUtf8(name), ToUtf8(value))) {
    return Fail(u"unknown document property \"" + std::u16string(name) + u"\"");
  }
  MarkChanged();
  return {};
}

HostResult XlsxBook::SetNormalStyleFont(const HostFont& font) {
  if (font.size && !(*font.size > 0 && *font.size <= 409)) return Fail(u"font size must be 1 to 409");
  doc_.styles.SetNormalFont(font);
  MarkChanged();
  return {};
}

Window* XlsxBook::NewWindow() {
  // The new window copies the current window's workbook view, or view 0 when there is no current
  // window.
  const int32_t from = current_ ? current_->ViewId() : 0;
  const auto id = static_cast<int32_t>(windows_.size());
  auto& views = doc_.workbook.views;
  xlsx::BookViewData copy = views[static_cast<size_t>(from)];
  views.push_back(copy);
  for (auto& sheet : sheets_) {
    if (!sheet->Slot().worksheet) continue;
    // Copied by value before View(id) can grow the vector and move the source.
    const SheetViewData view = sheet->View(from);
    sheet->View(id) = view;
    sheet->TouchViews();
  }
  doc_.workbook.viewsDirty = true;
  windows_.push_back(std::make_unique<XlsxWindow>(*this, id));
  // The new window becomes the book's current window and the application's active window.
  windows_.back()->Activate();
  return windows_.back().get();
}

void XlsxBook::SetFile(const std::string& path) {
  // "/a/b.xlsx" gives the path "/a" and the name "b.xlsx", and "/b.xlsx" gives the path "/". A
  // bare "b.xlsx" takes the working directory as its path.
  const size_t slash = path.rfind('/');
  path_ = slash == std::string::npos ? u"" : FromUtf8(path.substr(0, slash));
  if (slash == 0) path_ = u"/";
  name_ = FromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
  if (path_.empty() && slash == std::string::npos) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) path_ = FromUtf8(buf);
  }
}

HostResult XlsxBook::WriteTo(const std::string& path, bool asTemplate) {
  // Live comments and names are copied into the document first, because doc_.Save writes only from
  // the document model.
  for (auto& sheet : sheets_) sheet->SyncComments();
  // Names are written back in the order the file had them, new ones last.
  auto& names = doc_.workbook.names;
  // Rebuilt from names_ only when the names changed. Each scope becomes its 0-based sheet
  // position, or -1 for workbook scope.
  if (doc_.workbook.namesDirty) {
    names.clear();
    for (const auto& n : names_) {
      names.push_back({n->name_, n->scope_ ? IndexOf(n->scope_) - 1 : -1, n->formula_, n->extra_});
    }
  }
  std::string error;
  if (!doc_.Save(path, asTemplate, error)) {
    return Fail(u"Cannot save " + FromUtf8(path) + u": " + FromUtf8(error));
  }
  // Saved becomes true only after a successful write.
  saved_ = true;
  return {};
}

HostResult XlsxBook::Save() {
  // A book with no path, new or made from a template, must go through SaveAs first.
  if (path_.empty()) return Fail(u"the workbook has never been saved: use SaveAs");
  return WriteTo(ToUtf8(FullName()), asTemplate_);
}

HostResult XlsxBook::SaveAs(std::u16string_view path, int32_t fileFormat) {
  if (path.empty()) return Fail(u"no file name");
  // Any format other than kFileFormatTemplate is written as a workbook. The macro flag follows the
  // workbook part's current content type.
  const bool asTemplate = fileFormat == host::kFileFormatTemplate;
  const std::string file = ToUtf8(path);
  HostResult result = WriteTo(file, asTemplate);
  if (!result.ok()) return result;
  // The template flag and the file name change only after the write has succeeded.
  asTemplate_ = asTemplate;
  SetFile(file);
  return result;
}

void XlsxBook::Close() { app_.CloseBook(this); }

// ---- application ----

XlsxApp::XlsxApp(const XlsxHostOptions& options) : options_(options), userName_(options.userName) {
  // With no user name in the options, the name is the GECOS full name up to its first comma, else
  // the login name, else $USER, else "user".
  if (userName_.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr) {
      std::string gecos = pw->pw_gecos != nullptr ? pw->pw_gecos : "";
      gecos = gecos.substr(0, gecos.find(','));
      userName_ = FromUtf8(gecos.empty() ? pw->pw_name : gecos);
    }
    if (userName_.empty()) {
      const char* user = std::getenv("USER");
      userName_ = FromUtf8(user != nullptr ? user : "user");
    }
  }
  ReadLocale();
}

void XlsxApp::ReadLocale() {
  // Only the time category of the environment's locale is used, with the C locale as fallback. If
  // neither can be created the defaults stay.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return;
  const std::string date = nl_langinfo_l(D_FMT, loc);
  const std::string time = nl_langinfo_l(T_FMT, loc);
  // The format strings are copied before the locale is freed, because nl_langinfo_l's result
  // belongs to that locale.
  freelocale(loc);
  // "%m/%d/%y", "%d.%m.%Y", "%Y-%m-%d": the order of the fields and the separator.
  std::string order;
  // Take "%d.%m.%Y": %d gives order "d", a leading-zero day and the separator "."; %m a
  // leading-zero month; %Y four-digit years. dateOrder_ becomes 1.
  for (size_t i = 0; i + 1 < date.size(); ++i) {
    if (date[i] != '%') continue;
    const char f = date[i + 1];
    if (f == 'd' || f == 'e') {
      order += 'd';
      dayZero_ = f == 'd';
    } else if (f == 'm') {
      order += 'm';
      monthZero_ = true;
    } else if (f == 'y' || f == 'Y') {
      order += 'y';
      year4_ = f == 'Y';
    } else if (f == 'D') {
      // %D stands for %m/%d/%y, so the order is month-day-year with two-digit years.
      order = "mdy";
      year4_ = false;
    }
    // The separator is the character after the first field, taken only when it does not start
    // another conversion.
    if (order.size() == 1 && i + 2 < date.size() && date[i + 2] != '%') dateSeparator_ = FromUtf8(date.substr(i + 2, 1));
    ++i;
  }
  // The first field decides: day first gives 1, year first gives 2, anything else 0.
  dateOrder_ = order.starts_with("d") ? 1 : order.starts_with("y") ? 2 : 0;
  // %H, or %T which includes it, means a 24-hour clock.
  clock24_ = time.find("%H") != std::string::npos || time.find("%T") != std::string::npos;
  for (size_t i = 0; i + 2 < time.size(); ++i) {
    // The separator is the character after the first %H or %I, e.g. ":" in "%H:%M:%S".
    if (time[i] == '%' && time[i + 2] != '%' && (time[i + 1] == 'H' || time[i + 1] == 'I')) {
      timeSeparator_ = FromUtf8(time.substr(i + 2, 1));
      break;
    }
  }
}

HostValue XlsxApp::International(int32_t index) const {
  switch (index) {
    case host::kIntlDateSeparator: return HostValue::Text(dateSeparator_);
    case host::kIntlTimeSeparator: return HostValue::Text(timeSeparator_);
    case host::kIntlDateOrder: return HostValue::Number(dateOrder_);
    case host::kIntl24HourClock: return HostValue::Boolean(clock24_);
    case host::kIntlMonthLeadingZero: return HostValue::Boolean(monthZero_);
    case host::kIntlDayLeadingZero: return HostValue::Boolean(dayZero_);
    case host::kIntl4DigitYears: return HostValue::Boolean(year4_);
    // Unknown indexes give an empty value.
    default: return HostValue();
  }
}

std::u16string XlsxApp::NextBookName(std::u16string_view stem) {
  // One counter serves all new books: Book1, then a template "Report" gives Report2.
  return std::u16string(stem) + FromUtf8(std::to_string(++bookCounter_));
}

Workbook* XlsxApp::AddWorkbook() {
  auto book = std::make_unique<XlsxBook>(*this, NextBookName(u"Book"));
  // A new book starts unsaved and without a path, so Save fails until SaveAs.
  book->doc_.CreateNew(ToUtf8(options_.standardFont), options_.standardFontSize, ToUtf8(userName_));
  book->Attach();
  book->saved_ = false;
  XlsxBook* result = book.get();
  books_.push_back(std::move(book));
  result->CurrentWindow()->Activate();
  return result;
}

Workbook* XlsxApp::AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure) {
  std::string stem = ToUtf8(path);
  // The stem is the file name without its directory and last extension: "/t/Invoice.xltx" gives
  // "Invoice".
  stem = stem.substr(stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1);
  stem = stem.substr(0, stem.rfind('.'));
  auto book = std::make_unique<XlsxBook>(*this, NextBookName(FromUtf8(stem)));
  std::string error;
  if (!book->doc_.Open(ToUtf8(path), error)) {
    if (failure) *failure = Fail(u"Cannot use the template " + std::u16string(path) + u": " + FromUtf8(error));
    return nullptr;
  }
  book->Attach();
  // The book keeps no path, so Save fails until SaveAs and the template file is not overwritten.
  book->saved_ = false;
  XlsxBook* result = book.get();
  books_.push_back(std::move(book));
  result->CurrentWindow()->Activate();
  return result;
}

Workbook* XlsxApp::OpenWorkbook(std::u16string_view path, HostResult* failure) {
  std::string file = ToUtf8(path);
  // A relative path is made absolute against the working directory so that it compares with
  // FullName.
  if (!file.empty() && file.front() != '/') {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) file = std::string(buf) + "/" + file;
  }
  // A book already open under the same full name is activated and returned rather than opened
  // twice.
  for (auto& open : books_) {
    if (ToUtf8(open->FullName()) == file) {
      open->CurrentWindow()->Activate();
      return open.get();
    }
  }
  // SetFile names the book after a successful open. A failed open leaves nothing registered.
  auto book = std::make_unique<XlsxBook>(*this, u"");
  std::string error;
  if (!book->doc_.Open(file, error)) {
    if (failure) *failure = Fail(u"Cannot open " + std::u16string(path) + u": " + FromUtf8(error));
    return nullptr;
  }
  book->Attach();
  book->SetFile(file);
  const std::string lower = [&] {
    std::string l = file;
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
  }();
  // .xltx and .xltm files, in any letter case, are saved back as templates.
  book->asTemplate_ = lower.ends_with(".xltx") || lower.ends_with(".xltm");
  XlsxBook* result = book.get();
  books_.push_back(std::move(book));
  result->CurrentWindow()->Activate();
  return result;
}

int32_t XlsxApp::WindowCount() const {
  int32_t n = 0;
  for (const auto& b : books_) n += b->WindowCount();
  return n;
}

Window* XlsxApp::WindowAt(int32_t index) {
  for (const auto& b : books_) {
    // Windows are numbered across books in order. With books of 2 and 3 windows, index 4 is the
    // second window of the second book.
    if (index >= 1 && index <= b->WindowCount()) return b->WindowAt(index);
    index -= b->WindowCount();
  }
  return nullptr;
}

void XlsxApp::CloseBook(XlsxBook* book) {
  // Erasing destroys the book, including the one whose Close called this; nothing is saved.
  const auto it = std::find_if(books_.begin(), books_.end(), [&](const auto& b) { return b.get() == book; });
  if (it == books_.end()) return;
  const bool wasActive = active_ != nullptr && &active_->Parent() == book;
  books_.erase(it);
  // When the active window belonged to the closed book, the current window of the last remaining
  // book becomes active.
  if (wasActive) active_ = books_.empty() ? nullptr : books_.back()->CurrentWindow();
}

}  // namespace

// The only function this file exposes; every other class and helper sits in the unnamed namespace.
std::unique_ptr<HostApplication> MakeXlsxApplication(const XlsxHostOptions& options) {
  return std::make_unique<XlsxApp>(options);
}

}  // namespace tagwell
