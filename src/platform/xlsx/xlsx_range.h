// A range of the .xlsx workbook model: one or more cell areas of a sheet, with
// their values, formulas, formats, outline and comments.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/xlsx/xlsx_model_common.h"
#include "support/workbook.h"

namespace tagwell::xlsx {
class XlsxSheet;

// Ranges are value objects over a sheet: each operation that returns a range builds a new one with
// a new area list. The first area defines Row, Column, RowCount and ColumnCount, and the first
// cell defines the single-cell getters.
class XlsxRange final : public Range {
 public:
  // The area list must not be empty, because the accessors read areas_.front() without checking.
  XlsxRange(XlsxSheet& sheet, std::vector<CellArea> areas) : sheet_(&sheet), areas_(std::move(areas)) {}
  Worksheet& Sheet() const override;
  int32_t Row() const override { return areas_.front().firstRow; }
  int32_t Column() const override { return areas_.front().firstColumn; }
  int32_t RowCount() const override { return areas_.front().lastRow - areas_.front().firstRow + 1; }
  int32_t ColumnCount() const override { return areas_.front().lastColumn - areas_.front().firstColumn + 1; }
  // The cell counts of all areas are summed, so cells shared by overlapping areas are counted once
  // per area.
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

  // This exposes the area list to XlsxSheet::AddTable, which needs it to check overlaps.
  const std::vector<CellArea>& Areas() const { return areas_; }
  // Code such as AddTable compares this pointer to tell whether a range lies on a given sheet.
  XlsxSheet* SheetImpl() const { return sheet_; }

 private:
  HostValue Read(bool asValue2) const;
  HostResult Write(const HostValue& value, bool asValue2);
  // Gives every cell of the range (whole rows and columns: their own format
  // and the cells they hold) the xf that `derive` makes from its current one.
  HostResult Restyle(const std::function<uint32_t(uint32_t)>& derive);
  uint32_t FirstStyle() const;

  // A raw pointer to the sheet; the range does not own it. Intersect and Union compare these
  // pointers for sheet identity.
  XlsxSheet* sheet_;
  // Areas are stored as given, and their order is kept. Union can make them overlap.
  std::vector<CellArea> areas_;
};

}  // namespace tagwell::xlsx
