// A window of the host is a view (controller) of a live spreadsheet document:
// its shown sheet, cursor and selection, zoom and grid lines (the view's
// properties), frozen panes (the view's settings of each sheet), scrolling,
// frame geometry and title, and the double-clicks in it.
#include <com/sun/star/awt/EnhancedMouseEvent.hpp>
#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XEnhancedMouseClickBroadcaster.hpp>
#include <com/sun/star/awt/XEnhancedMouseClickHandler.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XViewPane.hpp>
#include <com/sun/star/view/DocumentZoomType.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <cppuhelper/implbase1.hxx>

#include <cmath>
#include <string>
#include <vector>

#include "calc/calc_model.h"
#include "support/text.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// The office's split mode of a frozen split.
constexpr int32_t kSplitFixed = 2;
// Converts between the window's pixel geometry and the host's points: 400 pixels read as 300
// points, and 300 points set become 400 pixels.
constexpr double kPointsPerPixel = 0.75;

// Passes a view's double-clicks on cells to the application.
class DoubleClickListener : public cppu::WeakImplHelper1<css::awt::XEnhancedMouseClickHandler> {
 public:
  // Holds plain pointers to the application and the workbook. The window calls Stop before it
  // drops its reference, so a click that arrives after that never reaches the application.
  DoubleClickListener(CalcApp& app, CalcBook& book) : app_(&app), book_(&book) {}
  void Stop() { app_ = nullptr; }

  // Only double-clicks on a cell reach the application. Single clicks, targets that carry no cell
  // address, and clicks after Stop or disposing pass on untouched. The office's zero-based row and
  // column become the host's one-based ones: a double-click on the office's row 0, column 2
  // reports row 1, column 3.
  sal_Bool SAL_CALL mousePressed(const css::awt::EnhancedMouseEvent& event) override {
    if (app_ == nullptr || event.ClickCount != 2) return true;
    Reference<css::sheet::XCellAddressable> cell(event.Target, UNO_QUERY);
    if (!cell.is()) return true;
    const css::table::CellAddress at = cell->getCellAddress();
    if (CalcSheet* sheet = book_->SheetAtOfficeIndex(at.Sheet)) app_->DoubleClicked(*sheet, at.Row + 1, at.Column + 1);
    // The office's own double-click action follows.
    return true;
  }
  // Releases are of no interest here and always pass on to the office.
  sal_Bool SAL_CALL mouseReleased(const css::awt::EnhancedMouseEvent&) override { return true; }
  // When the broadcaster goes away, the listener stops forwarding, as it does after Stop.
  void SAL_CALL disposing(const css::lang::EventObject&) override { app_ = nullptr; }

 private:
  CalcApp* app_;
  CalcBook* book_;
};

// Splits at every separator and keeps empty parts: "a;;b" yields "a", "", "b". An empty text
// yields one empty part, and a trailing separator yields an empty last part.
std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) return parts;
    start = end + 1;
  }
}

// Undoes Split: joining Split(text, c) with c gives text back, empty parts included.
std::u16string Join(const std::vector<std::u16string>& parts, char16_t separator) {
  std::u16string joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i == 0 ? u"" : std::u16string(1, separator)) + parts[i];
  return joined;
}

// Reads a leading decimal integer through strtol. Text with no digits reads as 0, and "12abc"
// reads as 12.
int32_t Number(const std::u16string& text) { return static_cast<int32_t>(std::strtol(ToUtf8(text).c_str(), nullptr, 10)); }
// Writes the number back as decimal text, so Text(Number("-3")) is "-3" again.
std::u16string Text(int32_t number) { return FromUtf8(std::to_string(number)); }

// The view settings text: ";"-separated, the active sheet's number second and
// from the fourth on one entry per sheet, its fields separated by "/" (or "+").
struct ViewData {
  // Keeps all the ';'-separated parts of the settings text, so Text can write every part back
  // unchanged except the active sheet's entry.
  std::vector<std::u16string> parts;
  // Index into parts of the active sheet's entry, which is 3 plus the active sheet number: sheet
  // number 0 gives parts[3] and sheet number 2 gives parts[5].
  size_t entry = 0;
  // The separator the entry was read with, used again on writing so the entry keeps its form.
  char16_t separator = u'/';
  // The entry's fields. ReadView and ChangeView read the first six as cursor column, cursor row,
  // horizontal and vertical split mode, and horizontal and vertical split position.
  std::vector<std::u16string> fields;

