// The progress window: three status lines, the elapsed time, a bar, Pause
// (later View Log) and Cancel, in a modeless dialog built from control models;
// button presses are noted by listeners and handed to the progress steps when
// the command next lets input arrive.

#include "calc/progress_window.h"

#include <com/sun/star/awt/XActionListener.hpp>
#include <com/sun/star/awt/XButton.hpp>
#include <com/sun/star/awt/XControl.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/task/XStatusIndicator.hpp>
#include <com/sun/star/task/XStatusIndicatorFactory.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include <string>

#include "calc/dialog_builder.h"
#include "calc/uno_values.h"
#include "support/text.h"

namespace tagwell::calc {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using rtl::OUString;

// Which button was pressed since the command last let input arrive.
enum class Pressed { kNone, kCancel, kPause, kViewLog };

// Records the last button pressed into the window's pressed_ flag. A later press before
// ProcessInput replaces an earlier one.
class ButtonListener final : public cppu::WeakImplHelper1<css::awt::XActionListener> {
 public:
  explicit ButtonListener(Pressed* pressed) : pressed_(pressed) {}
  void SAL_CALL actionPerformed(const css::awt::ActionEvent& event) override {
    // A null pointer means the window has cut this listener off, so a late event writes nothing.
    if (!pressed_) return;
    const OUString command = event.ActionCommand;
    if (command == "Cancel") *pressed_ = Pressed::kCancel;
    else if (command == "Pause") *pressed_ = Pressed::kPause;
    else if (command == "ViewLog") *pressed_ = Pressed::kViewLog;
  }
  // Both disposing and Forget cut the link to the window's flag, which must not be written after
  // the window is closed or destroyed.
  void SAL_CALL disposing(const css::lang::EventObject&) override { pressed_ = nullptr; }
  void Forget() { pressed_ = nullptr; }

 private:
  Pressed* pressed_;
};

// Dialog units (the office's "appfont" units) of the layout.
constexpr sal_Int32 kWidth = 250;
// The bar width is the dialog width less a 7-unit margin on each side. It is also the bar's
// maximum value, so SetBar's value is directly in layout units.
constexpr sal_Int32 kBarWidth = 236;

class ProgressWindow final : public ProgressView {
 public:
  explicit ProgressWindow(Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}
  // Closing in the destructor takes the dialog and the indicator down when the view is destroyed
  // without Close.
  ~ProgressWindow() override { Close(); }

  void Open() override {
    // Any earlier dialog is closed first, so opening twice leaves only the new one.
    Close();
    try {
      Build();
    } catch (const css::uno::Exception&) {
      // Without a window the command still runs; it shows no progress.
      dialog_.clear();
    }
  }
  void Show(std::u16string_view title) override {
    if (!dialog_.is()) return;
    Set(model_, "Title", Any(ToOUString(title)));
    Reference<css::awt::XWindow>(dialog_, UNO_QUERY)->setVisible(true);
    // The indicator runs over the same 0 to kBarWidth range as the bar, so SetBar can pass both
    // the same value.
    if (indicator_.is()) indicator_->start(ToOUString(title), kBarWidth);
  }
  void SetLine(int line, std::u16string_view text) override {
    SetControl("lbl_Text" + std::to_string(line), "Label", Any(ToOUString(text)));
    if (line == 1 && indicator_.is()) indicator_->setText(ToOUString(text));
  }
  void SetElapsed(std::u16string_view text) override {
    SetControl("lbl_ElapsedTime_Value", "Label", Any(ToOUString(text)));
  }
  void SetBar(int32_t width, int32_t fullWidth) override {
    // The width is scaled to the bar in 64-bit arithmetic so the product cannot overflow: width 50
    // of 200 gives 50 × 236 / 200 = 59. A full width of 0 or less gives an empty bar.
    const sal_Int32 value = fullWidth > 0 ? static_cast<sal_Int32>(int64_t{width} * kBarWidth / fullWidth) : 0;
    SetControl("PBar", "ProgressValue", Any(value));
    if (indicator_.is()) indicator_->setValue(value);
  }
  void SetPauseEnabled(bool enabled) override { SetControl("cmd_btn_Pause", "Enabled", Any(enabled)); }
  void OfferViewLog() override {
    // The Pause button is reused: its label changes and its command becomes ViewLog, so the
    // listener then records kViewLog.
    SetControl("cmd_btn_Pause", "Label", Any(OUString("View ~Log")));
    if (Reference<css::awt::XButton> button = Button("cmd_btn_Pause"); button.is()) {
      button->setActionCommand("ViewLog");
    }
  }
  void Redraw() override {}
  void Close() override {
    // The listener is cut off first, so no press arriving while the dialog is taken down reaches
    // pressed_. Exceptions from ending or disposing are swallowed so that Close can run from the
    // destructor. Every member is cleared, so a second Close does nothing.
    if (listener_.is()) listener_->Forget();
    listener_.clear();
    if (indicator_.is()) {
      try {
        indicator_->end();
      } catch (const css::uno::Exception&) {
      }
      indicator_.clear();
    }
    if (dialog_.is()) {
      try {
        dialog_->dispose();
      } catch (const css::uno::Exception&) {
      }
      dialog_.clear();
    }
    model_.clear();
  }
  void ProcessInput() override {
    if (!dialog_.is()) return;
    // Lets queued window events run, which is when the listener records presses. The flag is then
    // taken and reset, so each press reaches the progress steps once.
    ProcessPendingEvents(context_);
    const Pressed pressed = pressed_;
    pressed_ = Pressed::kNone;
    switch (pressed) {
      case Pressed::kCancel: ProgressStep(ProgressCancelPressed); break;
      case Pressed::kPause: ProgressStep(ProgressPausePressed); break;
      case Pressed::kViewLog: ProgressStep(ProgressViewLogPressed); break;
      case Pressed::kNone: break;
    }
  }

