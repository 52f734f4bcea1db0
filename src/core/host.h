// What the add-in core needs of its host: the add-in instance the host hands over
// at connection, the host's application object (version, main window, built-in
// command-bar controls) and the system's window and input services.
#pragma once

#include <cstdint>
#include <string>

namespace tagwell {

class HostApplication;  // the spreadsheet's workbook model (support/workbook.h)

// Creator codes that name the host application.
inline constexpr uint32_t kCreatorAccess = 0x4C494D45;
inline constexpr uint32_t kCreatorSpreadsheet = 0x5843454C;

// A built-in command-bar control of the host.
class CommandBarControl {
 public:
  virtual ~CommandBarControl() = default;
  // False while the host does not accept commands.
  virtual bool Enabled() const = 0;
};

// The host's application object as the core sees it.
class OfficeApplication {
 public:
  virtual ~OfficeApplication() = default;
  // Spreadsheet hosts: the Version text (locale 1033), e.g. "16.0".
  virtual std::u16string Version() = 0;
  // Database hosts: SysCmd(n); n = 7 gives the version text.
  virtual std::u16string SysCmd(int32_t n) = 0;
  // The main window handle (spreadsheet hwnd or database hWndAccessApp); 0 when none.
  virtual int32_t MainWindow() = 0;
  // CommandBars.FindControl(Id:=id): the built-in control, or nullptr.
  virtual CommandBarControl* FindControl(int32_t id) = 0;
  // The workbook model of a spreadsheet host; nullptr for other hosts.
  virtual HostApplication* Workbooks() = 0;
};

// The add-in instance object the host passes at connection.
class AddInInstance {
 public:
  virtual ~AddInInstance() = default;
  virtual uint32_t CreatorCode() = 0;
  virtual OfficeApplication* Application() = 0;
  virtual std::u16string ProgId() = 0;
  // Setting it to false makes the host disconnect the add-in.
  virtual void SetConnected(bool connected) = 0;
};

// Window, input and platform services of the system.
class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // True on the old consumer Windows family (high bit of the platform version word).
  virtual bool IsLegacyPlatform() = 0;
  // Whether SHIFT is held at this moment.
  virtual bool ShiftHeld() = 0;
  // The window in front and its class name (0 and "" when there is none).
  virtual int32_t ForegroundWindow(std::u16string* className) = 0;
  // An audible signal.
  virtual void Beep() = 0;
};

// The services of this process; the host executable installs its own,
// tests install fakes. nullptr restores the default terminal services.
SystemServices& System();
void SetSystemServices(SystemServices* services);

}  // namespace tagwell
