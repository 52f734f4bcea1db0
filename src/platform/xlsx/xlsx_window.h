// A window of the .xlsx workbook model: one workbook view and the sheet views
// it shows (selection, zoom, panes, scrolling, size and caption).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/xlsx/xlsx_document.h"
#include "support/workbook.h"

namespace tagwell::xlsx {
class XlsxBook;
class XlsxSheet;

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
  // Applies `edit` to the shown sheet's view when the window shows a worksheet
  // and the new setting is valid; `invalid` is the failure otherwise.
  HostResult EditView(bool valid, std::u16string_view invalid, const std::function<void(SheetViewData&)>& edit);
  HostResult SetSize(double xlsx::BookViewData::*size, double xlsx::BookViewData::*other, double otherPoints,
                     double points);
  HostResult SetPosition(double xlsx::BookViewData::*position, double points);

  XlsxBook& book_;
  int32_t viewId_;
  std::optional<std::u16string> caption_;
  bool maximized_ = false;
};

}  // namespace tagwell::xlsx
