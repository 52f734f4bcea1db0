// The Web Info dialog as a dialog of the office (query, matches, encoding, Get
// album info); or, when a command call brings answers, worked by them.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <cstdint>
#include <optional>

#include "freedb/web_info.h"

namespace tagwell::calc {

// Answers given in advance: the match (0-based) and the encoding entry (0 is Unicode).
struct WebInfoAnswers {
  int32_t match = 0;
  int32_t encoding = 0;
};

class WebInfoWindow final : public WebInfoFrontEnd {
 public:
  explicit WebInfoWindow(css::uno::Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}
  // The answers of the next command call; nothing shows the dialog.
  void SetAnswers(std::optional<WebInfoAnswers> answers) { answers_ = answers; }
  bool Run(WebInfoDialog& dialog) override;
  void Waiting(const WebInfoDialog& dialog, WebInfoRequest request, std::u16string_view address) override;

 private:
  css::uno::Reference<css::uno::XComponentContext> context_;
  std::optional<WebInfoAnswers> answers_;
  // The shown dialog's status label, which Waiting updates before a request blocks.
  class Shown;
  Shown* shown_ = nullptr;
};

}  // namespace tagwell::calc
