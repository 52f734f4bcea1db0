// The protocol handler of the extension's menu and toolbar: a URL
// "org.tagwell.calc:kzrTAG<CommandId>" (with "?shift" for the menu's SHIFT
// entries) runs that command through the add-in; the office's termination
// disconnects the add-in.

#include "calc/command_dispatcher.h"

#include <com/sun/star/awt/KeyModifier.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XTerminateListener.hpp>
#include <com/sun/star/lang/XInitialization.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase4.hxx>
#include <cppuhelper/supportsservice.hxx>

#include <optional>

#include "calc/calc_addin.h"
#include "calc/uno_values.h"
#include "support/text.h"

namespace tagwell::calc {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using rtl::OUString;

// Returned by getImplementationName and DispatcherImplementationName, so the office and the
// component registry see the same name.
constexpr char kImplementationName[] = "org.tagwell.calc.CommandDispatcherImpl";
constexpr char kProtocolHandlerService[] = "com.sun.star.frame.ProtocolHandler";
// Every URL this handler accepts must start with this prefix; CommandOf rejects any other.
constexpr std::u16string_view kProtocol = u"org.tagwell.calc:";

// The command of a URL of ours, and whether it is a SHIFT entry; nothing for
// any other URL.
struct UrlCommand {
  // The command number, from 0 to 11, passed on to RunCalcCommand.
  int32_t id = 0;
  // Set by a "?shift" suffix; dispatch can also set it from the SHIFT key modifier.
  bool shift = false;
};
// Accepts only the prefix, "kzrTAG", one or two decimal digits and at most an exact "?shift"
// suffix. For example, "org.tagwell.calc:kzrTAG7?shift" gives id 7 with shift, "kzrTAG05" gives 5,
// while "kzrTAG12", "kzrTAG", "kzrTAG7?x" and "kzrTAG7?shift&a" give nothing.
std::optional<UrlCommand> CommandOf(const OUString& url) {
  const std::u16string text = ToU16(url);
  std::u16string_view rest(text);
  // For a URL shorter than the prefix, substr returns the whole text, which differs from the
  // prefix, so no separate length check is needed.
  if (rest.substr(0, kProtocol.size()) != kProtocol) return std::nullopt;
  rest.remove_prefix(kProtocol.size());
  UrlCommand command;
  // Only the first '?' is looked at; everything from it onward must be exactly "?shift".
  if (const size_t query = rest.find(u'?'); query != std::u16string_view::npos) {
    if (rest.substr(query) != u"?shift") return std::nullopt;
    command.shift = true;
    rest = rest.substr(0, query);
  }
  constexpr std::u16string_view kTag = u"kzrTAG";
  // Allowing at most two digits keeps the loop below from overflowing and caps id at 99 before the
  // range check.
  if (rest.substr(0, kTag.size()) != kTag || rest.size() == kTag.size() || rest.size() > kTag.size() + 2) {
    return std::nullopt;
  }
  int32_t id = 0;
  for (const char16_t c : rest.substr(kTag.size())) {
    if (c < u'0' || c > u'9') return std::nullopt;
    id = id * 10 + (c - u'0');
  }
  // Two digits allow up to 99, but only commands 0 to 11 exist.
  if (id > 11) return std::nullopt;
  command.id = id;
  return command;
}

// Disconnects the add-in when the office terminates.
class TerminationWatch final : public cppu::WeakImplHelper1<css::frame::XTerminateListener> {
 public:
  // Never vetoes termination.
  void SAL_CALL queryTermination(const css::lang::EventObject&) override {}
  // Runs when the office is really shutting down, after no listener has vetoed it.
  void SAL_CALL notifyTermination(const css::lang::EventObject&) override { DisconnectCalcAddIn(); }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}
};

