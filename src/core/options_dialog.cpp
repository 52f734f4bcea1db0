// The options dialog: the designed controls, their filling from the settings,
// the events of the proxy box, the padding spin and the template button, and the
// storing of every control back into the settings when OK is pressed.

#include "core/options_dialog.h"

#include <algorithm>

#include "core/addin_state.h"
#include "support/dialogs.h"
#include "core/help.h"
#include "core/host.h"
#include "core/settings.h"
#include "support/paths.h"
#include "support/text.h"
#include "support/workbook.h"
#include "tags/text_encoding.h"

namespace tagwell {
namespace {

// Caption prefix of the padding label; ShowPaddingLabel appends the spin value, so a value of 3
// gives "v2.x tag padding 3".
constexpr std::u16string_view kPaddingLabelPrefix = u"v2.x tag padding ";
// Shown in the template label when the custom template setting is empty or only spaces, and after
// a file choice that returned nothing.
constexpr std::u16string_view kBuiltInTemplate = u"<Built-In>";
constexpr int32_t kFirstPageHelpTopic = 14;  // pages 0..3 show topics 14..17
// HelpClick falls back to this topic when the current page lies outside 0..kOptionsPageCount-1.
constexpr int32_t kFallbackHelpTopic = 3;

// The controls whose enabled state follows the proxy check box.
constexpr std::u16string_view kProxyLabels[] = {u"Label_ProxyAddressPort", u"Label_ProxyUserName",
                                               u"Label_ProxyPassword"};
// Unlike the labels, these text boxes also get their opaque flag set along with their enabled
// state in SetProxyControlsEnabled.
constexpr std::u16string_view kProxyBoxes[] = {u"TextBox_ProxyAddressPort", u"TextBox_ProxyUserName",
                                              u"TextBox_ProxyPassword"};
// The controls of the "Read" page, which only a spreadsheet host offers.
constexpr std::u16string_view kReadControls[] = {u"CheckBox_SubtotalsAndOutline", u"CheckBox_UseColorsToFormat",
                                                u"TextBox_MultiField_Separator1", u"lbl_CustomTemplateForRead",
                                                u"Button_CustomTemplateForRead"};

// Short names of the controls that take a value.
struct ShortName {
  // control is the designed control name; shortName is copied into that control by the constructor
  // and shown in parentheses in the text listing.
  std::u16string_view control, shortName;
};
// The constructor dereferences Mutable for each control name here without a null check, so every
// name must match a control built in the constructor's list.
constexpr ShortName kShortNames[] = {
    {u"MultiPage_Options", u"page"},
    {u"CheckBox_SubtotalsAndOutline", u"outline"},
    {u"CheckBox_UseColorsToFormat", u"colors"},
    {u"TextBox_MultiField_Separator1", u"separator"},
    {u"combo_v230defaultEncoding", u"encoding-v23"},
    {u"combo_v240defaultEncoding", u"encoding-v24"},
    {u"CheckBox_KeepExistingOtherFrames", u"keep-frames"},
    {u"CheckBox_PreserveFileTimes", u"keep-times"},
    {u"CheckBox_CompressFrames", u"compress"},
    {u"SpinButton_PaddSize", u"padding"},
    {u"CheckBox_ShowPlayListFolder", u"open-playlist-folder"},
    {u"TextBox_CodePage", u"codepage"},
    {u"CheckBox_UseProxyServer", u"proxy-use"},
    {u"TextBox_ProxyAddressPort", u"proxy"},
    {u"TextBox_ProxyUserName", u"proxy-user"},
    {u"TextBox_ProxyPassword", u"proxy-password"},
};

// When null, ShowOptionsDialog prints the dialog's text listing instead of handing the dialog to a
// user object.
OptionsDialogUser* g_user = nullptr;

}  // namespace

// Wraps the text in double quotes and escapes it for the listing: quote and backslash get a
// backslash, newline and tab become \n and \t, other units below 0x20 and DEL become \x and two
// lowercase hex digits. For example 0x1B gives 0x1B >> 4 = 1 and 0x1B & 15 = 11, so "\x1b". Units
// from 0x80 up are copied unchanged.
std::u16string QuotedText(std::u16string_view text) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\t') {
      out += u"\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += u"\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out + u"\"";
}