  // Fails when the text has fewer than four parts, when the active sheet's entry lies past the
  // end, or when that entry has fewer than six fields. Callers must check the result before
  // touching fields. An entry that contains any '+' is split at '+', otherwise at '/'.
  bool Parse(const OUString& text) {
    parts = Split(ToU16(text), u';');
    if (parts.size() < 4) return false;
    entry = 3 + static_cast<size_t>(Number(parts[1]));
    if (entry >= parts.size()) return false;
    separator = parts[entry].find(u'+') != std::u16string::npos ? u'+' : u'/';
    fields = Split(parts[entry], separator);
    return fields.size() >= 6;
  }
  // Needs a successful Parse first. It puts the edited fields back into the active sheet's entry
  // and rebuilds the whole text, so the entries of the other sheets pass through as read.
  OUString Text() {
    parts[entry] = Join(fields, separator);
    return ToOUString(Join(parts, u';'));
  }
};

}  // namespace

// The listener is attached at once only when the application already has a double-click handler.
// Otherwise a later WatchDoubleClicks(true) is needed before any clicks are forwarded.
CalcWindow::CalcWindow(CalcBook& book, Reference<css::frame::XController> controller)
    : book_(book), controller_(std::move(controller)) {
  if (book_.App().HasDoubleClickHandler()) WatchDoubleClicks(true);
}

// Detaches the listener so that no click can reach the application through a destroyed window.
CalcWindow::~CalcWindow() { WatchDoubleClicks(false); }

// Asking for the state already in force does nothing. Turning on registers a new listener with the
// controller and keeps it. Turning off stops the listener before unregistering it, so a click
// delivered during removal is dropped. Any office exception leaves no listener recorded, whether
// turning on or off.
void CalcWindow::WatchDoubleClicks(bool on) {
  if (on == clickListener_.is()) return;
  try {
    Reference<css::sheet::XEnhancedMouseClickBroadcaster> broadcaster(controller_, UNO_QUERY_THROW);
    if (on) {
      // The listener is reference-counted. The handler reference owns it, and clickListener_ keeps
      // it alive for as long as the window watches.
      auto* listener = new DoubleClickListener(book_.App(), book_);
      Reference<css::awt::XEnhancedMouseClickHandler> handler(listener);
      broadcaster->addEnhancedMouseClickHandler(handler);
      clickListener_ = handler;
    } else {
      Reference<css::awt::XEnhancedMouseClickHandler> handler(clickListener_, UNO_QUERY);
      // The cast holds because clickListener_ is only ever set to a DoubleClickListener made
      // above.
      static_cast<DoubleClickListener*>(handler.get())->Stop();
      clickListener_.clear();
      broadcaster->removeEnhancedMouseClickHandler(handler);
    }
  } catch (const css::uno::Exception&) {
    // A view that went away sends no more clicks.
    clickListener_.clear();
  }
}

// The application is told first and outside Guarded, so that step happens even when the office
// calls below throw. Then the controller becomes the document's current one and its frame is
// raised.
HostResult CalcWindow::Activate() {
  book_.App().Activate(this);
  return Guarded([&] {
    Reference<css::frame::XModel>(book_.Document(), UNO_QUERY_THROW)->setCurrentController(controller_);
    controller_->getFrame()->activate();
    return HostResult::Success();
  });
}

// Maps the view's active sheet to the book's wrapper by name. Any office failure, or a name the
// book cannot find, gives nullptr.
Worksheet* CalcWindow::ActiveSheet() {
  return GuardedRead<Worksheet*>(nullptr, [&]() -> Worksheet* {
    Reference<css::sheet::XSpreadsheetView> view(controller_, UNO_QUERY_THROW);
    Reference<css::container::XNamed> sheet(view->getActiveSheet(), UNO_QUERY_THROW);
    return book_.SheetNamed(ToU16(sheet->getName()));
  });
}