class CommandDispatcher final
    : public cppu::WeakImplHelper4<css::frame::XDispatchProvider, css::frame::XDispatch, css::lang::XInitialization,
                                   css::lang::XServiceInfo> {
 public:
  // The context is kept for the desktop lookup and for RunCalcCommand on each dispatch.
  explicit CommandDispatcher(Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}

  // The office hands over the frame the handler serves.
  void SAL_CALL initialize(const Sequence<Any>& arguments) override {
    // The first argument is expected to be the frame; if it holds something else, the extraction
    // fails and frame_ keeps its earlier value.
    if (arguments.getLength() > 0) arguments[0] >>= frame_;
  }

  Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL& url, const OUString&,
                                                          sal_Int32) override {
    // The target frame name and search flags are ignored. Any URL CommandOf accepts is served by
    // this object itself, and any other URL gets null, so this handler does not serve it.
    if (!CommandOf(url.Complete)) return nullptr;
    return this;
  }
  Sequence<Reference<css::frame::XDispatch>> SAL_CALL queryDispatches(
      const Sequence<css::frame::DispatchDescriptor>& requests) override {
    // One answer per request, in the same order, each decided by queryDispatch.
    Sequence<Reference<css::frame::XDispatch>> out(requests.getLength());
    for (sal_Int32 i = 0; i < requests.getLength(); ++i) {
      out[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName, requests[i].SearchFlags);
    }
    return out;
  }

  // Parses the URL again because dispatch can be called without a preceding queryDispatch. It then
  // folds the named arguments into a CommandCall and marks whether the frame is hidden before
  // handing the call on. Unknown argument names and values of the wrong type are skipped.
  void SAL_CALL dispatch(const css::util::URL& url, const Sequence<css::beans::PropertyValue>& arguments) override {
    const std::optional<UrlCommand> command = CommandOf(url.Complete);
    if (!command) return;
    CommandCall call;
    call.shift = command->shift;
    for (const css::beans::PropertyValue& argument : arguments) {
      // The key modifier can only turn shift on, never clear a "?shift" taken from the URL.
      if (argument.Name == "KeyModifier") {
        sal_Int16 modifier = 0;
        if ((argument.Value >>= modifier) && (modifier & css::awt::KeyModifier::SHIFT)) call.shift = true;
      } else if (argument.Name == "DialogLog") {
        OUString path;
        // The path is handed on as UTF-8, unlike the other paths, which stay UTF-16.
        if (argument.Value >>= path) call.dialogLog = ToUtf8(ToU16(path));
      } else if (argument.Name == "OptionsSet") {
        Sequence<OUString> settings;
        if (argument.Value >>= settings) {
          // The options are made on the first OptionsSet or OptionsPress argument, and repeated
          // OptionsSet arguments add to the same list.
          if (!call.options) call.options.emplace();
          for (const OUString& setting : settings) call.options->settings.push_back(ToU16(setting));
        }
      } else if (argument.Name == "WebInfoMatch" || argument.Name == "WebInfoEncoding") {
        sal_Int32 value = 0;
        if (argument.Value >>= value) {
          // Either name creates webInfo; the field not given keeps its default.
          if (!call.webInfo) call.webInfo.emplace();
          (argument.Name == "WebInfoMatch" ? call.webInfo->match : call.webInfo->encoding) = value;
        }
      } else if (argument.Name == "Folder" || argument.Name == "OpenFile" || argument.Name == "SaveFile") {
        OUString path;
        if (!(argument.Value >>= path)) continue;
        // A new SaveFile path keeps a filter index set by an earlier SaveFilter, otherwise it uses
        // 1. With SaveFilter 3 followed by SaveFile "x", the result is path "x" with index 3.
        if (argument.Name == "Folder") call.folder = ToU16(path);
        else if (argument.Name == "OpenFile") call.openFile = ToU16(path);
        else call.saveFile = SaveFileChoice{ToU16(path), call.saveFile ? call.saveFile->filterIndex : 1};
      } else if (argument.Name == "SaveFilter") {
        sal_Int32 index = 1;
        if (!(argument.Value >>= index)) continue;
        // A SaveFilter that comes before any SaveFile creates the choice with a default path,
        // which a later SaveFile fills in.
        if (!call.saveFile) call.saveFile.emplace();
        call.saveFile->filterIndex = index;
      } else if (argument.Name == "OptionsPress") {
        OUString button;
        if (argument.Value >>= button) {
          if (!call.options) call.options.emplace();
          call.options->press = ToU16(button);
        }
      }
    }
    // Hidden only when a frame is known and its container window reports itself invisible.
    call.fromHiddenWindow = !FrameShown();
    // Registered before the command runs, so a connection the command opens is later closed on
    // termination.
    WatchTermination();
    RunCalcCommand(context_, command->id, call);
  }
  // No command state is reported, so status listeners are neither kept nor notified.
  void SAL_CALL addStatusListener(const Reference<css::frame::XStatusListener>&, const css::util::URL&) override {}
  void SAL_CALL removeStatusListener(const Reference<css::frame::XStatusListener>&,
                                     const css::util::URL&) override {}

  OUString SAL_CALL getImplementationName() override { return OUString::createFromAscii(kImplementationName); }
  sal_Bool SAL_CALL supportsService(const OUString& name) override { return cppu::supportsService(this, name); }
  Sequence<OUString> SAL_CALL getSupportedServiceNames() override { return DispatcherServiceNames(); }

 private:
  void WatchTermination() {
    // Shared by every dispatcher instance, so one listener serves the whole process. It is set
    // only after a successful registration, so a failure is retried on the next dispatch.
    static bool watching = false;
    if (watching) return;
    try {
      css::frame::Desktop::create(context_)->addTerminateListener(new TerminationWatch);
      watching = true;
    } catch (const css::uno::Exception&) {
      // Without the watch the add-in stays connected until the process ends.
    }
  }

  bool FrameShown() const {
    // Without a frame from initialize, the command is treated as coming from a shown window.
    if (!frame_.is()) return true;
    Reference<css::awt::XWindow2> window(frame_->getContainerWindow(), css::uno::UNO_QUERY);
    // A container window that is null or lacks XWindow2 also counts as shown.
    return !window.is() || window->isVisible();
  }

  Reference<css::uno::XComponentContext> context_;
  // Stays empty until initialize passes a frame.
  Reference<css::frame::XFrame> frame_;
};

}  // namespace

OUString SAL_CALL DispatcherImplementationName() { return OUString::createFromAscii(kImplementationName); }

// A single service, the office's protocol handler service, which is what makes the office ask this
// component for its URLs.
Sequence<OUString> SAL_CALL DispatcherServiceNames() {
  Sequence<OUString> names(1);
  names[0] = OUString::createFromAscii(kProtocolHandlerService);
  return names;
}

Reference<css::uno::XInterface> SAL_CALL CreateDispatcher(const Reference<css::uno::XComponentContext>& context) {
  // The cast picks the one OWeakObject base, because XInterface is reached through each of the
  // four interfaces and a direct conversion would be ambiguous.
  return static_cast<cppu::OWeakObject*>(new CommandDispatcher(context));
}

}  // namespace tagwell::calc
