// Windows of the .xlsx workbook model: the shown sheet, its selection and view
// settings, and the window geometry kept in the workbook view.
#include "platform/xlsx/xlsx_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/xlsx/xlsx_app.h"
#include "platform/xlsx/xlsx_book.h"
#include "platform/xlsx/xlsx_range.h"
#include "support/text.h"

namespace tagwell::xlsx {

// Maps a window onto entry viewId_ of the workbook's view list. The shown sheet comes from that
// entry's activeTab. Setters check their value and then edit either that book view (state,
// geometry) or the shown worksheet's own view for viewId_. Getters read through ViewOrDefault, so
// a chart sheet gives default settings while its setters fail in EditView. Geometry is stored in
// twips and reported in points; the caption and the maximized flag live only on this object.
Workbook& XlsxWindow::Parent() { return book_; }

// Grows the view list on demand, even from const methods: viewId_ 2 with one stored view resizes
// the list to three entries, the new ones default.
xlsx::BookViewData& XlsxWindow::BookView() const {
  auto& views = book_.Doc().workbook.views;
  if (views.size() <= static_cast<size_t>(viewId_)) views.resize(static_cast<size_t>(viewId_) + 1);
  return views[static_cast<size_t>(viewId_)];
}

XlsxSheet* XlsxWindow::Shown() const {
  // activeTab counts from 0; a negative tab reads as 0, and a tab with no sheet falls back to the
  // first sheet.
  const int32_t tab = BookView().activeTab;
  XlsxSheet* sheet = book_.SheetAt0(static_cast<size_t>(std::max(tab, 0)));
  return sheet != nullptr ? sheet : book_.SheetAt0(0);
}

void XlsxWindow::Show(XlsxSheet* sheet) {
  XlsxSheet* old = Shown();
  // IndexOf counts from 1 and activeTab from 0, hence the minus one.
  BookView().activeTab = book_.IndexOf(sheet) - 1;
  book_.Doc().workbook.viewsDirty = true;
  // Only worksheets have sheet views, so only they get tabSelected changed; showing the sheet
  // already shown keeps it selected.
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
  static const SheetViewData kDefault;
  const SheetViewData* view = View();
  return view != nullptr ? *view : kDefault;
}

std::unique_ptr<Range> XlsxWindow::ActiveCell() {
  const SheetViewData* view = View();
  if (view == nullptr) return nullptr;
  return Shown()->Cell(view->activeRow, view->activeColumn);
}

std::unique_ptr<Range> XlsxWindow::RangeSelection() {
  const SheetViewData* view = View();
  if (view == nullptr) return nullptr;
  if (view->selection.empty()) return Shown()->Cell(view->activeRow, view->activeColumn);
  return std::make_unique<XlsxRange>(*Shown(), view->selection);
}

int32_t XlsxWindow::WindowState() const {
  // Minimized is kept in the book view, maximized only in this object.
  if (BookView().minimized) return host::kWindowStateMinimized;
  return maximized_ ? host::kWindowStateMaximized : host::kWindowStateNormal;
}

HostResult XlsxWindow::SetWindowState(int32_t state) {
  if (state != host::kWindowStateNormal && state != host::kWindowStateMaximized &&
      state != host::kWindowStateMinimized) {
    return Fail(u"unknown window state");
  }
  // Each state clears the other flag: Normal clears both.
  BookView().minimized = state == host::kWindowStateMinimized;
  maximized_ = state == host::kWindowStateMaximized;
  book_.Doc().workbook.viewsDirty = true;
  book_.MarkChanged();
  return {};
}

HostResult XlsxWindow::EditView(bool valid, std::u16string_view invalid,
                                const std::function<void(SheetViewData&)>& edit) {
  SheetViewData* view = View();
  if (view == nullptr) return Fail(u"the window shows no worksheet");
  // A window showing no worksheet fails with that reason before the value is checked.
  if (!valid) return Fail(std::u16string(invalid));
  edit(*view);
  Shown()->TouchViews();
  return {};
}

HostResult XlsxWindow::SetZoom(double zoom) {
  return EditView(zoom >= 10 && zoom <= 400, u"zoom must be 10 to 400", [&](SheetViewData& v) { v.zoom = zoom; });
}

HostResult XlsxWindow::SetDisplayGridlines(bool display) {
  return EditView(true, u"", [&](SheetViewData& v) { v.gridlines = display; });
}

HostResult XlsxWindow::SetSplitRow(int32_t rows) {
  return EditView(rows >= 0 && rows < host::kMaxRows, u"split row out of range",
                  [&](SheetViewData& v) { v.splitRow = rows; });
}

HostResult XlsxWindow::SetSplitColumn(int32_t columns) {
  return EditView(columns >= 0 && columns < host::kMaxColumns, u"split column out of range",
                  [&](SheetViewData& v) { v.splitColumn = columns; });
}

HostResult XlsxWindow::SetFreezePanes(bool freeze) {
  return EditView(true, u"", [&](SheetViewData& v) {
    if (freeze) {
      if (v.splitRow == 0 && v.splitColumn == 0) {
        // With no split, freezing splits above and left of the active cell: active C5 gives
        // splitRow 4 and splitColumn 2; active A1 gives 0 and 0, so frozen stays false.
        v.splitRow = v.activeRow - 1;
        v.splitColumn = v.activeColumn - 1;
      }
      v.frozen = v.splitRow > 0 || v.splitColumn > 0;
    } else {
      // Unfreezing clears the split only when it was frozen; a plain split stays.
      if (v.frozen) v.splitRow = v.splitColumn = 0;
      v.frozen = false;
    }
  });
}

HostResult XlsxWindow::SetScrollRow(int32_t row) {
  return EditView(row >= 1 && row <= host::kMaxRows, u"row out of range", [&](SheetViewData& v) { v.topRow = row; });
}

HostResult XlsxWindow::SetScrollColumn(int32_t column) {
  return EditView(column >= 1 && column <= host::kMaxColumns, u"column out of range",
                  [&](SheetViewData& v) { v.leftColumn = column; });
}

std::unique_ptr<Range> XlsxWindow::VisibleRange() {
  const SheetViewData* view = View();
  if (view == nullptr) return nullptr;
  // The view holds about as many rows and columns as the window's size gives
  // at the standard row height (15 pt) and column width (48 pt).
  const double scale = view->zoom / 100;
  // At zoom 100 the default 600 by 1000 pt window shows 40 rows and 20 columns; each count is at
  // least 1 and the range is clamped to the sheet limits.
  const auto rows = std::max<int32_t>(1, static_cast<int32_t>(Height() / (15 * scale)));
  const auto columns = std::max<int32_t>(1, static_cast<int32_t>(Width() / (48 * scale)));
  return Shown()->CellRange(view->topRow, view->leftColumn, std::min(host::kMaxRows, view->topRow + rows - 1),
                            std::min(host::kMaxColumns, view->leftColumn + columns - 1));
}

// Window geometry is kept in twips in the workbook view; points are twips / 20.
double XlsxWindow::Width() const { return BookView().width > 0 ? BookView().width / 20 : 1000; }
double XlsxWindow::Height() const { return BookView().height > 0 ? BookView().height / 20 : 600; }
double XlsxWindow::Left() const { return BookView().left / 20; }
double XlsxWindow::Top() const { return BookView().top / 20; }

// A size given alone keeps the other size the window showed; a position given
// to a window of no stored size stores the size it showed.
HostResult XlsxWindow::SetSize(double xlsx::BookViewData::*size, double xlsx::BookViewData::*other, double otherPoints,
                               double points) {
  // The negated test also rejects NaN.
  if (!(points > 0 && points < 100000)) {
    return Fail(size == &xlsx::BookViewData::width ? u"window width out of range" : u"window height out of range");
  }
  xlsx::BookViewData& view = BookView();
  // SetWidth(800) on a view with no stored height first stores the shown 600 pt as 12000 twips,
  // then the width as 16000.
  if (view.*other <= 0) view.*other = otherPoints * 20;
  view.*size = points * 20;
  book_.Doc().workbook.viewsDirty = true;
  return {};
}

HostResult XlsxWindow::SetPosition(double xlsx::BookViewData::*position, double points) {
  // The negated test also rejects NaN.
  if (!(std::abs(points) < 100000)) return Fail(u"window position out of range");
  xlsx::BookViewData& view = BookView();
  // With no stored size, both shown sizes are stored (20000 and 12000 twips by default) so the
  // position is not saved without a size.
  if (view.width <= 0) view.width = Width() * 20, view.height = Height() * 20;
  view.*position = points * 20;
  book_.Doc().workbook.viewsDirty = true;
  return {};
}

HostResult XlsxWindow::SetWidth(double width) {
  return SetSize(&xlsx::BookViewData::width, &xlsx::BookViewData::height, Height(), width);
}
HostResult XlsxWindow::SetHeight(double height) {
  return SetSize(&xlsx::BookViewData::height, &xlsx::BookViewData::width, Width(), height);
}
HostResult XlsxWindow::SetLeft(double left) { return SetPosition(&xlsx::BookViewData::left, left); }
HostResult XlsxWindow::SetTop(double top) { return SetPosition(&xlsx::BookViewData::top, top); }

std::u16string XlsxWindow::Caption() const {
  if (caption_) return *caption_;
  // A book with several windows numbers its captions from 1: viewId_ 1 gives "Name:2".
  if (book_.WindowCount() == 1) return book_.Name();
  return book_.Name() + u":" + FromUtf8(std::to_string(viewId_ + 1));
}

HostResult XlsxWindow::SetCaption(std::u16string_view caption) {
  // The caption is kept only on this object; the document's views are not changed.
  caption_ = std::u16string(caption);
  return {};
}

}  // namespace tagwell::xlsx
