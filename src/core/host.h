// What the add-in core needs of its host: the add-in instance the host hands over
// at connection, the host's application object (version, main window, built-in
// command-bar controls) and the system's window and input services.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Control types and button styles of the host's command bars.
inline constexpr int32_t kControlButton = 1;
inline constexpr int32_t kControlPopup = 10;
inline constexpr int32_t kButtonIcon = 1;
inline constexpr int32_t kButtonCaption = 2;
inline constexpr int32_t kButtonIconAndCaption = 3;
// Position of a new toolbar docked at the left edge of the host's window.
inline constexpr int32_t kBarDockedLeft = 0;

class CommandBar;

// A control on one of the host's command bars (a menu bar, a popup's menu, a
// toolbar), with the properties the add-in stores on its own buttons.
class BarControl : public CommandBarControl {
 public:
  virtual int32_t Type() const = 0;  // kControlButton, kControlPopup, ...
  virtual int32_t Id() const = 0;    // the built-in command id; 1 for a custom button
  virtual std::u16string Caption() const = 0;
  virtual void SetCaption(std::u16string_view caption) = 0;
  virtual std::u16string Tag() const = 0;
  virtual void SetTag(std::u16string_view tag) = 0;
  virtual bool BeginGroup() const = 0;
  virtual void SetBeginGroup(bool begins) = 0;
  virtual void SetOnAction(std::u16string_view action) = 0;
  virtual void SetOLEUsage(int32_t usage) = 0;
  virtual void SetFaceId(int32_t faceId) = 0;
  virtual void SetStyle(int32_t style) = 0;  // kButtonIcon, kButtonCaption, kButtonIconAndCaption
  virtual void SetTooltipText(std::u16string_view text) = 0;
  // The menu of a popup; nullptr for other controls.
  virtual CommandBar* PopupBar() = 0;
  // The bar that holds this control.
  virtual CommandBar& Parent() = 0;
  // Copies the control to the end of another bar; the copy carries the same
  // tag. nullptr when the host refuses.
  virtual BarControl* CopyTo(CommandBar& bar) = 0;
  // Removes the control (a popup with its menu); the object is destroyed.
  // False when the host refuses.
  virtual bool Delete() = 0;
};

// A menu bar, a popup's menu or a toolbar.
class CommandBar {
 public:
  virtual ~CommandBar() = default;
  virtual std::u16string Name() const = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  // The first control of this type (0 any), id (0 any) and tag ("" any), on
  // this bar or, when recursive, also in the menus of its popups; nullptr when none.
  virtual BarControl* FindControl(int32_t type, int32_t id, std::u16string_view tag, bool recursive) = 0;
  // The controls in order, 1-based; nullptr outside 1..count.
  virtual int32_t ControlCount() const = 0;
  virtual BarControl* Control(int32_t index) = 0;
  // Controls.Add: a control of the type (with a built-in id, or 0 for a custom
  // one) before the control at `before` (0: at the end). nullptr when refused.
  virtual BarControl* AddControl(int32_t type, int32_t id, int32_t before) = 0;
};

// The host's CommandBars collection.
class CommandBarSet {
 public:
  virtual ~CommandBarSet() = default;
  // The bars, 1-based; nullptr outside 1..count.
  virtual int32_t Count() const = 0;
  virtual CommandBar* Item(int32_t index) = 0;
  // CommandBars(name): the bar of that name; nullptr when none.
  virtual CommandBar* Named(std::u16string_view name) = 0;
  // CommandBars.Add(Name, Position): a new toolbar; nullptr when refused.
  virtual CommandBar* Add(std::u16string_view name, int32_t position) = 0;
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
  // The host's command bars; nullptr for a host without them (the default).
  virtual CommandBarSet* CommandBars() { return nullptr; }
  // Database hosts: whether a database is open (CurrentDb is not nothing).
  virtual bool HasCurrentDb() { return false; }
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

// The services of this process; the platform layer installs the default when
// it is linked in, tests put fakes in front. nullptr restores the default.
SystemServices& System();
void SetSystemServices(SystemServices* services);
void SetDefaultSystemServices(SystemServices& services);

}  // namespace tagwell
