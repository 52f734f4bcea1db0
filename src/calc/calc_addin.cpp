// The add-in connected to the running office: the office's application object
// as the add-in core sees it, the add-in instance, the system services of the
// office (SHIFT from the invoking event), and the message boxes and screens
// shown as the office's own message boxes.

#include "calc/calc_addin.h"

#include <com/sun/star/awt/MessageBoxButtons.hpp>
#include <com/sun/star/awt/MessageBoxType.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XMessageBox.hpp>
#include <com/sun/star/awt/XMessageBoxFactory.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <unistd.h>

#include <cstdio>

#include "calc/calc_host.h"
#include "calc/dialog_builder.h"
#include "calc/office_pickers.h"
#include "calc/progress_window.h"
#include "calc/uno_values.h"
#include "core/addin.h"
#include "core/host.h"
#include "core/hosted_instance.h"
#include "core/options_dialog.h"
#include "core/progress.h"
#include "freedb/web_info.h"
#include "support/dialogs.h"
#include "support/text.h"

namespace tagwell::calc {
namespace {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using rtl::OUString;

// Appends a shown message to the command's dialog log, when it has one.
void LogShown(const std::string& log, std::u16string_view title, std::u16string_view text) {
  if (log.empty()) return;
  if (FILE* f = std::fopen(log.c_str(), "ab")) {
    const std::string record = ToUtf8(title) + "\t" + ToUtf8(text) + "\f";
    std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
  }
}

// Message boxes and screens (About, help pages) as the office's message boxes
// over its current window.
class OfficeMessages final : public MessageBoxes, public Console {
 public:
  void Begin(const Reference<css::uno::XComponentContext>& context, std::string log) {
    context_ = context;
    log_ = std::move(log);
  }
  void End() {
    context_.clear();
    log_.clear();
  }

  void Show(std::u16string_view text, std::u16string_view title, MessageIcon icon) override {
    LogShown(log_, title, text);
    css::awt::MessageBoxType type = css::awt::MessageBoxType_MESSAGEBOX;
    switch (icon) {
      case MessageIcon::Information: type = css::awt::MessageBoxType_INFOBOX; break;
      case MessageIcon::Warning: type = css::awt::MessageBoxType_WARNINGBOX; break;
      case MessageIcon::Error: type = css::awt::MessageBoxType_ERRORBOX; break;
      case MessageIcon::Question: type = css::awt::MessageBoxType_QUERYBOX; break;
      case MessageIcon::None: break;
    }
    Box(type, title, text);
  }
  void Print(std::u16string_view text) override {
    LogShown(log_, kProductName, text);
    Box(css::awt::MessageBoxType_INFOBOX, kProductName, text);
  }

 private:
  void Box(css::awt::MessageBoxType type, std::u16string_view title, std::u16string_view text) {
    if (!context_.is()) return;
    try {
      Reference<css::awt::XWindowPeer> parent = CurrentWindowPeer(context_);
      Reference<css::awt::XMessageBoxFactory> factory(css::awt::Toolkit::create(context_), UNO_QUERY);
      if (!factory.is()) return;
      Reference<css::awt::XMessageBox> box = factory->createMessageBox(
          parent, type, css::awt::MessageBoxButtons::BUTTONS_OK, ToOUString(title), ToOUString(text));
      if (box.is()) box->execute();
    } catch (const css::uno::Exception&) {
      // A message that cannot be shown is lost, as with a host that has no window.
    }
  }

  Reference<css::uno::XComponentContext> context_;
  std::string log_;
};

// The office's system services: SHIFT as the invoking event had it.
class OfficeSystem final : public SystemServices {
 public:
  bool IsLegacyPlatform() override { return false; }
  bool ShiftHeld() override { return shift_; }
  int32_t ForegroundWindow(std::u16string* className) override {
    if (className) className->clear();
    return 0;
  }
  // The office offers no signal to an extension; the beep is not given.
  void Beep() override {}
  void SetShift(bool shift) { shift_ = shift; }

