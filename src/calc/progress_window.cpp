// The progress window: three status lines, the elapsed time, a bar, Pause
// (later View Log) and Cancel, in a modeless dialog built from control models;
// button presses are noted by listeners and handed to the progress steps when
// the command next lets input arrive.

#include "calc/progress_window.h"

#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XActionListener.hpp>
#include <com/sun/star/awt/XButton.hpp>
#include <com/sun/star/awt/XControl.hpp>
#include <com/sun/star/awt/XControlContainer.hpp>
#include <com/sun/star/awt/XControlModel.hpp>
#include <com/sun/star/awt/XToolkitExperimental.hpp>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/task/XStatusIndicator.hpp>
#include <com/sun/star/task/XStatusIndicatorFactory.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include <string>

#include "calc/uno_values.h"

namespace tagwell::calc {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using rtl::OUString;

// Which button was pressed since the command last let input arrive.
enum class Pressed { kNone, kCancel, kPause, kViewLog };

class ButtonListener final : public cppu::WeakImplHelper1<css::awt::XActionListener> {
 public:
  explicit ButtonListener(Pressed* pressed) : pressed_(pressed) {}
  void SAL_CALL actionPerformed(const css::awt::ActionEvent& event) override {
    if (!pressed_) return;
    const OUString command = event.ActionCommand;
    if (command == "Cancel") *pressed_ = Pressed::kCancel;
    else if (command == "Pause") *pressed_ = Pressed::kPause;
    else if (command == "ViewLog") *pressed_ = Pressed::kViewLog;
  }
  void SAL_CALL disposing(const css::lang::EventObject&) override { pressed_ = nullptr; }
  void Forget() { pressed_ = nullptr; }

 private:
  Pressed* pressed_;
};

// Dialog units (the office's "appfont" units) of the layout.
constexpr sal_Int32 kWidth = 250;
constexpr sal_Int32 kBarWidth = 236;

class ProgressWindow final : public ProgressView {
 public:
  explicit ProgressWindow(Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}
  ~ProgressWindow() override { Close(); }

