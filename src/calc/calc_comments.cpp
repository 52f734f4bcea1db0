// Cell comments of a live spreadsheet document: the office's annotations, with
// the size, fill and text fonts of their drawing shape. Sizes are points here
// and 1/100 mm in the office.
#include <com/sun/star/awt/Gradient.hpp>
#include <com/sun/star/awt/GradientStyle.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/sheet/XSheetAnnotation.hpp>
#include <com/sun/star/sheet/XSheetAnnotationAnchor.hpp>
#include <com/sun/star/sheet/XSheetAnnotationShapeSupplier.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/text/XSimpleText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>

#include <cmath>

#include "calc/calc_model.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Points to hundredths of a millimetre: an inch is 2540 of them and 72 points, so one point is
// about 35.28 and 72 points come to exactly 2540.
constexpr double kHundredthMmPerPoint = 2540.0 / 72;

// Takes one-based row and column and asks the office for the zero-based cell, with the column
// first. A cell that gives no annotation anchor throws, and the Guarded or GuardedRead caller
// turns that into a failure or a fallback.
Reference<css::sheet::XSheetAnnotation> AnnotationAt(const CalcSheet& sheet, int32_t row, int32_t column) {
  Reference<css::sheet::XSheetAnnotationAnchor> anchor(sheet.Uno()->getCellByPosition(column - 1, row - 1),
                                                       UNO_QUERY_THROW);
  return anchor->getAnnotation();
}

// The drawing shape that shows the cell's annotation; its size, fill and text are changed through
// this shape.
Reference<css::drawing::XShape> ShapeAt(const CalcSheet& sheet, int32_t row, int32_t column) {
  Reference<css::sheet::XSheetAnnotationShapeSupplier> supplier(AnnotationAt(sheet, row, column), UNO_QUERY_THROW);
  return supplier->getAnnotationShape();
}

// Returns the points last set while the office still keeps the size stored with them. Otherwise it
// converts and rounds to two decimals: 3528 becomes 100.01.
double Points(const std::optional<std::pair<double, int32_t>>& set, int32_t size) {
  if (set && set->second == size) return set->first;
  return std::round(size / kHundredthMmPerPoint * 100) / 100;
}

}  // namespace

bool CalcComment::Exists() const {
  return GuardedRead(false, [&] {
    // Every cell answers with an annotation object; only those the sheet's
    // list holds are comments.
    Reference<css::sheet::XSheetAnnotations> all =
        Reference<css::sheet::XSheetAnnotationsSupplier>(sheet_.Uno(), UNO_QUERY_THROW)->getAnnotations();
    // A linear scan of the sheet's whole annotation list, so the cost grows with the number of
    // comments on the sheet.
    for (int32_t i = 0; i < all->getCount(); ++i) {
      Reference<css::sheet::XSheetAnnotation> annotation(all->getByIndex(i), UNO_QUERY_THROW);
      const css::table::CellAddress at = annotation->getPosition();
      if (at.Row == row_ - 1 && at.Column == column_ - 1) return true;
    }
    return false;
  });
}

// Reads through the annotation's own text; an office error gives an empty string.
std::u16string CalcComment::Text() const {
  return GuardedRead<std::u16string>(u"", [&] {
    Reference<css::text::XSimpleText> text(AnnotationAt(sheet_, row_, column_), UNO_QUERY_THROW);
    return ToU16(text->getString());
  });
}

HostResult CalcComment::SetText(std::u16string_view text) {
  // Checked before any office call, so a text that is too long leaves the comment unchanged.
  if (text.size() > size_t(host::kMaxCellText)) return Fail(u"a comment holds at most 32767 characters");
  return Guarded([&] {
    Reference<css::text::XSimpleText>(AnnotationAt(sheet_, row_, column_), UNO_QUERY_THROW)->setString(ToOUString(text));
    return HostResult::Success();
  });
}

bool CalcComment::Visible() const {
  return GuardedRead(false, [&] { return AnnotationAt(sheet_, row_, column_)->getIsVisible(); });
}

HostResult CalcComment::SetVisible(bool visible) {
  return Guarded([&] {
    AnnotationAt(sheet_, row_, column_)->setIsVisible(visible);
    return HostResult::Success();
  });
}

// Both Width and Height read the office size on each call, so a box resized by other means shows
// its new size, not the stored one.
double CalcComment::Width() const {
  return GuardedRead(0.0, [&] { return Points(width_, ShapeAt(sheet_, row_, column_)->getSize().Width); });
}