// Reads the active sheet's cursor and split state from the controller's view data. Unreadable or
// malformed data gives nullopt rather than an error. The cursor stays zero-based, and the split
// positions are counts of rows or columns, as ApplySplit writes them.
std::optional<CalcWindow::SheetView> CalcWindow::ReadView() const {
  try {
    ViewData data;
    if (!data.Parse(controller_->getViewData().get<OUString>())) return std::nullopt;
    SheetView view;
    view.cursorColumn = Number(data.fields[0]);
    view.cursorRow = Number(data.fields[1]);
    view.hMode = Number(data.fields[2]);
    view.vMode = Number(data.fields[3]);
    view.hPos = Number(data.fields[4]);
    view.vPos = Number(data.fields[5]);
    return view;
  } catch (const css::uno::Exception&) {
    return std::nullopt;
  }
}

// A read, change and write of the view data. The callback sees the current six fields, and what it
// leaves in them is written back through restoreViewData. Every other part of the text is kept as
// read.
HostResult CalcWindow::ChangeView(const std::function<void(SheetView&)>& change) {
  return Guarded([&] {
    ViewData data;
    if (!data.Parse(controller_->getViewData().get<OUString>())) return Fail(u"the view's settings cannot be read");
    SheetView view{Number(data.fields[0]), Number(data.fields[1]), Number(data.fields[2]),
                   Number(data.fields[3]), Number(data.fields[4]), Number(data.fields[5])};
    change(view);
    data.fields[0] = Text(view.cursorColumn);
    data.fields[1] = Text(view.cursorRow);
    data.fields[2] = Text(view.hMode);
    data.fields[3] = Text(view.vMode);
    data.fields[4] = Text(view.hPos);
    data.fields[5] = Text(view.vPos);
    controller_->restoreViewData(Any(data.Text()));
    return HostResult::Success();
  });
}

// The cursor in the view data is zero-based, so cursor column 0, row 4 gives the host cell at row
// 5, column 1.
std::unique_ptr<Range> CalcWindow::ActiveCell() {
  auto* sheet = static_cast<CalcSheet*>(ActiveSheet());
  const std::optional<SheetView> view = ReadView();
  if (sheet == nullptr || !view) return nullptr;
  return sheet->Cell(view->cursorRow + 1, view->cursorColumn + 1);
}

// A multi-area selection arrives as a set of ranges and a single block arrives as one range. Both
// become areas on the active sheet, so a selection on another sheet is not reported.
std::unique_ptr<Range> CalcWindow::RangeSelection() {
  auto* sheet = static_cast<CalcSheet*>(ActiveSheet());
  if (sheet == nullptr) return nullptr;
  return GuardedRead<std::unique_ptr<Range>>(nullptr, [&]() -> std::unique_ptr<Range> {
    const Any selection = Reference<css::view::XSelectionSupplier>(controller_, UNO_QUERY_THROW)->getSelection();
    std::vector<CellArea> areas;
    if (Reference<css::sheet::XSheetCellRanges> ranges(selection, UNO_QUERY); ranges.is()) {
      for (const auto& address : ranges->getRangeAddresses()) areas.push_back(FromAddress(address));
    } else if (Reference<css::sheet::XCellRangeAddressable> range(selection, UNO_QUERY); range.is()) {
      areas.push_back(FromAddress(range->getRangeAddress()));
    }
    if (areas.empty()) return nullptr;  // a drawing object
    return std::make_unique<CalcRange>(*sheet, std::move(areas));
  });
}