 private:
  bool shift_ = false;
};

// The office as the add-in's host application: a spreadsheet host of the
// ribbon generation (its commands come from the extension's own menu and
// toolbar), no built-in command bars.
class OfficeApplicationObject final : public OfficeApplication {
 public:
  std::u16string Version() override { return u"16.0"; }
  std::u16string SysCmd(int32_t) override { return {}; }
  int32_t MainWindow() override { return static_cast<int32_t>(getpid()); }
  CommandBarControl* FindControl(int32_t) override { return nullptr; }
  HostApplication* Workbooks() override { return model_.get(); }
  void SetModel(std::unique_ptr<HostApplication> model) { model_ = std::move(model); }

 private:
  std::unique_ptr<HostApplication> model_;
};

// The connection of this office process.
struct Connection {
  AddIn addIn;
  OfficeApplicationObject application;
  HostedInstance instance{addIn, application, kCreatorSpreadsheet};
  OfficeSystem system;
  OfficeMessages messages;
  std::unique_ptr<ProgressView> progress;
  std::unique_ptr<OptionsWindowUser> options;
  std::unique_ptr<WebInfoWindow> webInfo;
};

std::unique_ptr<Connection> g_connection;
bool g_running = false;
// The call of the command that runs, whose answers the pickers take first.
const CommandCall* g_call = nullptr;
const int32_t kCustom[] = {1};

}  // namespace

// The office's pickers, unless the running command's call answers them.
CalcDialogs OfficeDialogs(const Reference<css::uno::XComponentContext>& context) {
  CalcDialogs dialogs;
  dialogs.pickFolder = [context](std::u16string_view title) {
    if (g_call && g_call->folder) return g_call->folder;
    return PickFolderInOffice(context, title);
  };
  dialogs.openFile = [context](std::u16string_view filter, int32_t index, std::u16string_view title) {
    if (g_call && g_call->openFile) return g_call->openFile;
    return OpenFileInOffice(context, filter, index, title);
  };
  dialogs.saveFile = [context](const SaveFileRequest& request) {
    if (g_call && g_call->saveFile) return g_call->saveFile;
    return SaveFileInOffice(context, request);
  };
  return dialogs;
}

void RunCalcCommand(const Reference<css::uno::XComponentContext>& context, int32_t commandId,
                    const CommandCall& call) {
  if (g_running) return;
  g_running = true;
  struct Done {
    ~Done() { g_running = false; }
  } done;
  if (!g_connection) {
    g_connection = std::make_unique<Connection>();
    Connection& c = *g_connection;
    SetSystemServices(&c.system);
    SetMessageBoxes(&c.messages);
    SetConsole(&c.messages);
    c.progress = MakeProgressWindow(context);
    SetProgressView(c.progress.get());
    c.options = std::make_unique<OptionsWindowUser>(context);
    SetOptionsDialogUser(c.options.get());
    c.webInfo = std::make_unique<WebInfoWindow>(context);
    SetWebInfoFrontEnd(c.webInfo.get());
    CalcHostOptions options;
    options.hidden = call.fromHiddenWindow;
    options.dialogs = OfficeDialogs(context);
    c.application.SetModel(MakeCalcApplication(context, std::move(options)));
    c.messages.Begin(context, call.dialogLog);
    c.addIn.OnConnection(&c.application, 1, &c.instance, kCustom);
    c.addIn.OnStartupComplete(kCustom);
    c.messages.End();
  }
  Connection& c = *g_connection;
  // An add-in that disconnected itself (a configuration error) stays inert
  // until the office starts again.
  if (!c.instance.connected()) return;
  c.system.SetShift(call.shift);
  c.options->SetAnswers(call.options ? std::make_unique<OptionsAnswers>(*call.options) : nullptr);
  c.webInfo->SetAnswers(call.webInfo);
  c.messages.Begin(context, call.dialogLog);
  g_call = &call;
  RunCommand(commandId);
  g_call = nullptr;
  c.messages.End();
  c.system.SetShift(false);
}

void DisconnectCalcAddIn() {
  if (!g_connection) return;
  Connection& c = *g_connection;
  c.addIn.OnBeginShutdown(kCustom);
  if (c.instance.connected()) c.addIn.OnDisconnection(1, kCustom);
  SetWebInfoFrontEnd(nullptr);
  SetOptionsDialogUser(nullptr);
  SetProgressView(nullptr);
  SetConsole(nullptr);
  SetMessageBoxes(nullptr);
  SetSystemServices(nullptr);
  g_connection.reset();
}

}  // namespace tagwell::calc