// The value part of a listing line. A drop-down gives the selected row's code and quoted name, or
// "(none)" while number is outside the rows, as the -1 that Combo sets. Pages give the page number
// and caption. Labels, buttons and frames fall to the default and give their quoted caption.
std::u16string ControlValueText(const FormControl& c) {
  switch (c.kind) {
    case ControlKind::CheckBox:
      return c.checked ? u"True" : u"False";
    case ControlKind::TextBox:
      // A fixed mask: neither the password nor its length shows.
      return c.masked ? (c.text.empty() ? std::u16string(u"\"\"") : std::u16string(u"********")) : QuotedText(c.text);
    case ControlKind::DropDown:
      return c.number >= 0 && c.number < static_cast<int32_t>(c.rows.size())
                 ? Decimal(c.rows[c.number].code) + u" " + QuotedText(c.rows[c.number].name)
                 : u"(none)";
    case ControlKind::SpinButton:
      return Decimal(c.number);
    case ControlKind::Pages:
      return Decimal(c.number) + u" " + QuotedText(OptionsDialog::PageCaption(c.number));
    default:
      return QuotedText(c.caption);
  }
}

namespace {

// One listing line: the name with its short name, the kind, the value and its limits, and
// "[disabled]" when the control is off. A drop-down adds a second, indented line listing all its
// choices.
std::u16string ControlLine(const FormControl& c) {
  std::u16string name = c.name;
  if (!c.shortName.empty()) name += u" (" + c.shortName + u")";
  // Pads to 52 columns so the kind names line up; a longer name is kept whole and pushes the rest
  // right.
  if (name.size() < 52) name.resize(52, u' ');
  std::u16string line = u"  " + name + u" " + ControlKindName(c.kind);
  switch (c.kind) {
    case ControlKind::CheckBox:
      line += u" = " + ControlValueText(c) + u"  " + QuotedText(c.caption);
      break;
    case ControlKind::TextBox:
      line += u" = " + ControlValueText(c);
      if (c.maxLength > 0) {
        // A one-character box such as the field separator reads "(at most 1 character)".
        line += u"  (at most " + Decimal(c.maxLength) + (c.maxLength == 1 ? u" character)" : u" characters)");
      }
      if (!c.tip.empty()) line += u"  tip " + QuotedText(c.tip);
      break;
    case ControlKind::DropDown: {
      line += u" = " + ControlValueText(c);
      line += u"\n      choices:";
      for (size_t i = 0; i < c.rows.size(); ++i) {
        // A space goes before the first choice and a comma and space before each later one.
        line += (i ? u", " : u" ") + Decimal(c.rows[i].code) + u" " + QuotedText(c.rows[i].name);
      }
      break;
    }
    case ControlKind::SpinButton:
      line += u" = " + ControlValueText(c) + u"  (" + Decimal(c.min) + u" to " + Decimal(c.max) + u")";
      break;
    default:
      line += u"  " + QuotedText(c.caption);
      break;
  }
  if (!c.enabled) line += u"  [disabled]";
  return line + u"\n";
}

// Fields not set here keep the defaults of FormControl.
FormControl Make(std::u16string name, ControlKind kind, int32_t page, std::u16string caption = {}) {
  FormControl c;
  c.name = std::move(name);
  c.kind = kind;
  c.page = page;
  c.caption = std::move(caption);
  return c;
}

FormControl TextBox(std::u16string name, int32_t page, int32_t maxLength) {
  FormControl c = Make(std::move(name), ControlKind::TextBox, page);
  c.maxLength = maxLength;
  return c;
}

// Builds a drop-down on page 1 with rows for codes 1..lastCode, each named from the encoding table
// at that code; with lastCode 3 the rows at indexes 0, 1 and 2 hold codes 1, 2 and 3. number stays
// -1 until Initialize picks a row.
FormControl Combo(std::u16string name, int32_t lastCode) {
  FormControl c = Make(std::move(name), ControlKind::DropDown, 1);
  const auto& names = Tables().encodings.name;
  for (int32_t code = 1; code <= lastCode; ++code) c.rows.push_back({code, names[code]});
  c.number = -1;
  return c;
}

// VB's Trim: leading and trailing spaces.
std::u16string TrimSpaces(std::u16string_view text) {
  // Only U+0020 is stripped; tabs and other white space stay.
  size_t b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  return std::u16string(text.substr(b, e - b));
}

// The row whose code equals the setting; row 2 (code 3) when none does.
int32_t RowOfCode(const FormControl& combo, int32_t code) {
  // The first row with a matching code wins; the result is a row index, not a code.
  for (size_t i = 0; i < combo.rows.size(); ++i) {
    if (combo.rows[i].code == code) return static_cast<int32_t>(i);
  }
  return 2;
}

}  // namespace