// A single area is selected as that cell range itself. Several areas are gathered into a new range
// container so the office selects them together. The selection is remembered for the sheet, keyed
// by its name, only after the office accepts it; Show replays it later.
HostResult CalcWindow::SelectAreas(CalcSheet& sheet, const std::vector<CellArea>& areas) {
  return Guarded([&] {
    Any target;
    if (areas.size() == 1) {
      target <<= sheet.Cells(areas.front());
    } else {
      Reference<css::lang::XMultiServiceFactory> factory(book_.Document(), UNO_QUERY_THROW);
      Reference<css::sheet::XSheetCellRangeContainer> ranges(
          factory->createInstance("com.sun.star.sheet.SheetCellRanges"), UNO_QUERY_THROW);
      std::vector<css::table::CellRangeAddress> addresses;
      for (const CellArea& a : areas) addresses.push_back(ToAddress(sheet.OfficeIndex(), a));
      ranges->addRangeAddresses(
          Sequence<css::table::CellRangeAddress>(addresses.data(), static_cast<sal_Int32>(addresses.size())), false);
      target <<= ranges;
    }
    if (!Reference<css::view::XSelectionSupplier>(controller_, UNO_QUERY_THROW)->select(target)) {
      return Fail(u"the office refused the selection");
    }
    selections_[sheet.Name()] = areas;
    return HostResult::Success();
  });
}

HostResult CalcWindow::Show(CalcSheet& sheet) {
  // Each sheet keeps its own selection in the window; the office keeps only
  // the cursor, so the selection of the sheet left is kept here.
  if (auto* shown = static_cast<CalcSheet*>(ActiveSheet()); shown != nullptr && shown != &sheet) {
    if (auto selection = RangeSelection()) selections_[shown->Name()] = static_cast<CalcRange&>(*selection).Areas();
  }
  HostResult result = Guarded([&] {
    Reference<css::sheet::XSpreadsheetView>(controller_, UNO_QUERY_THROW)->setActiveSheet(sheet.Uno());
    return HostResult::Success();
  });
  if (!result.ok()) return result;
  // A saved selection is replayed only after the sheet switch succeeded. A sheet with no saved
  // entry keeps the cursor the office gives it.
  if (const auto it = selections_.find(sheet.Name()); it != selections_.end()) return SelectAreas(sheet, it->second);
  return result;
}

// The state is stored before the frame is touched, and the call succeeds even when there is no top
// window or the office throws, so state_ holds the last valid request. Both flags come from the
// one state, so the normal state clears both maximized and minimized.
HostResult CalcWindow::SetWindowState(int32_t state) {
  if (state != host::kWindowStateNormal && state != host::kWindowStateMaximized && state != host::kWindowStateMinimized) {
    return Fail(u"unknown window state");
  }
  state_ = state;
  try {
    Reference<css::awt::XTopWindow2> window(controller_->getFrame()->getContainerWindow(), UNO_QUERY);
    if (window.is()) {
      window->setIsMaximized(state == host::kWindowStateMaximized);
      window->setIsMinimized(state == host::kWindowStateMinimized);
    }
  } catch (const css::uno::Exception&) {
    // A window without a frame on screen keeps the state as a setting.
  }
  return HostResult::Success();
}

// The office reports the zoom as a whole percentage; 100 is returned when it cannot be read.
double CalcWindow::Zoom() const {
  return GuardedRead(100.0, [&] {
    return static_cast<double>(
        Reference<css::beans::XPropertySet>(controller_, UNO_QUERY_THROW)->getPropertyValue("ZoomValue").get<int16_t>());
  });
}

// The range check also rejects NaN, because every comparison with NaN is false. The zoom type is
// set to BY_VALUE before the value, which is rounded half away from zero, so 125.5 becomes 126.
HostResult CalcWindow::SetZoom(double zoom) {
  if (!(zoom >= 10 && zoom <= 400)) return Fail(u"zoom must be 10 to 400 percent");
  return Guarded([&] {
    Reference<css::beans::XPropertySet> view(controller_, UNO_QUERY_THROW);
    view->setPropertyValue("ZoomType", Any(css::view::DocumentZoomType::BY_VALUE));
    view->setPropertyValue("ZoomValue", Any(static_cast<int16_t>(std::lround(zoom))));
    return HostResult::Success();
  });
}

// Returns true when the grid setting cannot be read.
bool CalcWindow::DisplayGridlines() const {
  return GuardedRead(true, [&] {
    return Reference<css::beans::XPropertySet>(controller_, UNO_QUERY_THROW)->getPropertyValue("ShowGrid").get<bool>();
  });
}

