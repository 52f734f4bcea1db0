// The options dialog in the office: pages switched by buttons along the top
// (the dialog model's steps), one row per control, every user input handed to
// the dialog's own events and the controls refreshed from its state after each.

#include "calc/options_window.h"

#include <com/sun/star/awt/XActionListener.hpp>
#include <com/sun/star/awt/XButton.hpp>
#include <com/sun/star/awt/XCheckBox.hpp>
#include <com/sun/star/awt/XControl.hpp>
#include <com/sun/star/awt/XControlContainer.hpp>
#include <com/sun/star/awt/XDialog.hpp>
#include <com/sun/star/awt/XItemListener.hpp>
#include <com/sun/star/awt/XListBox.hpp>
#include <com/sun/star/awt/XNumericField.hpp>
#include <com/sun/star/awt/XTextComponent.hpp>
#include <com/sun/star/awt/XTextListener.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <cppuhelper/implbase3.hxx>
#include <rtl/ref.hxx>

#include <cmath>

#include "calc/dialog_builder.h"
#include "calc/uno_values.h"
#include "support/text.h"

namespace tagwell::calc {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using rtl::OUString;

// Reads unsigned decimal digits only; no sign, space or other character is accepted. The
// nine-digit cap keeps the largest input, 999999999, within int32_t. '007' gives 7 and '-1' gives
// nothing.
std::optional<int32_t> Number(std::u16string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// One answer "NAME=VALUE" given to the dialog as the user would enter it.
void Apply(OptionsDialog& dialog, std::u16string_view answer) {
  // The name ends at the first '=', so 'Path=a=b' sets the text a=b. An answer without '=', or one
  // naming no control, is ignored.
  const size_t eq = answer.find(u'=');
  if (eq == std::u16string_view::npos) return;
  const std::u16string_view name = answer.substr(0, eq);
  const std::u16string_view value = answer.substr(eq + 1);
  const FormControl* control = dialog.Find(name);
  if (control == nullptr) return;
  switch (control->kind) {
    // Only the exact texts true and 1 check the box. Any other value, TRUE included, clears it.
    case ControlKind::CheckBox: dialog.SetChecked(name, value == u"true" || value == u"1"); break;
    case ControlKind::TextBox: dialog.SetText(name, value); break;
    case ControlKind::SpinButton:
      if (const auto n = Number(value)) dialog.SetSpin(name, *n);
      break;
    case ControlKind::DropDown:
      // The number is a row's code, not its position in the list.
      if (const auto n = Number(value)) dialog.ChooseCode(name, *n);
      break;
    case ControlKind::Pages:
      if (const auto n = Number(value)) dialog.SelectPage(*n);
      break;
    // Labels, frames and buttons take no setting; a press is given through OptionsAnswers::press
    // instead.
    default: break;
  }
}

// The window: built once per showing, it forwards the user's input to the
// dialog and mirrors the dialog's state back into the controls.
class OptionsWindow final
    : public cppu::WeakImplHelper3<css::awt::XActionListener, css::awt::XItemListener, css::awt::XTextListener> {
 public:
  // The dialog is held by plain pointer, valid only during Run. Run clears it afterwards, and
  // every handler checks it before use.
  OptionsWindow(Reference<css::uno::XComponentContext> context, OptionsDialog& dialog)
      : context_(std::move(context)), dialog_(&dialog) {}

  void Run() {
    // Build creates the controls and Refresh fills in their values before execute. Execute blocks
    // until the dialog ends, and events arriving meanwhile run the handlers below.
    Build();
    Refresh();
    Reference<css::awt::XDialog>(control_, UNO_QUERY)->execute();
    dialog_ = nullptr;  // input after the end (none is expected) goes nowhere
    control_->dispose();
  }

  void SAL_CALL actionPerformed(const css::awt::ActionEvent& event) override {
    if (!dialog_) return;
    const std::u16string command = ToU16(event.ActionCommand);
    constexpr std::u16string_view kPage = u"page:";
    // Page buttons carry the command 'page:N' from their names, so 'page:2' selects page 2. Every
    // other button's command is its control name, which is handed to Press.
    if (command.starts_with(kPage)) {
      dialog_->SelectPage(command[kPage.size()] - u'0');
    } else {
      dialog_->Press(command);
    }
    // A press that closes the dialog ends the modal run and skips refreshing controls that are
    // about to go away.
    if (dialog_->Closed()) {
      Reference<css::awt::XDialog>(control_, UNO_QUERY)->endExecute();
      return;
    }
    Refresh();
  }
  void SAL_CALL itemStateChanged(const css::awt::ItemEvent& event) override {
    // refreshing_ drops the item events that Refresh itself causes by setting State or
    // SelectedItems, so the dialog's state is not written back into itself.
    if (!dialog_ || refreshing_) return;
    const std::u16string name = ControlName(event.Source);
    const FormControl* control = dialog_->Find(name);
    if (control == nullptr) return;
    if (control->kind == ControlKind::CheckBox) {
      dialog_->SetChecked(name, Reference<css::awt::XCheckBox>(event.Source, UNO_QUERY)->getState() == 1);
    } else if (control->kind == ControlKind::DropDown) {
      // The list position is turned into that row's code, which relies on Build listing the rows
      // in the same order. A position of -1 or one past the end changes nothing.
      const sal_Int16 row = Reference<css::awt::XListBox>(event.Source, UNO_QUERY)->getSelectedItemPos();
      if (row >= 0 && row < static_cast<sal_Int16>(control->rows.size())) {
        dialog_->ChooseCode(name, control->rows[row].code);
      }
    }
    // Refreshing after each change lets every control show the dialog's state as the change left
    // it.
    Refresh();
  }
  void SAL_CALL textChanged(const css::awt::TextEvent& event) override {
    if (!dialog_ || refreshing_) return;
    const std::u16string name = ControlName(event.Source);
    const FormControl* control = dialog_->Find(name);
    if (control == nullptr) return;
    if (control->kind == ControlKind::TextBox) {
      dialog_->SetText(name, ToU16(Reference<css::awt::XTextComponent>(event.Source, UNO_QUERY)->getText()));
    } else if (control->kind == ControlKind::SpinButton) {
      // The field's double is rounded to the nearest integer, so 2.5 becomes 3 and 2.4 becomes 2.
      const double value = Reference<css::awt::XNumericField>(event.Source, UNO_QUERY)->getValue();
      dialog_->SetSpin(name, static_cast<int32_t>(std::lround(value)));
    }
    Refresh();
  }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  void Build() {
    // Sizes are in dialog units: a 270 by 196 dialog, with 14 units from one control row to the
    // next on a page.
    constexpr sal_Int32 kWidth = 270, kHeight = 196, kRow = 14;
    DialogBuilder builder(context_, kWidth, kHeight, dialog_->Title());
    const auto Add = [&builder](const char* kind, std::u16string_view name, sal_Int32 step, sal_Int32 x,
                                sal_Int32 y, sal_Int32 width, sal_Int32 height) {
      return builder.Add(kind, name, x, y, width, height, step);
    };
    // The page buttons along the top.
    for (int32_t page = 0; page < kOptionsPageCount; ++page) {
      // Page buttons sit on step 0, which the dialog model shows on every step. They are 64 units
      // apart from x = 7: page 0 at 7, page 1 at 71, page 2 at 135.
      auto button = Add("Button", u"page:" + FromUtf8(std::to_string(page)), 0,
                        7 + page * 64, 6, 60, 14);
      button->setPropertyValue("Label", Any(ToOUString(OptionsDialog::PageCaption(page))));
    }
    // Each page has its own y cursor, starting at 28, below the page buttons that end at 6 + 14 =
    // 20. So the third control of a page lands at 28 + 2 × 14 = 56.
    std::vector<sal_Int32> next(kOptionsPageCount, 28);
    // Form buttons are placed leftward from the right edge in list order. From the 263 start, the
    // first lands at 207, the second at 151 and the third at 95, each 52 wide at y = 176.
    sal_Int32 formButtonX = kWidth - 7;
    for (const FormControl& c : dialog_->Controls()) {
      if (c.kind == ControlKind::Pages) continue;
      if (c.page < 0) {
        // OK, Cancel and Help along the bottom, from the right.
        formButtonX -= 56;
        auto button = Add("Button", c.name, 0, formButtonX, kHeight - 20, 52, 14);
        button->setPropertyValue("Label", Any(ToOUString(c.caption)));
        continue;
      }
      // Page n's controls go on step n + 1, matching the Step that Refresh sets from the Pages
      // control's number.
      const sal_Int32 step = c.page + 1;
      sal_Int32& y = next[c.page];
      Reference<css::beans::XPropertySet> m;
      switch (c.kind) {
        case ControlKind::CheckBox:
          m = Add("CheckBox", c.name, step, 7, y, kWidth - 14, 10);
          m->setPropertyValue("Label", Any(ToOUString(c.caption)));
          break;
        case ControlKind::Label:
        case ControlKind::Frame:
          m = Add("FixedText", c.name, step, 7, y, kWidth - 14, 10);
          m->setPropertyValue("Label", Any(ToOUString(c.caption)));
          break;
        case ControlKind::TextBox:
          m = Add("Edit", c.name, step, 7, y, 160, 12);
          // The length is clamped to 32767 so that it fits the sal_Int16 the property takes.
          if (c.maxLength > 0) m->setPropertyValue("MaxTextLen", Any(static_cast<sal_Int16>(std::min(c.maxLength, 32767))));
          if (c.masked) m->setPropertyValue("EchoChar", Any(static_cast<sal_Int16>(u'*')));
          break;
        case ControlKind::DropDown: {
          m = Add("ListBox", c.name, step, 7, y, 200, 12);
          m->setPropertyValue("Dropdown", Any(true));
          // Items follow c.rows in order, so a list position is also an index into c.rows.
          Sequence<OUString> items(static_cast<sal_Int32>(c.rows.size()));
          for (size_t i = 0; i < c.rows.size(); ++i) items[static_cast<sal_Int32>(i)] = ToOUString(c.rows[i].name);
          m->setPropertyValue("StringItemList", Any(items));
          break;
        }
        case ControlKind::SpinButton:
          m = Add("NumericField", c.name, step, 7, y, 40, 12);
          m->setPropertyValue("Spin", Any(true));
          m->setPropertyValue("DecimalAccuracy", Any(sal_Int16(0)));
          m->setPropertyValue("ValueMin", Any(double(c.min)));
          m->setPropertyValue("ValueMax", Any(double(c.max)));
          break;
        case ControlKind::Button:
          m = Add("Button", c.name, step, 7, y, 80, 14);
          m->setPropertyValue("Label", Any(ToOUString(c.caption)));
          break;
        case ControlKind::Pages: break;
      }
      if (m.is() && !c.tip.empty()) m->setPropertyValue("HelpText", Any(ToOUString(c.tip)));
      y += kRow;
    }

    // The model is kept to switch pages through its Step property. The control is what runs
    // modally and holds the child controls.
    model_ = builder.Model();
    control_ = builder.Create();
    Reference<css::awt::XControlContainer> controls(control_, UNO_QUERY);
    const Sequence<Reference<css::awt::XControl>> all = controls->getControls();
    for (const Reference<css::awt::XControl>& each : all) {
      const std::u16string name = ControlName(each);
      // Each button's action command is set to its control name, which is what actionPerformed
      // receives. Spin-button fields are handled in textChanged, so they are reached through the
      // text-listener registration below.
      if (Reference<css::awt::XButton> button(each, UNO_QUERY); button.is()) {
        button->setActionCommand(ToOUString(name));
        button->addActionListener(this);
      }
      if (Reference<css::awt::XCheckBox> box(each, UNO_QUERY); box.is()) box->addItemListener(this);
      if (Reference<css::awt::XListBox> list(each, UNO_QUERY); list.is()) list->addItemListener(this);
      if (Reference<css::awt::XTextComponent> text(each, UNO_QUERY); text.is()) text->addTextListener(this);
    }
  }

  // The controls as the dialog's state has them: values, enabled state, captions, page.
  void Refresh() {
    // This stays set for the whole pass, so listener calls caused by these property writes return
    // at once.
    refreshing_ = true;
    for (const FormControl& c : dialog_->Controls()) {
      if (c.kind == ControlKind::Pages) {
        // The Pages control's number is the current page, shown as step number + 1.
        model_->setPropertyValue("Step", Any(static_cast<sal_Int32>(c.number + 1)));
        continue;
      }
      Reference<css::awt::XControl> control = ControlOf(control_, c.name);
      if (!control.is()) continue;
      Reference<css::beans::XPropertySet> m(control->getModel(), UNO_QUERY);
      m->setPropertyValue("Enabled", Any(c.enabled));
      switch (c.kind) {
        case ControlKind::CheckBox: m->setPropertyValue("State", Any(static_cast<sal_Int16>(c.checked ? 1 : 0))); break;
        case ControlKind::Label:
        case ControlKind::Frame:
        case ControlKind::Button: m->setPropertyValue("Label", Any(ToOUString(c.caption))); break;
        case ControlKind::TextBox:
          // The text is written only when it differs from what the field already shows.
          if (ToU16(Reference<css::awt::XTextComponent>(control, UNO_QUERY)->getText()) != c.text) {
            m->setPropertyValue("Text", Any(ToOUString(c.text)));
          }
          break;
        case ControlKind::DropDown: {
          // c.number is the selected row position here; a negative number clears the selection
          // with an empty sequence.
          Sequence<sal_Int16> selected(c.number >= 0 ? 1 : 0);
          if (c.number >= 0) selected[0] = static_cast<sal_Int16>(c.number);
          m->setPropertyValue("SelectedItems", Any(selected));
          break;
        }
        case ControlKind::SpinButton: m->setPropertyValue("Value", Any(double(c.number))); break;
        case ControlKind::Pages: break;
      }
    }
    refreshing_ = false;
  }

  Reference<css::uno::XComponentContext> context_;
  OptionsDialog* dialog_;
  Reference<css::beans::XPropertySet> model_;
  Reference<css::awt::XControl> control_;
  bool refreshing_ = false;
};

}  // namespace

void OptionsWindowUser::Work(OptionsDialog& dialog) {
  if (answers_) {
    // The answers are moved out so that they serve one call only. The next Work shows the window
    // unless SetAnswers is called again.
    const std::unique_ptr<OptionsAnswers> answers = std::move(answers_);
    // Settings are applied in their given order, each as a user would enter it. The press comes
    // last, so it sees every setting.
    for (const std::u16string& setting : answers->settings) Apply(dialog, setting);
    if (!answers->press.empty()) dialog.Press(answers->press);
    return;
  }
  try {
    rtl::Reference<OptionsWindow> window = new OptionsWindow(context_, dialog);
    // The rtl::Reference keeps the window alive while it is registered as a listener on its own
    // controls.
    window->Run();
  } catch (const css::uno::Exception&) {
    // A dialog that cannot be shown is closed like the close box: nothing changes.
  }
}

}  // namespace tagwell::calc