// Accepts one to five decimal digits after trimming spaces and a value up to 65535; anything else
// gives 0. "  1252 " gives 1252, "70000" and "-1" give 0, and "123456" gives 0 by length. The
// five-digit limit keeps n at most 99999, so the sum cannot overflow.
uint32_t CodePageFromText(std::u16string_view text) {
  const std::u16string trimmed = TrimSpaces(text);
  if (trimmed.empty() || trimmed.size() > 5) return 0;
  uint32_t n = 0;
  for (char16_t c : trimmed) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + static_cast<uint32_t>(c - u'0');
  }
  return n <= 65535 ? n : 0;
}

// Controls are listed per page in the order of this vector, so the order sets the text listing's
// order. Page -1 marks the page control and the three dialog buttons, which lie outside the pages.
OptionsDialog::OptionsDialog() {
  using K = ControlKind;
  controls_ = {
      Make(u"MultiPage_Options", K::Pages, -1),
      Make(u"Button_OK", K::Button, -1, u"OK"),
      Make(u"Button_Cancel", K::Button, -1, u"Cancel"),
      Make(u"Button_Help", K::Button, -1, u"Help"),
      // "Read"
      Make(u"CheckBox_SubtotalsAndOutline", K::CheckBox, 0, u"insert subtotals and outline data "),
      Make(u"CheckBox_UseColorsToFormat", K::CheckBox, 0, u"use colors to format"),
      TextBox(u"TextBox_MultiField_Separator1", 0, 1),
      Make(u"lbl_MultiField_Separator1", K::Label, 0, u"field separator to display multi fielded frames in one cell"),
      Make(u"lbl_CustomTemplateForRead", K::Label, 0, u"<none>"),
      Make(u"Button_CustomTemplateForRead", K::Button, 0, u"custom template"),
      // "Write"
      Make(u"lbl_v230defaultEncoding", K::Label, 1, u"text encoding for v2.30 tags:"),
      Combo(u"combo_v230defaultEncoding", kEncodingUtf16BomLE),
      Make(u"lbl_v240defaultEncoding", K::Label, 1, u"text encoding for v2.40 tags:"),
      Combo(u"combo_v240defaultEncoding", kEncodingUtf8),
      Make(u"CheckBox_KeepExistingOtherFrames", K::CheckBox, 1, u"keep not shown v2.x frames"),
      Make(u"CheckBox_PreserveFileTimes", K::CheckBox, 1, u"keep original file time"),
      Make(u"CheckBox_CompressFrames", K::CheckBox, 1, u"compress v2.x frames"),
      Make(u"SpinButton_PaddSize", K::SpinButton, 1),
      Make(u"lbl_PaddSize", K::Label, 1),
      // "General"
      Make(u"CheckBox_ShowPlayListFolder", K::CheckBox, 2, u"open folder with created playlist"),
      TextBox(u"TextBox_CodePage", 2, 5),
      Make(u"Label_CodePage", K::Label, 2, u"code page for Unicode conversions"),
      // "Web"
      Make(u"Frame_ProxyServer", K::Frame, 3, u"Proxy server"),
      Make(u"CheckBox_UseProxyServer", K::CheckBox, 3, u"Use a proxy server"),
      Make(u"Label_ProxyAddressPort", K::Label, 3, u"Server address[:port]"),
      TextBox(u"TextBox_ProxyAddressPort", 3, 255),
      Make(u"Label_ProxyUserName", K::Label, 3, u"User Name"),
      TextBox(u"TextBox_ProxyUserName", 3, 255),
      Make(u"Label_ProxyPassword", K::Label, 3, u"Password"),
      TextBox(u"TextBox_ProxyPassword", 3, 255),
  };
  // The padding spin runs from 1 to 6; Initialize clamps the stored value into this range.
  FormControl& spin = *Mutable(u"SpinButton_PaddSize");
  spin.min = 1;
  spin.max = 6;
  spin.number = 1;
  // The tip appears in the text listing after the box's value.
  Mutable(u"TextBox_CodePage")->tip = u"default value 0 mean system default ANSI code page";
  // A masked box shows a fixed mask or "" in the listing instead of its text.
  Mutable(u"TextBox_ProxyPassword")->masked = true;
  for (const ShortName& s : kShortNames) Mutable(s.control)->shortName = s.shortName;
}