HostResult CalcWindow::SetDisplayGridlines(bool display) {
  return Guarded([&] {
    Reference<css::beans::XPropertySet>(controller_, UNO_QUERY_THROW)->setPropertyValue("ShowGrid", Any(display));
    return HostResult::Success();
  });
}

// The panes count as frozen when either direction has the fixed split mode, so freezing rows only
// still reports true.
bool CalcWindow::FreezePanes() const {
  const auto view = ReadView();
  return view && (view->hMode == kSplitFixed || view->vMode == kSplitFixed);
}

// A frozen vertical split reports its row count from the view. Otherwise the value last set while
// unfrozen is returned; it is kept in splitRows_ for a later freeze.
int32_t CalcWindow::SplitRow() const {
  const auto view = ReadView();
  return view && view->vMode == kSplitFixed ? view->vPos : splitRows_;
}

// Same as SplitRow, for the horizontal split and splitColumns_.
int32_t CalcWindow::SplitColumn() const {
  const auto view = ReadView();
  return view && view->hMode == kSplitFixed ? view->hPos : splitColumns_;
}

// A direction with a count of 0 gets mode 0, so no empty frozen pane is made: 3 rows and 0 columns
// freezes only the top three rows. Unfreezing clears both modes and both positions.
HostResult CalcWindow::ApplySplit(int32_t rows, int32_t columns, bool freeze) {
  return ChangeView([&](SheetView& view) {
    view.vMode = freeze && rows > 0 ? kSplitFixed : 0;
    view.vPos = freeze ? rows : 0;
    view.hMode = freeze && columns > 0 ? kSplitFixed : 0;
    view.hPos = freeze ? columns : 0;
  });
}

// While the panes are frozen, the new row count applies at once and the column split is kept.
// While unfrozen, the count is only remembered for SetFreezePanes.
HostResult CalcWindow::SetSplitRow(int32_t rows) {
  if (rows < 0 || rows >= host::kMaxRows) return Fail(u"no such split row");
  if (FreezePanes()) return ApplySplit(rows, SplitColumn(), true);
  splitRows_ = rows;
  return HostResult::Success();
}

// Works as SetSplitRow does, for columns, keeping the current row split.
HostResult CalcWindow::SetSplitColumn(int32_t columns) {
  if (columns < 0 || columns >= host::kMaxColumns) return Fail(u"no such split column");
  if (FreezePanes()) return ApplySplit(SplitRow(), columns, true);
  splitColumns_ = columns;
  return HostResult::Success();
}

// Freezing panes that are already frozen changes nothing, and a remembered split takes priority
// over the cursor.
HostResult CalcWindow::SetFreezePanes(bool freeze) {
  if (!freeze) return ApplySplit(0, 0, false);
  if (FreezePanes()) return HostResult::Success();
  if (splitRows_ > 0 || splitColumns_ > 0) return ApplySplit(splitRows_, splitColumns_, true);
  // Without a split: the rows above and the columns left of the active cell.
  const auto view = ReadView();
  if (!view) return Fail(u"the view's settings cannot be read");
  // The zero-based cursor equals the number of rows above and columns left of the active cell. A
  // cursor at row 4, column 2, the host's C5, freezes 4 rows and 2 columns.
  return ApplySplit(view->cursorRow, view->cursorColumn, true);
}

// The office's first visible row is zero-based and the host's is one-based; 1 is returned when it
// cannot be read.
int32_t CalcWindow::ScrollRow() const {
  return GuardedRead(1, [&] {
    return Reference<css::sheet::XViewPane>(controller_, UNO_QUERY_THROW)->getFirstVisibleRow() + 1;
  });
}

// Host row 1 scrolls to the office's row 0.
HostResult CalcWindow::SetScrollRow(int32_t row) {
  if (row < 1 || row > host::kMaxRows) return Fail(u"no such row");
  return Guarded([&] {
    Reference<css::sheet::XViewPane>(controller_, UNO_QUERY_THROW)->setFirstVisibleRow(row - 1);
    return HostResult::Success();
  });
}

// Same as ScrollRow, for columns.
int32_t CalcWindow::ScrollColumn() const {
  return GuardedRead(1, [&] {
    return Reference<css::sheet::XViewPane>(controller_, UNO_QUERY_THROW)->getFirstVisibleColumn() + 1;
  });
}