 private:
  static void Set(const Reference<css::beans::XPropertySet>& props, const char* name, const Any& value) {
    if (props.is()) props->setPropertyValue(OUString::createFromAscii(name), value);
  }

  void SetControl(const std::string& name, const char* property, const Any& value) {
    try {
      Set(ControlModelOf(dialog_, FromUtf8(name)), property, value);
    } catch (const css::uno::Exception&) {
    }
  }
  Reference<css::awt::XButton> Button(const char* name) const {
    return Reference<css::awt::XButton>(ControlOf(dialog_, FromUtf8(name)), UNO_QUERY);
  }

  void Build() {
    DialogBuilder builder(context_, kWidth, 92, u"");
    builder.Model()->setPropertyValue("Closeable", Any(false));
    const auto Label = [&builder](std::u16string_view name, sal_Int32 x, sal_Int32 y, sal_Int32 width,
                                  const char* text) {
      auto label = builder.Add("FixedText", name, x, y, width, 10);
      if (text) label->setPropertyValue("Label", Any(OUString::createFromAscii(text)));
    };
    Label(u"lbl_Text1", 7, 6, kBarWidth, nullptr);
    Label(u"lbl_Text2", 7, 18, kBarWidth, nullptr);
    Label(u"lbl_Text3", 7, 30, kBarWidth, nullptr);
    Label(u"lbl_ElapsedTime_Text", 7, 44, 60, "Elapsed time:");
    Label(u"lbl_ElapsedTime_Value", 70, 44, 80, "00:00:00");
    auto bar = builder.Add("ProgressBar", u"PBar", 7, 56, kBarWidth, 10);
    bar->setPropertyValue("ProgressValueMin", Any(sal_Int32(0)));
    bar->setPropertyValue("ProgressValueMax", Any(kBarWidth));
    // Cancel ends at 188 + 56 = 244, six units from the right edge, with Pause four units to its
    // left.
    builder.Add("Button", u"cmd_btn_Pause", 128, 72, 56, 14)->setPropertyValue("Label", Any(OUString("~Pause")));
    builder.Add("Button", u"cmd_btn_Cancel", 188, 72, 56, 14)->setPropertyValue("Label", Any(OUString("~Cancel")));
    model_ = builder.Model();
    dialog_ = builder.Create();
    // The listener is given the address of pressed_, which stays valid until Close makes it
    // forget.
    listener_ = new ButtonListener(&pressed_);
    if (Reference<css::awt::XButton> pause = Button("cmd_btn_Pause"); pause.is()) {
      pause->setActionCommand("Pause");
      pause->addActionListener(listener_.get());
    }
    if (Reference<css::awt::XButton> cancel = Button("cmd_btn_Cancel"); cancel.is()) {
      cancel->setActionCommand("Cancel");
      cancel->addActionListener(listener_.get());
    }
    // The frame's status-bar indicator follows the bar.
    Reference<css::task::XStatusIndicatorFactory> indicators(
        css::frame::Desktop::create(context_)->getCurrentFrame(), UNO_QUERY);
    // The indicator is optional: a frame without the factory leaves it empty, and only the dialog
    // then shows progress.
    if (indicators.is()) indicator_ = indicators->createStatusIndicator();
  }

  Reference<css::uno::XComponentContext> context_;
  Reference<css::beans::XPropertySet> model_;
  Reference<css::awt::XControl> dialog_;
  Reference<css::task::XStatusIndicator> indicator_;
  rtl::Reference<ButtonListener> listener_;
  // Written by the listener during ProcessPendingEvents, then read and reset in ProcessInput.
  Pressed pressed_ = Pressed::kNone;
};

}  // namespace

std::unique_ptr<ProgressView> MakeProgressWindow(const Reference<css::uno::XComponentContext>& context) {
  return std::make_unique<ProgressWindow>(context);
}

}  // namespace tagwell::calc
