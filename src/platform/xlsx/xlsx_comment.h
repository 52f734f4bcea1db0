// A cell comment of the .xlsx workbook model: its text, visibility, size and
// formatting, kept in the sheet's comment list until a save writes them back.
#pragma once

#include <string>
#include <string_view>

#include "platform/xlsx/comments_part.h"
#include "support/workbook.h"

namespace tagwell::xlsx {
class XlsxSheet;

class XlsxComment final : public Comment {
 public:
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
  const xlsx::CommentData& Data() const { return data_; }

 private:
  HostResult Changed();
  XlsxSheet& sheet_;
  xlsx::CommentData data_;
};

}  // namespace tagwell::xlsx
