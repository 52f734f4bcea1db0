// Cell comments of the .xlsx workbook model: every change marks the sheet's
// comments for writing back at the next save.
#include "platform/xlsx/xlsx_comment.h"

#include "platform/xlsx/xlsx_model_common.h"
#include "platform/xlsx/xlsx_sheet.h"

namespace tagwell::xlsx {

// Each setter ends here after a successful change. The sheet flags its comments, so the next save
// copies every live comment back into the document and rewrites the comments part.
HostResult XlsxComment::Changed() {
  sheet_.CommentsChanged();
  return {};
}
HostResult XlsxComment::SetText(std::u16string_view text) {
  if (text.size() > static_cast<size_t>(host::kMaxCellText)) return Fail(u"comment text is too long");
  data_.SetText(text);
  return Changed();
}
HostResult XlsxComment::SetVisible(bool visible) {
  data_.visible = visible;
  return Changed();
}
HostResult XlsxComment::SetSize(double width, double height) {
  // The test is a negated conjunction, so a NaN width or height fails too. Both values must lie
  // strictly between 0 and 10000.
  if (!(width > 0 && height > 0 && width < 10000 && height < 10000)) return Fail(u"comment box size out of range");
  data_.width = width;
  data_.height = height;
  return Changed();
}
HostResult XlsxComment::SetGradientFill(int32_t style, int32_t variant, int32_t color1, int32_t color2) {
  data_.gradient = xlsx::CommentGradient{style, variant, color1, color2};
  return Changed();
}
HostResult XlsxComment::SetCharactersFont(int32_t start, int32_t length, const HostFont& font) {
  // Positions are 1-based. Only the lower bounds are checked here; nothing here compares the range
  // with the length of the text.
  if (start < 1 || length < 0) return Fail(u"character range out of the text");
  data_.ApplyFont(start, length, font);
  return Changed();
}

}  // namespace tagwell::xlsx