HostResult CalcWindow::SetScrollColumn(int32_t column) {
  if (column < 1 || column > host::kMaxColumns) return Fail(u"no such column");
  return Guarded([&] {
    Reference<css::sheet::XViewPane>(controller_, UNO_QUERY_THROW)->setFirstVisibleColumn(column - 1);
    return HostResult::Success();
  });
}

// The cells the controller's pane shows, as one area on the active sheet. Gives nullptr without an
// active sheet or when the office fails.
std::unique_ptr<Range> CalcWindow::VisibleRange() {
  auto* sheet = static_cast<CalcSheet*>(ActiveSheet());
  if (sheet == nullptr) return nullptr;
  return GuardedRead<std::unique_ptr<Range>>(nullptr, [&]() -> std::unique_ptr<Range> {
    const css::table::CellRangeAddress shown =
        Reference<css::sheet::XViewPane>(controller_, UNO_QUERY_THROW)->getVisibleRange();
    return std::make_unique<CalcRange>(*sheet, std::vector<CellArea>{FromAddress(shown)});
  });
}

// The pixel rectangle of the frame's container window. On failure it is an empty rectangle, which
// the point getters report as 0.
css::awt::Rectangle CalcWindow::Bounds() const {
  return GuardedRead<css::awt::Rectangle>({}, [&] { return controller_->getFrame()->getContainerWindow()->getPosSize(); });
}

// The which argument picks the bound: 0 is width, 1 is height, 2 is left, and any other value is
// top. Points become pixels by dividing and rounding, so 100 points give 133 pixels. The flag
// tells the window which one value to apply. The check rejects negative values, NaN, and 1e6
// points or more.
HostResult CalcWindow::SetBound(int which, double points) {
  if (!(points >= 0 && points < 1e6)) return Fail(u"not a window size or position");
  return Guarded([&] {
    Reference<css::awt::XWindow> window = controller_->getFrame()->getContainerWindow();
    const int32_t pixels = static_cast<int32_t>(std::lround(points / kPointsPerPixel));
    css::awt::Rectangle r = window->getPosSize();
    int16_t flag = css::awt::PosSize::X;
    switch (which) {
      case 0: r.Width = pixels, flag = css::awt::PosSize::WIDTH; break;
      case 1: r.Height = pixels, flag = css::awt::PosSize::HEIGHT; break;
      case 2: r.X = pixels, flag = css::awt::PosSize::X; break;
      default: r.Y = pixels, flag = css::awt::PosSize::Y; break;
    }
    window->setPosSize(r.X, r.Y, r.Width, r.Height, flag);
    return HostResult::Success();
  });
}

// The getters multiply pixels by kPointsPerPixel, so a window 1024 pixels wide reads as 768
// points.
double CalcWindow::Width() const { return Bounds().Width * kPointsPerPixel; }
HostResult CalcWindow::SetWidth(double width) { return SetBound(0, width); }
double CalcWindow::Height() const { return Bounds().Height * kPointsPerPixel; }
HostResult CalcWindow::SetHeight(double height) { return SetBound(1, height); }
double CalcWindow::Left() const { return Bounds().X * kPointsPerPixel; }
HostResult CalcWindow::SetLeft(double left) { return SetBound(2, left); }
double CalcWindow::Top() const { return Bounds().Y * kPointsPerPixel; }
HostResult CalcWindow::SetTop(double top) { return SetBound(3, top); }

// The frame's title, or empty when it cannot be read.
std::u16string CalcWindow::Caption() const {
  return GuardedRead<std::u16string>(u"", [&] {
    return ToU16(Reference<css::frame::XTitle>(controller_->getFrame(), UNO_QUERY_THROW)->getTitle());
  });
}

HostResult CalcWindow::SetCaption(std::u16string_view caption) {
  return Guarded([&] {
    Reference<css::frame::XTitle>(controller_->getFrame(), UNO_QUERY_THROW)->setTitle(ToOUString(caption));
    return HostResult::Success();
  });
}

}  // namespace tagwell::calc
