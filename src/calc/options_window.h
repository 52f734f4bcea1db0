// The options dialog as a modal dialog of the office, built from the dialog's
// own control list; or, when a command call brings answers, worked by them.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/options_dialog.h"

namespace tagwell::calc {

// Answers given in advance: "NAME=VALUE" settings (a check box takes
// true/false, a drop-down list the code of a row, a spin button or the pages a
// number, a text box its text) and the button pressed at the end.
struct OptionsAnswers {
  std::vector<std::u16string> settings;
  std::u16string press;
};

class OptionsWindowUser final : public OptionsDialogUser {
 public:
  explicit OptionsWindowUser(css::uno::Reference<css::uno::XComponentContext> context)
      : context_(std::move(context)) {}
  // The answers of the next command call; nothing shows the dialog.
  void SetAnswers(std::unique_ptr<OptionsAnswers> answers) { answers_ = std::move(answers); }
  void Work(OptionsDialog& dialog) override;

 private:
  css::uno::Reference<css::uno::XComponentContext> context_;
  std::unique_ptr<OptionsAnswers> answers_;
};

}  // namespace tagwell::calc
