// Building office dialogs from control models: the dialog model and its
// controls, and the dialog control over the current window of the office.

#include "calc/dialog_builder.h"

#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XControlContainer.hpp>
#include <com/sun/star/awt/XControlModel.hpp>
#include <com/sun/star/awt/XToolkitExperimental.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>

#include "calc/uno_values.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using rtl::OUString;

// The model is created through the service manager and queried for XPropertySet; its size and
// title are set at once, before any control is added.
DialogBuilder::DialogBuilder(const Reference<css::uno::XComponentContext>& context, int32_t width, int32_t height,
                             std::u16string_view title)
    : context_(context) {
  model_.set(context_->getServiceManager()->createInstanceWithContext("com.sun.star.awt.UnoControlDialogModel",
                                                                      context_),
             UNO_QUERY);
  model_->setPropertyValue("Width", Any(static_cast<sal_Int32>(width)));
  model_->setPropertyValue("Height", Any(static_cast<sal_Int32>(height)));
  model_->setPropertyValue("Title", Any(ToOUString(title)));
}

Reference<css::beans::XPropertySet> DialogBuilder::Add(const char* kind, std::u16string_view name, int32_t x,
                                                       int32_t y, int32_t width, int32_t height, int32_t step) {
  Reference<css::lang::XMultiServiceFactory> factory(model_, UNO_QUERY);
  // For example, kind "Button" gives "com.sun.star.awt.UnoControlButtonModel".
  const OUString service = "com.sun.star.awt.UnoControl" + OUString::createFromAscii(kind) + "Model";
  // The dialog model acts as the factory, so the control model is made for this dialog.
  Reference<css::beans::XPropertySet> control(factory->createInstance(service), UNO_QUERY);
  control->setPropertyValue("PositionX", Any(static_cast<sal_Int32>(x)));
  control->setPropertyValue("PositionY", Any(static_cast<sal_Int32>(y)));
  control->setPropertyValue("Width", Any(static_cast<sal_Int32>(width)));
  control->setPropertyValue("Height", Any(static_cast<sal_Int32>(height)));
  // Step 0 shows the control on every page; any other value shows it only when the dialog's Step
  // matches.
  control->setPropertyValue("Step", Any(static_cast<sal_Int32>(step)));
  // The name given here is the one ControlOf, ControlModelOf and ControlName later find; under the
  // XNameContainer contract, a name already in use makes insertByName throw.
  Reference<css::container::XNameContainer>(model_, UNO_QUERY)->insertByName(ToOUString(name), Any(control));
  return control;
}

// Each call makes a new dialog control over the same model, so the controls must be added first.
Reference<css::awt::XControl> DialogBuilder::Create() {
  Reference<css::awt::XControl> dialog(
      context_->getServiceManager()->createInstanceWithContext("com.sun.star.awt.UnoControlDialog", context_),
      UNO_QUERY);
  // The model is set before createPeer, so the window is built with the dialog's size, title and
  // controls.
  dialog->setModel(Reference<css::awt::XControlModel>(model_, UNO_QUERY));
  dialog->createPeer(Reference<css::awt::XToolkit>(css::awt::Toolkit::create(context_), UNO_QUERY),
                     CurrentWindowPeer(context_));
  return dialog;
}

Reference<css::awt::XWindowPeer> CurrentWindowPeer(const Reference<css::uno::XComponentContext>& context) {
  Reference<css::frame::XFrame> frame = css::frame::Desktop::create(context)->getCurrentFrame();
  // Null when the desktop has no current frame.
  return Reference<css::awt::XWindowPeer>(frame.is() ? frame->getContainerWindow() : nullptr, UNO_QUERY);
}

void ProcessPendingEvents(const Reference<css::uno::XComponentContext>& context) {
  try {
    Reference<css::awt::XToolkitExperimental> toolkit(css::awt::Toolkit::create(context), UNO_QUERY);
    // Only toolkits that offer XToolkitExperimental can process events here; with any other,
    // nothing happens.
    if (toolkit.is()) toolkit->processEventsToIdle();
  } catch (const css::uno::Exception&) {
    // Nothing is drawn until the command ends; it still runs.
  }
}

Reference<css::awt::XControl> ControlOf(const Reference<css::awt::XControl>& dialog, std::u16string_view name) {
  Reference<css::awt::XControlContainer> controls(dialog, UNO_QUERY);
  // Null when the given control is not a container, as well as when it has no control of that
  // name.
  return controls.is() ? controls->getControl(ToOUString(name)) : nullptr;
}

Reference<css::beans::XPropertySet> ControlModelOf(const Reference<css::awt::XControl>& dialog,
                                                   std::u16string_view name) {
  Reference<css::awt::XControl> control = ControlOf(dialog, name);
  return control.is() ? Reference<css::beans::XPropertySet>(control->getModel(), UNO_QUERY) : nullptr;
}

// Used by event listeners to tell which button or field fired.
std::u16string ControlName(const Reference<css::uno::XInterface>& source) {
  Reference<css::awt::XControl> control(source, UNO_QUERY);
  if (!control.is()) return {};
  Reference<css::beans::XPropertySet> model(control->getModel(), UNO_QUERY);
  OUString name;
  // An empty name results when the source is not a control, has no model, or its model's Name
  // cannot be read as a string.
  if (model.is()) model->getPropertyValue("Name") >>= name;
  return ToU16(name);
}

}  // namespace tagwell::calc
