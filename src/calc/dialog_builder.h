// Dialogs of the office built in code: a dialog model, its control models at
// positions in dialog units, and the dialog control made from them over the
// office's current window.
#pragma once

#include <com/sun/star/awt/XControl.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <string>
#include <string_view>

namespace tagwell::calc {

class DialogBuilder {
 public:
  // A dialog model of the size (in dialog units) and title.
  DialogBuilder(const css::uno::Reference<css::uno::XComponentContext>& context, int32_t width, int32_t height,
                std::u16string_view title);

  // Adds a control model of the kind ("FixedText", "Button", "CheckBox",
  // "Edit", "ListBox", "NumericField", "ProgressBar") named `name`; `step`
  // 0 shows it on every page, another number only on that page.
  css::uno::Reference<css::beans::XPropertySet> Add(const char* kind, std::u16string_view name, int32_t x, int32_t y,
                                                    int32_t width, int32_t height, int32_t step = 0);

  const css::uno::Reference<css::beans::XPropertySet>& Model() const { return model_; }

  // The dialog control, its window made over the office's current window.
  css::uno::Reference<css::awt::XControl> Create();

 private:
  css::uno::Reference<css::uno::XComponentContext> context_;
  css::uno::Reference<css::beans::XPropertySet> model_;
};

// The window of the office's current frame, over which dialogs and message
// boxes are shown; null when there is none.
css::uno::Reference<css::awt::XWindowPeer> CurrentWindowPeer(
    const css::uno::Reference<css::uno::XComponentContext>& context);

// Lets the office handle the input and drawing that wait, so that a dialog
// shown during a long command is drawn and its buttons are pressed.
void ProcessPendingEvents(const css::uno::Reference<css::uno::XComponentContext>& context);

// The control named `name` of a dialog control; null when it has none.
css::uno::Reference<css::awt::XControl> ControlOf(const css::uno::Reference<css::awt::XControl>& dialog,
                                                  std::u16string_view name);
// The model properties of a control of a dialog; null when it has none of that name.
css::uno::Reference<css::beans::XPropertySet> ControlModelOf(const css::uno::Reference<css::awt::XControl>& dialog,
                                                             std::u16string_view name);
// The name of the control an event came from.
std::u16string ControlName(const css::uno::Reference<css::uno::XInterface>& source);

}  // namespace tagwell::calc
