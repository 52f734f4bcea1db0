// The options dialog (frmOptions): its controls with their fixed properties and
// captions, their filling from the settings, the events a user fires on them and
// what OK, Cancel, Help and the custom-template button do. Front-ends drive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagwell {

enum class ControlKind { Pages, Button, CheckBox, TextBox, Label, DropDown, SpinButton, Frame };

// One row of a drop-down list: the TextEncoding code (the value) and its name (shown).
struct ComboRow {
  int32_t code = 0;
  std::u16string name;
};

struct FormControl {
  std::u16string name;
  std::u16string shortName;     // what front-ends also accept for the name ("" for none)
  ControlKind kind = ControlKind::Label;
  int32_t page = -1;            // -1: on the form itself; else the page it sits on
  std::u16string caption;       // caption, or the text of a label
  std::u16string tip;           // control tip text
  int32_t maxLength = 0;        // text boxes: most UTF-16 units a user can enter (0: no limit)
  bool masked = false;          // text boxes shown as "*"
  int32_t min = 0, max = 0;     // spin button
  std::vector<ComboRow> rows;   // drop-down lists
  bool enabled = true;
  bool opaque = true;           // text boxes: opaque when enabled, transparent otherwise
  // The value: check boxes use `checked`, text boxes `text`, spin buttons the
  // spin value, drop-down lists the row index (-1: none) and the pages the page number.
  bool checked = false;
  std::u16string text;
  int32_t number = 0;
};

// What became of a user's input on a control.
enum class ControlInput {
  kDone,
  kTruncated,   // a text longer than the box takes was cut to its limit
  kDisabled,    // the control does not take input now
  kWrongKind,   // no such control, or it does not take this kind of input
  kOutOfRange,  // a spin value or list row that the control does not offer
};

inline constexpr int kOptionsPageCount = 4;
inline constexpr std::u16string_view kOptionsTitleSuffix = u": Options";
// The separator shown and stored when the box is left empty.
inline constexpr char16_t kDefaultSeparator = u'\u25CF';

class OptionsDialog {
 public:
  // The controls as designed, before UserForm_Initialize.
  OptionsDialog();

  // UserForm_Initialize: title, then every control from the settings and codePage.
  // The terminal front-end has no windows to own and no fonts to adopt, so
  // nothing is attached here and nothing needs detaching when the dialog ends.
  void Initialize();

  const std::u16string& Title() const { return title_; }
  const std::vector<FormControl>& Controls() const { return controls_; }
  const FormControl* Find(std::u16string_view name) const;
  static std::u16string PageCaption(int32_t page);
  int32_t CurrentPage() const;
  bool Closed() const { return closed_; }

  // A user's inputs. Each fires the events the control has; a disabled control
  // takes nothing.
  ControlInput SetChecked(std::u16string_view name, bool checked);
  // Typing or pasting into a text box: a text longer than the box's limit is cut
  // to it (never inside a surrogate pair).
  ControlInput SetText(std::u16string_view name, std::u16string_view text);
  ControlInput SetSpin(std::u16string_view name, int32_t value);
  // Chooses the row with this TextEncoding code.
  ControlInput ChooseCode(std::u16string_view name, int32_t code);
  ControlInput SelectPage(int32_t page);
  // Button_OK, Button_Cancel, Button_Help or Button_CustomTemplateForRead.
  ControlInput Press(std::u16string_view name);
  // The window's close box: closes like Cancel without storing the page.
  void CloseWindow() { closed_ = true; }

 private:
  FormControl* Mutable(std::u16string_view name);
  void SetProxyControlsEnabled(bool enabled);
  void ShowPaddingLabel();
  void CustomTemplateClick();
  void OkClick();
  void CancelClick();
  void HelpClick();

  std::vector<FormControl> controls_;
  std::u16string title_;
  bool closed_ = false;
};

// Who works the dialog while it is shown (the terminal front-end answers it
// from the command line; tests script it). It presses a button or closes the
// window; a dialog left open when Work returns is closed like the close box.
class OptionsDialogUser {
 public:
  virtual ~OptionsDialogUser() = default;
  virtual void Work(OptionsDialog& dialog) = 0;
};

// Installs the front-end; nullptr restores the default, which nobody answers:
// the dialog is printed on the console and closed at once; nothing changes.
void SetOptionsDialogUser(OptionsDialogUser* user);

// CommandId 5: creates the dialog, initialises it and lets the user work it
// modally until a button or the close box ends it.
void ShowOptionsDialog();

// The code page a text of TextBox_CodePage stands for: its decimal number when
// it is one in 1..65535 (blanks around it allowed), else 0.
uint32_t CodePageFromText(std::u16string_view text);

// The dialog as text: its title, then each page with its controls (name, short
// name, kind, value, caption, limits, whether disabled). The password box shows
// a fixed mask whatever it holds.
std::u16string OptionsDialogText(const OptionsDialog& dialog);
const char16_t* ControlKindName(ControlKind kind);
// A control's value as the listing shows it: True/False, a quoted text (the
// password box a fixed mask), a list row's code and name, the spin value, the
// page number and caption, a label's quoted text.
std::u16string ControlValueText(const FormControl& control);
// A text in double quotes, with backslash escapes for quotes and control characters.
std::u16string QuotedText(std::u16string_view text);

}  // namespace tagwell
