// The look and outline of ranges on a live spreadsheet document: number
// formats, column widths, wrapping, fonts, fill colours (through the
// workbook's palette), borders, alignment and row groups.
#include <com/sun/star/sheet/XSheetOutline.hpp>
#include <com/sun/star/table/BorderLine2.hpp>
#include <com/sun/star/table/BorderLineStyle.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/TableOrientation.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>

#include <algorithm>
#include <cmath>

#include "calc/calc_model.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// A character of the standard font is taken as 7 pixels at 96 pixels an inch,
// with 5 pixels of margin, as the host measures column widths.
constexpr double kHundredthMmPerPixel = 2540.0 / 96;
// Converts 1/100 mm to pixels, then to characters, rounded to two decimals; e.g. 2249 → 85.0 px →
// (85 - 5) / 7 = 11.43.
double CharactersFromWidth(int32_t width) {
  if (width <= 0) return 0;
  return std::round((width / kHundredthMmPerPixel - 5) / 7 * 100) / 100;
}
// Inverse of CharactersFromWidth; e.g. 8.43 characters → 64.01 px → 1694, which reads back as
// 8.43.
int32_t WidthFromCharacters(double characters) {
  return characters <= 0 ? 0 : static_cast<int32_t>(std::lround((characters * 7 + 5) * kHundredthMmPerPixel));
}

const char* BorderProperty(int32_t side) {
  switch (side) {
    case host::kBorderLeft: return "LeftBorder";
    case host::kBorderTop: return "TopBorder";
    case host::kBorderRight: return "RightBorder";
    case host::kBorderBottom: return "BottomBorder";
    // An unknown side gives nullptr, which every caller turns into a failure or nullopt.
    default: return nullptr;
  }
}

// The host's left and centred alignments (right and general are in host::).
constexpr int32_t kAlignLeft = -4131;
constexpr int32_t kAlignCenter = -4108;

// Line widths (1/100 mm) of the host's hairline and thin weights.
int16_t WidthOfWeight(int32_t weight) { return weight == host::kBorderWeightHairline ? 2 : 26; }

// Swaps the lowest and third bytes between the host's and the office's colour layouts; e.g.
// 0x0000FF becomes 0xFF0000.
int32_t OfficeColor(int32_t rgb) { return ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff); }
int32_t HostColor(int32_t color) {
  // The casts keep only the office colour's three low bytes, passed highest first.
  return RgbColor(static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color));
}

}  // namespace

std::vector<Reference<css::beans::XPropertySet>> CalcRange::AreaProperties() const {
  std::vector<Reference<css::beans::XPropertySet>> all;
  for (const CellArea& a : areas_) {
    Reference<css::table::XCellRange> cells = sheet_->Cells(a);
    // Areas lying wholly outside the office's sheet are skipped.
    if (cells.is()) all.emplace_back(cells, UNO_QUERY_THROW);
  }
  return all;
}

Reference<css::beans::XPropertySet> CalcRange::FirstCellProperties() const {
  // Property reads of a range look only at the cell at Row() and Column().
  return Reference<css::beans::XPropertySet>(sheet_->Uno()->getCellByPosition(Column() - 1, Row() - 1), UNO_QUERY_THROW);
}

HostResult CalcRange::SetOnEveryArea(const char* property, const Any& value) {
  return Guarded([&] {
    // Sets each area as a whole in one call; if one area throws, the areas after it are not set.
    for (const auto& cells : AreaProperties()) cells->setPropertyValue(OUString::createFromAscii(property), value);
    return HostResult::Success();
  });
}

std::u16string CalcRange::NumberFormat() const {
  return GuardedRead<std::u16string>(u"General", [&] {
    // Only the first cell's format is reported; failures read as "General".
    return sheet_->Book().FormatCode(FirstCellProperties()->getPropertyValue("NumberFormat").get<int32_t>());
  });
}

HostResult CalcRange::SetNumberFormat(std::u16string_view format) {
  const std::optional<int32_t> key = sheet_->Book().FormatKey(format);
  // A format the office rejects fails before any cell is changed.
  if (!key) return Fail(u"the office does not take the number format " + std::u16string(format));
  return SetOnEveryArea("NumberFormat", Any(*key));
}