// Returns "" for any page outside 0..3.
std::u16string OptionsDialog::PageCaption(int32_t page) {
  switch (page) {
    case 0: return u"Read";
    case 1: return u"Write";
    case 2: return u"General";
    case 3: return u"Web";
    default: return u"";
  }
}

// Linear scan by exact name; returns a pointer into controls_, or nullptr when no control has that
// name.
const FormControl* OptionsDialog::Find(std::u16string_view name) const {
  for (const FormControl& c : controls_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

FormControl* OptionsDialog::Mutable(std::u16string_view name) {
  return const_cast<FormControl*>(Find(name));
}

// The page control is always built by the constructor, so the pointer is not checked.
int32_t OptionsDialog::CurrentPage() const { return Find(u"MultiPage_Options")->number; }

// Copies the settings into the controls and must run before any event method, since it clears
// closed_ and those methods refuse input while it is set.
void OptionsDialog::Initialize() {
  AddInState& s = State();
  const SettingsTable& t = s.settings;
  title_ = std::u16string(kProductName) + std::u16string(kOptionsTitleSuffix);

  Mutable(u"CheckBox_SubtotalsAndOutline")->checked = t.Flag(READ_Outline);
  Mutable(u"CheckBox_UseColorsToFormat")->checked = t.Flag(READ_UseColorsToFormat);
  const std::u16string separator = t.Text(VIEW_MultiField_Separator1);
  // An empty stored separator shows as the default separator character.
  Mutable(u"TextBox_MultiField_Separator1")->text = separator.empty() ? std::u16string(1, kDefaultSeparator) : separator;
  const std::u16string templatePath = TrimSpaces(t.Text(READ_CustomTemplate));
  Mutable(u"lbl_CustomTemplateForRead")->caption = templatePath.empty() ? std::u16string(kBuiltInTemplate) : templatePath;
  // The Read page's controls are enabled only for a spreadsheet host; its text box is also made
  // opaque only then.
  const bool spreadsheet = s.hostKind == kHostSpreadsheet;
  for (std::u16string_view name : kReadControls) {
    FormControl& c = *Mutable(name);
    c.enabled = spreadsheet;
    if (c.kind == ControlKind::TextBox) c.opaque = spreadsheet;
  }

  FormControl& combo230 = *Mutable(u"combo_v230defaultEncoding");
  // Maps the stored encoding code to a row index; an unknown code selects the fallback row.
  combo230.number = RowOfCode(combo230, t.Int(WRITE_DefaultEncoding230));
  FormControl& combo240 = *Mutable(u"combo_v240defaultEncoding");
  combo240.number = RowOfCode(combo240, t.Int(WRITE_DefaultEncoding240));
  Mutable(u"CheckBox_KeepExistingOtherFrames")->checked = t.Flag(WRITE_KeepExistingOtherFrames);
  Mutable(u"CheckBox_PreserveFileTimes")->checked = t.Flag(WRITE_PreserveFileTimes);
  Mutable(u"CheckBox_CompressFrames")->checked = t.Flag(WRITE_Compress);
  FormControl& spin = *Mutable(u"SpinButton_PaddSize");
  // A stored padding outside 1..6 is pulled in: 9 becomes 6 and 0 becomes 1.
  spin.number = std::clamp(t.Int(WRITE_PaddSize), spin.min, spin.max);
  // The label has to be rebuilt after the spin value changes, or it would still show the
  // constructor's empty caption.
  ShowPaddingLabel();

  Mutable(u"CheckBox_ShowPlayListFolder")->checked = t.Flag(PLAYLIST_OpenPlayListFolderAfterCreation);
  // The code page box shows the value held in the add-in state, not the settings table's entry.
  Mutable(u"TextBox_CodePage")->text = FromUtf8(std::to_string(s.codePage));

  Mutable(u"TextBox_ProxyAddressPort")->text = t.Text(WEB_Proxy);
  Mutable(u"TextBox_ProxyUserName")->text = t.Text(WEB_ProxyUserName);
  Mutable(u"TextBox_ProxyPassword")->text = t.Text(WEB_ProxyUserPassword);
  const bool proxy = t.Flag(WEB_ProxyUse);
  SetProxyControlsEnabled(proxy);
  Mutable(u"CheckBox_UseProxyServer")->checked = proxy;

  const int32_t page = t.Int(frmOptions_LastPageNum);
  // A stored last page outside 0..kOptionsPageCount-1 opens the first page.
  Mutable(u"MultiPage_Options")->number = (page >= 0 && page < kOptionsPageCount) ? page : 0;
  closed_ = false;
}

void OptionsDialog::SetProxyControlsEnabled(bool enabled) {
  for (std::u16string_view name : kProxyLabels) Mutable(name)->enabled = enabled;
  for (std::u16string_view name : kProxyBoxes) {
    FormControl& box = *Mutable(name);
    box.enabled = enabled;
    box.opaque = enabled;
  }
}

void OptionsDialog::ShowPaddingLabel() {
  Mutable(u"lbl_PaddSize")->caption =
      std::u16string(kPaddingLabelPrefix) + FromUtf8(std::to_string(Find(u"SpinButton_PaddSize")->number));
}

// Each event method returns kWrongKind for an unknown name, a control of another kind or a closed
// dialog, and kDisabled for a disabled control, and leaves the control unchanged in both cases.
ControlInput OptionsDialog::SetChecked(std::u16string_view name, bool checked) {
  FormControl* c = Mutable(name);
  if (c == nullptr || c->kind != ControlKind::CheckBox || closed_) return ControlInput::kWrongKind;
  if (!c->enabled) return ControlInput::kDisabled;
  c->checked = checked;
  // CheckBox_UseProxyServer_AfterUpdate
  if (c->name == u"CheckBox_UseProxyServer") SetProxyControlsEnabled(checked);
  return ControlInput::kDone;
}

ControlInput OptionsDialog::SetText(std::u16string_view name, std::u16string_view text) {
  FormControl* c = Mutable(name);
  if (c == nullptr || c->kind != ControlKind::TextBox || closed_) return ControlInput::kWrongKind;
  if (!c->enabled) return ControlInput::kDisabled;
  ControlInput result = ControlInput::kDone;
  // Over-long input is cut to maxLength units and reported as kTruncated: a separator box with a
  // limit of 1 given "ab" keeps "a". The length test guarantees text[keep] exists, and maxLength >
  // 0 makes keep at least 1, so text[keep - 1] exists too.
  if (c->maxLength > 0 && text.size() > static_cast<size_t>(c->maxLength)) {
    size_t keep = static_cast<size_t>(c->maxLength);
    // A character outside the BMP takes two units; it is kept whole or not at all.
    if (text[keep] >= 0xDC00 && text[keep] <= 0xDFFF && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
    text = text.substr(0, keep);
    result = ControlInput::kTruncated;
  }
  c->text = std::u16string(text);
  return result;
}

ControlInput OptionsDialog::SetSpin(std::u16string_view name, int32_t value) {
  FormControl* c = Mutable(name);
  if (c == nullptr || c->kind != ControlKind::SpinButton || closed_) return ControlInput::kWrongKind;
  if (!c->enabled) return ControlInput::kDisabled;
  // A value outside the range is refused rather than clamped: 7 against a maximum of 6 gives
  // kOutOfRange and keeps the old value and label.
  if (value < c->min || value > c->max) return ControlInput::kOutOfRange;
  c->number = value;
  // SpinButton_PaddSize_Change
  ShowPaddingLabel();
  return ControlInput::kDone;
}

// Selects by encoding code, not by row index; a code that no row holds gives kOutOfRange and keeps
// the current row.
ControlInput OptionsDialog::ChooseCode(std::u16string_view name, int32_t code) {
  FormControl* c = Mutable(name);
  if (c == nullptr || c->kind != ControlKind::DropDown || closed_) return ControlInput::kWrongKind;
  if (!c->enabled) return ControlInput::kDisabled;
  for (size_t i = 0; i < c->rows.size(); ++i) {
    if (c->rows[i].code == code) {
      c->number = static_cast<int32_t>(i);
      return ControlInput::kDone;
    }
  }
  return ControlInput::kOutOfRange;
}

// Page selection checks only the closed state and the range, not an enabled flag.
ControlInput OptionsDialog::SelectPage(int32_t page) {
  if (closed_) return ControlInput::kWrongKind;
  if (page < 0 || page >= kOptionsPageCount) return ControlInput::kOutOfRange;
  Mutable(u"MultiPage_Options")->number = page;
  return ControlInput::kDone;
}

// Returns kDone even when the click closes the dialog, so callers must read Closed() to learn
// that.
ControlInput OptionsDialog::Press(std::u16string_view name) {
  const FormControl* c = Find(name);
  if (c == nullptr || c->kind != ControlKind::Button || closed_) return ControlInput::kWrongKind;
  if (!c->enabled) return ControlInput::kDisabled;
  if (name == u"Button_OK") OkClick();
  else if (name == u"Button_Cancel") CancelClick();
  else if (name == u"Button_Help") HelpClick();
  else if (name == u"Button_CustomTemplateForRead") CustomTemplateClick();
  return ControlInput::kDone;
}

void OptionsDialog::CustomTemplateClick() {
  AddInState& s = State();
  std::u16string chosen;
  // Only a spreadsheet host with an application object gets the file dialog; otherwise chosen
  // stays empty and the click clears the custom template setting.
  HostApplication* app = (s.hostKind == kHostSpreadsheet && s.excelApp) ? s.excelApp->Workbooks() : nullptr;
  if (app != nullptr) {
    // The open-file dialog starts in the install folder; the current folder
    // of the process is put back afterwards.
    const std::u16string current = CurrentFolderGet();
    if (!s.installFolder.empty()) CurrentFolderSet(s.installFolder);
    // Hosts above version 11 are also offered the .xltx and .xltm template types.
    const std::u16string_view filter = s.hostVersion > 11
                                           ? u"Templates (*.xltx; *.xltm; *.xlt), *.xltx; *.xltm; *.xlt"
                                           : u"Templates Files (*.xlt), *.xlt";
    const std::u16string title =
        u"Select custom template to use with " + std::u16string(kProductName) + u" COM Add-in";
    const auto answer = app->GetOpenFilename(filter, 1, title);
    // The earlier current folder is put back only when it could be read; an empty result leaves
    // the install folder current.
    if (!current.empty()) CurrentFolderSet(current);
    // A cancelled file dialog gives an empty answer, which also clears the setting and shows the
    // built-in label.
    chosen = answer.value_or(u"");
  }
  // The choice is in force at once, whether the dialog is then confirmed or not.
  s.settings[READ_CustomTemplate] = chosen;
  Mutable(u"lbl_CustomTemplateForRead")->caption = chosen.empty() ? std::u16string(kBuiltInTemplate) : chosen;
}

// Writes every control back into the settings table, marks the settings as not yet saved and
// closes the dialog.
void OptionsDialog::OkClick() {
  AddInState& s = State();
  SettingsTable& t = s.settings;
  auto checked = [&](std::u16string_view name) { return Find(name)->checked; };
  auto text = [&](std::u16string_view name) -> const std::u16string& { return Find(name)->text; };
  auto code = [&](std::u16string_view name) {
    const FormControl& c = *Find(name);
    // A row index outside the rows stores kEncodingUtf16BomLE.
    return c.number >= 0 && c.number < static_cast<int32_t>(c.rows.size()) ? c.rows[c.number].code
                                                                             : int32_t{kEncodingUtf16BomLE};
  };

  t[READ_Outline] = checked(u"CheckBox_SubtotalsAndOutline");
  t[READ_UseColorsToFormat] = checked(u"CheckBox_UseColorsToFormat");
  const std::u16string& separator = text(u"TextBox_MultiField_Separator1");
  // An empty separator box stores the default separator rather than an empty text.
  t[VIEW_MultiField_Separator1] = separator.empty() ? std::u16string(1, kDefaultSeparator) : separator;
  t[WRITE_DefaultEncoding230] = code(u"combo_v230defaultEncoding");
  t[WRITE_DefaultEncoding240] = code(u"combo_v240defaultEncoding");
  t[WRITE_KeepExistingOtherFrames] = checked(u"CheckBox_KeepExistingOtherFrames");
  t[WRITE_PreserveFileTimes] = checked(u"CheckBox_PreserveFileTimes");
  t[WRITE_Compress] = checked(u"CheckBox_CompressFrames");
  t[WRITE_PaddSize] = Find(u"SpinButton_PaddSize")->number;
  t[PLAYLIST_OpenPlayListFolderAfterCreation] = checked(u"CheckBox_ShowPlayListFolder");
  // An unreadable code page becomes 0, which the box's tip describes as the system default ANSI
  // code page.
  s.codePage = CodePageFromText(text(u"TextBox_CodePage"));
  t[GENERAL_CodePage] = static_cast<int32_t>(s.codePage);
  const std::u16string proxy = TrimSpaces(text(u"TextBox_ProxyAddressPort"));
  t[WEB_Proxy] = proxy;
  // The proxy is stored as in use only when the check box is ticked and the trimmed address is not
  // empty.
  t[WEB_ProxyUse] = checked(u"CheckBox_UseProxyServer") && !proxy.empty();
  t[WEB_ProxyUserName] = TrimSpaces(text(u"TextBox_ProxyUserName"));
  t[WEB_ProxyUserPassword] = TrimSpaces(text(u"TextBox_ProxyPassword"));
  t[frmOptions_LastPageNum] = CurrentPage();
  s.settingsSaved = false;
  closed_ = true;
}

// Only the last page number is kept; all other edits are dropped, but a template already chosen
// with the template button stays in force.
void OptionsDialog::CancelClick() {
  State().settings[frmOptions_LastPageNum] = CurrentPage();
  closed_ = true;
}

void OptionsDialog::HelpClick() {
  const int32_t page = CurrentPage();
  // Page 2 shows topic 14 + 2 = 16.
  ShowHelpTopic(page >= 0 && page < kOptionsPageCount ? kFirstPageHelpTopic + page : kFallbackHelpTopic);
  // A missing help bundle is a configuration error, which disconnects the
  // add-in and releases the settings: the dialog cannot store anything then.
  if (!State().settings.Loaded()) closed_ = true;
}

void SetOptionsDialogUser(OptionsDialogUser* user) { g_user = user; }

void ShowOptionsDialog() {
  // Without loaded settings no dialog is built at all.
  if (!State().settings.Loaded()) return;
  OptionsDialog dialog;
  dialog.Initialize();
  if (g_user != nullptr) {
    // A user object drives the dialog through its event methods; without one the dialog's text
    // listing is printed.
    g_user->Work(dialog);
  } else {
    Screen().Print(OptionsDialogText(dialog));
  }
  // A dialog that OK, Cancel or the help check did not close is closed here.
  if (!dialog.Closed()) dialog.CloseWindow();
}

// Returns "" for a value outside the listed kinds.
const char16_t* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Pages: return u"pages";
    case ControlKind::Button: return u"button";
    case ControlKind::CheckBox: return u"check box";
    case ControlKind::TextBox: return u"text box";
    case ControlKind::Label: return u"label";
    case ControlKind::DropDown: return u"drop-down list";
    case ControlKind::SpinButton: return u"spin button";
    case ControlKind::Frame: return u"frame";
  }
  return u"";
}

// Lists the title, then each page with "(shown)" on the current one and its controls in vector
// order, then the page -1 buttons on one line. The page control itself is a page -1 control but
// not a button, so it is not listed.
std::u16string OptionsDialogText(const OptionsDialog& dialog) {
  std::u16string out = dialog.Title() + u"\n";
  for (int32_t page = 0; page < kOptionsPageCount; ++page) {
    out += u"Page " + Decimal(page) + u" " + QuotedText(OptionsDialog::PageCaption(page)) +
           (page == dialog.CurrentPage() ? u"  (shown)" : u"") + u"\n";
    for (const FormControl& c : dialog.Controls()) {
      if (c.page == page) out += ControlLine(c);
    }
  }
  out += u"Buttons:";
  for (const FormControl& c : dialog.Controls()) {
    if (c.page < 0 && c.kind == ControlKind::Button) out += u" " + c.name + u" " + QuotedText(c.caption);
  }
  return out + u"\n";
}

}  // namespace tagwell