double CalcComment::Height() const {
  return GuardedRead(0.0, [&] { return Points(height_, ShapeAt(sheet_, row_, column_)->getSize().Height); });
}

HostResult CalcComment::SetSize(double width, double height) {
  // Written as a negation so that NaN is also refused, as well as zero and negative sizes.
  if (!(width > 0 && height > 0)) return Fail(u"a comment box needs a positive size");
  return Guarded([&] {
    Reference<css::drawing::XShape> shape = ShapeAt(sheet_, row_, column_);
    // Rounded to whole hundredths: 100 points become 3527.78, which is stored as 3528.
    const css::awt::Size size(static_cast<int32_t>(std::lround(width * kHundredthMmPerPoint)),
                              static_cast<int32_t>(std::lround(height * kHundredthMmPerPoint)));
    shape->setSize(size);
    // What the office kept, which reads back as the points given.
    const css::awt::Size kept = shape->getSize();
    // The size the office kept is paired with the points that were asked for, so Width() gives
    // back exactly 100 rather than 100.01.
    width_ = std::pair(width, kept.Width);
    height_ = std::pair(height, kept.Height);
    return HostResult::Success();
  });
}

HostResult CalcComment::SetGradientFill(int32_t style, int32_t variant, int32_t color1, int32_t color2) {
  return Guarded([&] {
    // Swaps the lowest and third bytes of the colour: 0x0000FF becomes 0xFF0000.
    auto office = [](int32_t rgb) { return ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff); };
    css::awt::Gradient gradient;
    gradient.Style = css::awt::GradientStyle_LINEAR;
    // The host's styles: 1 horizontal, 2 vertical, 3 diagonal up, 4 diagonal
    // down, 5 from a corner, 7 from the centre; variants 2 and 4 run the other way.
    switch (style) {
      case 2: gradient.Angle = 900; break;
      case 3: gradient.Angle = 450; break;
      case 4: gradient.Angle = 1350; break;
      case 5: gradient.Style = css::awt::GradientStyle_RECT; break;
      case 7: gradient.Style = css::awt::GradientStyle_RADIAL; break;
      // Style 1 and any unlisted style give a horizontal linear gradient.
      default: gradient.Angle = 0; break;
    }
    // Reversing only swaps the two colours; the style and angle stay the same.
    const bool reversed = variant == 2 || variant == 4;
    gradient.StartColor = office(reversed ? color2 : color1);
    gradient.EndColor = office(reversed ? color1 : color2);
    gradient.StartIntensity = gradient.EndIntensity = 100;
    // Offsets of 50 put the origin of the rectangular and radial styles in the middle of the box.
    gradient.XOffset = gradient.YOffset = 50;
    Reference<css::beans::XPropertySet> shape(ShapeAt(sheet_, row_, column_), UNO_QUERY_THROW);
    shape->setPropertyValue("FillStyle", Any(css::drawing::FillStyle_GRADIENT));
    shape->setPropertyValue("FillGradient", Any(gradient));
    return HostResult::Success();
  });
}

HostResult CalcComment::SetCharactersFont(int32_t start, int32_t length, const HostFont& font) {
  // Start is one-based. A start one past the end is allowed and selects nothing.
  if (start < 1 || length < 0) return Fail(u"the characters lie outside the comment");
  return Guarded([&] {
    Reference<css::text::XSimpleText> text(ShapeAt(sheet_, row_, column_), UNO_QUERY_THROW);
    // The length is measured on the shape's text, the same text the cursor walks.
    const int32_t size = text->getString().getLength();
    if (start - 1 > size) return Fail(u"the characters lie outside the comment");
    Reference<css::text::XTextCursor> cursor = text->createTextCursor();
    cursor->gotoStart(false);
    // goRight takes a 16-bit count, so each step is capped at 32767 characters.
    cursor->goRight(static_cast<int16_t>(std::min(start - 1, 32767)), false);
    // The length is cut to the characters left. For "Hello" with start 2 and length 10, the cursor
    // skips 1 character and selects min(10, 4) = 4, which is "ello".
    cursor->goRight(static_cast<int16_t>(std::min({length, size - (start - 1), 32767})), true);
    sheet_.Book().ApplyFont(Reference<css::beans::XPropertySet>(cursor, UNO_QUERY_THROW), font);
    return HostResult::Success();
  });
}

}  // namespace tagwell::calc