  void Open() override {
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
    const sal_Int32 value = fullWidth > 0 ? static_cast<sal_Int32>(int64_t{width} * kBarWidth / fullWidth) : 0;
    SetControl("PBar", "ProgressValue", Any(value));
    if (indicator_.is()) indicator_->setValue(value);
  }
  void SetPauseEnabled(bool enabled) override { SetControl("cmd_btn_Pause", "Enabled", Any(enabled)); }
  void OfferViewLog() override {
    SetControl("cmd_btn_Pause", "Label", Any(OUString("View ~Log")));
    if (Reference<css::awt::XButton> button = Button("cmd_btn_Pause"); button.is()) {
      button->setActionCommand("ViewLog");
    }
  }
  void Redraw() override {}
  void Close() override {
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
    try {
      Reference<css::awt::XToolkitExperimental> toolkit(css::awt::Toolkit::create(context_), UNO_QUERY);
      if (toolkit.is()) toolkit->processEventsToIdle();
    } catch (const css::uno::Exception&) {
    }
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

  Reference<css::beans::XPropertySet> ControlModel(const std::string& name) const {
    if (!model_.is()) return nullptr;
    Reference<css::container::XNameContainer> controls(model_, UNO_QUERY);
    const OUString key = OUString::createFromAscii(name.c_str());
    if (!controls.is() || !controls->hasByName(key)) return nullptr;
    return Reference<css::beans::XPropertySet>(controls->getByName(key), UNO_QUERY);
  }
  void SetControl(const std::string& name, const char* property, const Any& value) {
    try {
      Set(ControlModel(name), property, value);
    } catch (const css::uno::Exception&) {
    }
  }
  Reference<css::awt::XButton> Button(const char* name) const {
    Reference<css::awt::XControlContainer> controls(dialog_, UNO_QUERY);
    if (!controls.is()) return nullptr;
    return Reference<css::awt::XButton>(controls->getControl(OUString::createFromAscii(name)), UNO_QUERY);
  }

  void Add(const char* kind, const char* name, sal_Int32 x, sal_Int32 y, sal_Int32 width, sal_Int32 height,
           const char* label) {
    Reference<css::lang::XMultiServiceFactory> factory(model_, UNO_QUERY);
    Reference<css::beans::XPropertySet> control(factory->createInstance(OUString::createFromAscii(kind)), UNO_QUERY);
    Set(control, "PositionX", Any(x));
    Set(control, "PositionY", Any(y));
    Set(control, "Width", Any(width));
    Set(control, "Height", Any(height));
    if (label) Set(control, "Label", Any(OUString::createFromAscii(label)));
    Reference<css::container::XNameContainer>(model_, UNO_QUERY)
        ->insertByName(OUString::createFromAscii(name), Any(control));
  }

  void Build() {
    Reference<css::lang::XMultiComponentFactory> manager = context_->getServiceManager();
    model_.set(manager->createInstanceWithContext("com.sun.star.awt.UnoControlDialogModel", context_), UNO_QUERY);
    Set(model_, "Width", Any(kWidth));
    Set(model_, "Height", Any(sal_Int32(92)));
    Set(model_, "Closeable", Any(false));
    constexpr char kLabel[] = "com.sun.star.awt.UnoControlFixedTextModel";
    Add(kLabel, "lbl_Text1", 7, 6, kBarWidth, 10, nullptr);
    Add(kLabel, "lbl_Text2", 7, 18, kBarWidth, 10, nullptr);
    Add(kLabel, "lbl_Text3", 7, 30, kBarWidth, 10, nullptr);
    Add(kLabel, "lbl_ElapsedTime_Text", 7, 44, 60, 10, "Elapsed time:");
    Add(kLabel, "lbl_ElapsedTime_Value", 70, 44, 80, 10, "00:00:00");
    Add("com.sun.star.awt.UnoControlProgressBarModel", "PBar", 7, 56, kBarWidth, 10, nullptr);
    Set(ControlModel("PBar"), "ProgressValueMin", Any(sal_Int32(0)));
    Set(ControlModel("PBar"), "ProgressValueMax", Any(kBarWidth));
    constexpr char kButton[] = "com.sun.star.awt.UnoControlButtonModel";
    Add(kButton, "cmd_btn_Pause", 128, 72, 56, 14, "~Pause");
    Add(kButton, "cmd_btn_Cancel", 188, 72, 56, 14, "~Cancel");

    dialog_.set(manager->createInstanceWithContext("com.sun.star.awt.UnoControlDialog", context_), UNO_QUERY);
    dialog_->setModel(Reference<css::awt::XControlModel>(model_, UNO_QUERY));
    listener_ = new ButtonListener(&pressed_);
    if (Reference<css::awt::XButton> pause = Button("cmd_btn_Pause"); pause.is()) {
      pause->setActionCommand("Pause");
      pause->addActionListener(listener_.get());
    }
    if (Reference<css::awt::XButton> cancel = Button("cmd_btn_Cancel"); cancel.is()) {
      cancel->setActionCommand("Cancel");
      cancel->addActionListener(listener_.get());
    }
    // Over the document's window, with the frame's status-bar indicator.
    Reference<css::frame::XFrame> frame = css::frame::Desktop::create(context_)->getCurrentFrame();
    Reference<css::awt::XWindowPeer> parent(frame.is() ? frame->getContainerWindow() : nullptr, UNO_QUERY);
    dialog_->createPeer(Reference<css::awt::XToolkit>(css::awt::Toolkit::create(context_), UNO_QUERY), parent);
    Reference<css::task::XStatusIndicatorFactory> indicators(frame, UNO_QUERY);
    if (indicators.is()) indicator_ = indicators->createStatusIndicator();
  }

  Reference<css::uno::XComponentContext> context_;
  Reference<css::beans::XPropertySet> model_;
  Reference<css::awt::XControl> dialog_;
  Reference<css::task::XStatusIndicator> indicator_;
  rtl::Reference<ButtonListener> listener_;
  Pressed pressed_ = Pressed::kNone;
};

}  // namespace

std::unique_ptr<ProgressView> MakeProgressWindow(const Reference<css::uno::XComponentContext>& context) {
  return std::make_unique<ProgressWindow>(context);
}

}  // namespace tagwell::calc
