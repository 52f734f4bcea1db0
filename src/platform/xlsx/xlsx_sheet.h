// A sheet of the .xlsx workbook model over one sheet slot of the document:
// name, cells, names, tables, views and the comments shown on it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/xlsx/xlsx_comment.h"
#include "platform/xlsx/xlsx_model_common.h"
#include "platform/xlsx/xlsx_document.h"
#include "support/workbook.h"

namespace tagwell::xlsx {
// Implements a Worksheet over one SheetSlot of the book's document, reading cells, rows and views
// through slot_.part and reporting a chart sheet when the slot holds no worksheet. Rows, columns
// and single cells are built on CellRange, spanning the host's full row or column limits. Comments
// live in comments_, apart from the document, until SyncComments copies them back.
class XlsxBook;

class XlsxSheet final : public Worksheet {
 public:
  XlsxSheet(XlsxBook& book, SheetSlot& slot);
  Workbook& Parent() override;
  // A slot whose worksheet flag is unset is reported as a chart sheet.
  int32_t Type() const override { return slot_.worksheet ? host::kWorksheetType : kChartType; }
  std::u16string Name() const override;
  HostResult SetName(std::u16string_view name) override;
  int32_t Index() const override;
  HostResult Activate() override;
  bool Hidden() const override;
  HostResult SetHidden(bool hidden) override;
  std::unique_ptr<Range> Cell(int32_t row, int32_t column) override { return CellRange(row, column, row, column); }
  std::unique_ptr<Range> CellRange(int32_t row1, int32_t column1, int32_t row2, int32_t column2) override;
  std::unique_ptr<Range> Rows(int32_t first, int32_t last) override {
    // Rows(3, 5) is CellRange(3, 1, 5, kMaxColumns), every column of those rows.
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
  int32_t OutlineLevel(int32_t row) const {
    // FindRow gives nullptr for a row with no stored record; such a row counts as outline level 0
    // and, below, as not hidden.
    const auto* r = slot_.part->FindRow(row);
    return r ? r->outlineLevel : 0;
  }
  bool RowHidden(int32_t row) const {
    const auto* r = slot_.part->FindRow(row);
    return r && r->hidden;
  }
  SheetViewData& View(int32_t viewId);
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<XlsxComment>>& Comments() { return comments_; }
  void CommentsChanged();
  // Copies the comments back to the document before a save.
  void SyncComments();

 private:
  // Both are references, so the book and the slot must outlive the sheet.
  XlsxBook& book_;
  SheetSlot& slot_;
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<XlsxComment>> comments_;
  bool commentsChanged_ = false;
};

}  // namespace tagwell::xlsx