double CalcRange::ColumnWidth() const {
  return GuardedRead(0.0, [&] {
    Reference<css::table::XColumnRowRange> cells(sheet_->Cells({Row(), Column(), Row(), Column()}), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> column(cells->getColumns()->getByIndex(0), UNO_QUERY_THROW);
    // A hidden column reads as width 0, matching how SetColumnWidth(0) hides it.
    if (!column->getPropertyValue("IsVisible").get<bool>()) return 0.0;
    return CharactersFromWidth(column->getPropertyValue("Width").get<int32_t>());
  });
}

HostResult CalcRange::SetColumnWidth(double width) {
  // Written as a negation so that NaN is rejected too.
  if (!(width >= 0 && width <= 255)) return Fail(u"column width must be 0 to 255");
  return Guarded([&] {
    for (const CellArea& a : areas_) {
      Reference<css::table::XColumnRowRange> cells(sheet_->Cells(a), UNO_QUERY_THROW);
      Reference<css::beans::XPropertySet> columns(cells->getColumns(), UNO_QUERY_THROW);
      // Width 0 hides the columns instead of setting a zero width; any other width shows them
      // again.
      if (width == 0) {
        columns->setPropertyValue("IsVisible", Any(false));
      } else {
        columns->setPropertyValue("IsVisible", Any(true));
        columns->setPropertyValue("Width", Any(WidthFromCharacters(width)));
      }
    }
    return HostResult::Success();
  });
}

bool CalcRange::WrapText() const {
  return GuardedRead(false, [&] { return FirstCellProperties()->getPropertyValue("IsTextWrapped").get<bool>(); });
}

HostResult CalcRange::SetWrapText(bool wrap) { return SetOnEveryArea("IsTextWrapped", Any(wrap)); }

HostFont CalcRange::Font() const {
  return GuardedRead<HostFont>(sheet_->Book().NormalStyleFont(), [&] { return sheet_->Book().ReadFont(FirstCellProperties()); });
}

HostResult CalcRange::SetFont(const HostFont& font) {
  // The negated test rejects NaN sizes as well; only fields that are set are checked.
  if (font.size && !(*font.size > 0 && *font.size <= 409)) return Fail(u"font size must be 1 to 409");
  if (font.colorIndex && *font.colorIndex != host::kColorIndexAutomatic && (*font.colorIndex < 1 || *font.colorIndex > 56)) {
    return Fail(u"colour index must be 1 to 56");
  }
  return Guarded([&] {
    for (const auto& cells : AreaProperties()) sheet_->Book().ApplyFont(cells, font);
    return HostResult::Success();
  });
}

int32_t CalcRange::InteriorColorIndex() const {
  return GuardedRead(host::kNone, [&] {
    Reference<css::beans::XPropertySet> cell = FirstCellProperties();
    const int32_t color = cell->getPropertyValue("CellBackColor").get<int32_t>();
    // A negative colour or a transparent background reads as no colour.
    if (color < 0 || cell->getPropertyValue("IsCellBackgroundTransparent").get<bool>()) return host::kNone;
    return sheet_->Book().PaletteIndexOf(HostColor(color));
  });
}

HostResult CalcRange::SetInteriorColorIndex(int32_t colorIndex) {
  // Indexes 1–56 select Colors()[index - 1]; kNone only turns on transparency and leaves the
  // stored colour as it was.
  if (colorIndex != host::kNone && (colorIndex < 1 || colorIndex > 56)) return Fail(u"colour index must be 1 to 56");
  if (colorIndex == host::kNone) return SetOnEveryArea("IsCellBackgroundTransparent", Any(true));
  const int32_t rgb = sheet_->Book().Colors()[static_cast<size_t>(colorIndex - 1)];
  return SetOnEveryArea("CellBackColor", Any(OfficeColor(rgb)));
}

std::optional<int32_t> CalcRange::BorderLineStyle(int32_t side) const {
  const char* property = BorderProperty(side);
  // Every cell is read one by one, so ranges over 65536 cells give nullopt.
  if (property == nullptr || Count() > 1 << 16) return std::nullopt;
  try {
    std::optional<int32_t> style;
    for (const CellArea& a : areas_) {
      for (int32_t r = a.firstRow; r <= a.lastRow; ++r) {
        for (int32_t c = a.firstColumn; c <= a.lastColumn; ++c) {
          Reference<css::beans::XPropertySet> cell(sheet_->Uno()->getCellByPosition(c - 1, r - 1), UNO_QUERY_THROW);
          css::table::BorderLine2 line;
          cell->getPropertyValue(OUString::createFromAscii(property)) >>= line;
          // Any line with a width counts as continuous whatever its office style; a mixture of
          // drawn and undrawn cells gives nullopt.
          const bool drawn = line.LineWidth > 0 || line.OuterLineWidth > 0;
          const int32_t s = drawn ? host::kLineStyleContinuous : host::kNone;
          if (style && *style != s) return std::nullopt;
          style = s;
        }
      }
    }
    return style;
  } catch (const css::uno::Exception&) {
    return std::nullopt;
  }
}

HostResult CalcRange::SetBorderLineStyle(int32_t side, int32_t lineStyle) {
  const char* property = BorderProperty(side);
  if (property == nullptr) return Fail(u"unknown border side");
  css::table::BorderLine2 line;
  // kNone keeps the default BorderLine2 with zero widths, removing the line; any other style
  // becomes a thin solid line.
  if (lineStyle != host::kNone) {
    line.LineStyle = css::table::BorderLineStyle::SOLID;
    line.LineWidth = WidthOfWeight(host::kBorderWeightThin);
  }
  return SetOnEveryArea(property, Any(line));
}

HostResult CalcRange::SetBorderWeight(int32_t side, int32_t weight) {
  const char* property = BorderProperty(side);
  if (property == nullptr) return Fail(u"unknown border side");
  css::table::BorderLine2 line;
  line.LineStyle = css::table::BorderLineStyle::SOLID;
  line.LineWidth = WidthOfWeight(weight);
  return SetOnEveryArea(property, Any(line));
}

HostResult CalcRange::SetAllBordersWeight(int32_t weight) {
  for (int32_t side : {host::kBorderLeft, host::kBorderTop, host::kBorderRight, host::kBorderBottom}) {
    // Stops at the first failing side; sides already set stay set.
    if (HostResult result = SetBorderWeight(side, weight); !result.ok()) return result;
  }
  return HostResult::Success();
}

int32_t CalcRange::HorizontalAlignment() const {
  return GuardedRead(host::kAlignGeneral, [&] {
    css::table::CellHoriJustify justify = css::table::CellHoriJustify_STANDARD;
    FirstCellProperties()->getPropertyValue("HoriJustify") >>= justify;
    switch (justify) {
      case css::table::CellHoriJustify_LEFT: return kAlignLeft;
      case css::table::CellHoriJustify_RIGHT: return host::kAlignRight;
      case css::table::CellHoriJustify_CENTER: return kAlignCenter;
      // Every other justification, including block and repeat, reads as general.
      default: return host::kAlignGeneral;
    }
  });
}

HostResult CalcRange::SetHorizontalAlignment(int32_t alignment) {
  // Any alignment not handled below sets STANDARD, the office's general alignment.
  css::table::CellHoriJustify justify = css::table::CellHoriJustify_STANDARD;
  if (alignment == host::kAlignRight) {
    justify = css::table::CellHoriJustify_RIGHT;
  } else if (alignment == kAlignLeft) {
    justify = css::table::CellHoriJustify_LEFT;
  } else if (alignment == kAlignCenter) {
    justify = css::table::CellHoriJustify_CENTER;
  }
  return SetOnEveryArea("HoriJustify", Any(justify));
}

HostResult CalcRange::Group() {
  return Guarded([&] {
    Reference<css::sheet::XSheetOutline> outline(sheet_->Uno(), UNO_QUERY_THROW);
    for (const CellArea& a : areas_) {
      const int16_t index = sheet_->OfficeIndex();
      // Only rows are grouped; column 1 merely fills the address, whatever columns the area spans.
      outline->group(ToAddress(index, {a.firstRow, 1, a.lastRow, 1}), css::table::TableOrientation_ROWS);
      // Recorded only after the office call succeeded, and as expanded, so SetShowDetail and
      // CellsShownOrFolded can find it later.
      sheet_->Groups().push_back({a.firstRow, a.lastRow, false});
    }
    return HostResult::Success();
  });
}

HostResult CalcRange::SetShowDetail(bool show) {
  // The group above the summary row: of the groups made here that end right
  // above it, the innermost (the one starting lowest).
  const int32_t summary = Row();
  RowGroup* group = nullptr;
  for (RowGroup& g : sheet_->Groups()) {
    // Of several matches the one starting lowest wins; e.g. groups 2–9 and 5–9 with summary row 10
    // select 5–9.
    if (g.last == summary - 1 && (group == nullptr || g.first > group->first)) group = &g;
  }
  if (group == nullptr) return Fail(u"the row is not the summary row of a group");
  return Guarded([&] {
    Reference<css::sheet::XSheetOutline> outline(sheet_->Uno(), UNO_QUERY_THROW);
    const css::table::CellRangeAddress rows = ToAddress(sheet_->OfficeIndex(), {group->first, 1, group->last, 1});
    if (show) {
      outline->showDetail(rows);
    } else {
      outline->hideDetail(rows);
    }
    // The flag changes only after the office call succeeded, keeping it in step with the outline.
    group->collapsed = !show;
    return HostResult::Success();
  });
}

}  // namespace tagwell::calc
