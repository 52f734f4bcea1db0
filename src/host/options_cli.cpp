// `tagwell options`: prints the options dialog's pages, controls and values, or
// works the dialog from the command line (--set CONTROL=VALUE, --template FILE,
// --cancel) the way a user would, then presses OK or Cancel.

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/addin.h"
#include "core/code_page.h"
#include "core/command_contexts.h"
#include "support/dialogs.h"
#include "core/options_dialog.h"
#include "host/answering_application.h"
#include "host/host_commands.h"
#include "listsheet/list_sheet.h"
#include "support/codepages.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {

// Runs the `options` command by working the options dialog as a user would. CLI parsing fills
// g_options, then RunOptions resolves every --set name against a blank dialog, checks any template
// file and reads any password, so a mistake stops the run before the dialog opens. It then
// installs a CommandLineUser and runs the options command; the dialog calls Work, which types the
// values in and presses Help, then Cancel, OK, or closes the window after printing the listing.
// After OK, ReportStored compares the opening values with a freshly initialized dialog. The
// template answer goes through Spreadsheet().openFileAnswer, which the picker reads when Work
// presses the template button.
constexpr std::u16string_view kPasswordBox = u"TextBox_ProxyPassword";

// Bound to the subcommand's options by OptionsCommand's define lambda, so it holds the parsed
// values when RunOptions and Work read them.
struct OptionsCommandLine {
  std::vector<std::string> sets;
  std::string templatePath;
  bool noTemplate = false;
  bool cancel = false;
  bool showHelp = false;
  bool passwordFromStdin = false;
};
OptionsCommandLine g_options;

// One --set, resolved before the dialog opens.
struct SetRequest {
  std::string given;  // as typed, for messages
  std::u16string control;
  std::u16string value;
};

std::string Utf8(std::u16string_view text) { return ToUtf8(text); }

std::string Quoted(std::u16string_view text) { return ToUtf8(QuotedText(text)); }

// Matching ignores case, so "Yes" and "ON" are true and "Off" is false; any other text, the empty
// string included, gives nullopt.
std::optional<bool> ParseFlag(std::u16string_view value) {
  for (const char16_t* yes : {u"1", u"true", u"yes", u"on"}) {
    if (EqualsNoCase(value, yes)) return true;
  }
  for (const char16_t* no : {u"0", u"false", u"no", u"off"}) {
    if (EqualsNoCase(value, no)) return false;
  }
  return std::nullopt;
}

// At most 9 characters keeps n inside int32_t: the largest accepted value is 999999999. A sign
// needs a digit after it, so "-" and "+" alone give nullopt and "+42" gives 42.
std::optional<int32_t> ParseInt(std::u16string_view value) {
  if (value.empty() || value.size() > 9) return std::nullopt;
  int32_t n = 0;
  size_t i = 0;
  const bool negative = value[0] == u'-';
  if (negative || value[0] == u'+') ++i;
  if (i == value.size()) return std::nullopt;
  for (; i < value.size(); ++i) {
    if (value[i] < u'0' || value[i] > u'9') return std::nullopt;
    n = n * 10 + (value[i] - u'0');
  }
  return negative ? -n : n;
}

// ---- Working the dialog ----

class CommandLineUser final : public OptionsDialogUser {
 public:
  // The dialog user that RunOptions installs with SetOptionsDialogUser around
  // RunCommand(kCmdOptions). The constructor takes the --set requests already resolved to control
  // names.
  CommandLineUser(std::vector<SetRequest> sets, std::optional<std::u16string> password, bool pickTemplate)
      : sets_(std::move(sets)), password_(std::move(password)), pickTemplate_(pickTemplate) {}

  // Becomes kExitUsage only through Fail. RunOptions returns it in preference to
  // LastCommandFailed.
  int status = kExitOk;

  void Work(OptionsDialog& dialog) override {
    // A copy of the values as the dialog opened, so that ReportStored can tell which stored values
    // changed.
    const OptionsDialog before = dialog;
    // Any --set, password or template answer means OK is pressed. Without any of them the dialog
    // is only listed and closed.
    const bool changes = !sets_.empty() || password_ || pickTemplate_;
    for (const SetRequest& set : sets_) {
      // The first rejected --set ends Work before any button is pressed, so later requests are not
      // tried.
      if (!Apply(dialog, set)) return Fail();
    }
    if (password_ && !Report(dialog.SetText(kPasswordBox, *password_), "the proxy password", dialog, kPasswordBox)) {
      return Fail();
    }
    if (pickTemplate_) {
      // The picker behind this button takes Spreadsheet().openFileAnswer, which is a path for
      // --template and empty for --no-template. Any result other than kDone is reported as a
      // disabled button.
      const ControlInput r = dialog.Press(u"Button_CustomTemplateForRead");
      if (r != ControlInput::kDone) {
        std::fprintf(stderr, "tagwell: the custom template button is disabled (the host is not a spreadsheet)\n");
        return Fail();
      }
    }
    if (g_options.showHelp) {
      dialog.Press(u"Button_Help");
      if (dialog.Closed()) return;  // no usable help bundle: the add-in has disconnected
    }
    // Cancel is checked before changes, so with --cancel the --set values are typed in but Cancel
    // is pressed.
    if (g_options.cancel) {
      dialog.Press(u"Button_Cancel");
      std::fprintf(stderr, "tagwell: options cancelled\n");
    } else if (changes) {
      dialog.Press(u"Button_OK");
      ReportStored(before, dialog);
    } else {
      if (!g_options.showHelp) {
        Screen().Print(OptionsDialogText(dialog) +
                       u"Set a control with --set NAME=VALUE (its name or the short name in parentheses); "
                       u"page takes 0-3 or the page's caption.\n");
      }
      dialog.CloseWindow();
    }
  }

 private:
  // After OK: every value that now differs from what the dialog showed on
  // opening, as the next opening shows it, and a note for each value the user
  // gave that the dialog stored otherwise.
  void ReportStored(const OptionsDialog& before, const OptionsDialog& entered) {
    OptionsDialog stored;
    stored.Initialize();
    std::string changed;
    for (const FormControl& now : stored.Controls()) {
      const FormControl* old = before.Find(now.name);
      // Skips controls that hold no stored value, controls that did not exist on opening, and
      // values that did not change.
      if (!HoldsValue(now) || old == nullptr || SameValue(*old, now)) continue;
      // The only label that passes HoldsValue is lbl_CustomTemplateForRead, so every label here is
      // reported as "custom template".
      const std::u16string name = now.kind == ControlKind::Label ? u"custom template"
                                  : now.shortName.empty()         ? now.name
                                                                  : now.shortName;
      changed += "  " + Utf8(name) + " = " + Utf8(ControlValueText(now)) + "\n";
    }
    if (changed.empty()) {
      std::fprintf(stderr, "tagwell: options stored (no value changed)\n");
    } else {
      std::fprintf(stderr, "tagwell: options stored:\n%s", changed.c_str());
    }
    // Compares each value as typed (the dialog after OK) with what was stored. For example,
    // proxy-use=1 without a proxy address is stored unchecked and gets the proxy note.
    for (const SetRequest& set : sets_) {
      const FormControl* given = entered.Find(set.control);
      const FormControl* kept = stored.Find(set.control);
      if (given == nullptr || kept == nullptr || SameValue(*given, *kept)) continue;
      std::fprintf(stderr, "tagwell: note: --set %s was stored as %s: %s\n", set.given.c_str(),
                   Utf8(ControlValueText(*kept)).c_str(), StoredOtherwiseReason(set.control).c_str());
    }
    const uint32_t codePage = ChosenTagCodePage();
    // Code page 0 stands for the locale's default, so there is nothing to warn about.
    if (codePage != 0 && !QualifiesForTagText(codePage)) {
      const auto ansi = SystemCodePages().Info(kCodePageAnsi);
      std::fprintf(stderr,
                   "tagwell: note: code page %u cannot hold 8-bit tag text (it is not installed, or does not keep "
                   "ASCII as it is); commands use the locale's default%s instead\n",
                   codePage, ansi ? (" " + std::to_string(ansi->number)).c_str() : "");
    }
  }

  // The controls whose value is stored: the template's label shows its path.
  static bool HoldsValue(const FormControl& c) {
    switch (c.kind) {
      case ControlKind::CheckBox:
      case ControlKind::TextBox:
      case ControlKind::DropDown:
      case ControlKind::SpinButton:
      case ControlKind::Pages:
        return true;
      default:
        return c.name == u"lbl_CustomTemplateForRead";
    }
  }

  // Compares all three value fields for every kind. The caption counts only for labels, because
  // the template label's caption is its value.
  static bool SameValue(const FormControl& a, const FormControl& b) {
    return a.checked == b.checked && a.text == b.text && a.number == b.number &&
           (a.kind != ControlKind::Label || a.caption == b.caption);
  }

  // Why the dialog's OK stores a control otherwise than it was given.
  static std::string StoredOtherwiseReason(std::u16string_view control) {
    if (control == u"CheckBox_UseProxyServer") {
      return "proxy use stays off without a proxy address (give --set proxy=HOST[:PORT] as well)";
    }
    if (control == u"TextBox_CodePage") {
      return "a code page is a number from 1 to 65535; anything else is 0, the locale's default";
    }
    if (control == u"TextBox_MultiField_Separator1") return "an empty separator is the default one";
    if (control == u"TextBox_ProxyAddressPort" || control == u"TextBox_ProxyUserName") {
      return "blanks around the text are removed";
    }
    return "the dialog changed it";
  }

  void Fail() {
    status = kExitUsage;
    std::fprintf(stderr, "tagwell: nothing was changed\n");
  }

  // Returns whether the run may go on. A truncated text is kept with a message, while a disabled
  // control, an out-of-range value or a wrong kind stops it. The hint for a disabled control
  // depends on its page: 3 is the proxy page, 0 needs a spreadsheet host.
  bool Report(ControlInput r, const std::string& what, const OptionsDialog& dialog, std::u16string_view name) {
    const FormControl* c = dialog.Find(name);
    switch (r) {
      case ControlInput::kDone:
        return true;
      case ControlInput::kTruncated:
        std::fprintf(stderr, "tagwell: %s takes at most %d character%s; %s was kept\n", Utf8(name).c_str(),
                     c->maxLength, c->maxLength == 1 ? "" : "s", c->masked ? "the start" : Quoted(c->text).c_str());
        return true;
      case ControlInput::kDisabled:
        std::fprintf(stderr, "tagwell: %s is disabled%s\n", what.c_str(),
                     c && c->page == 3 ? " (set proxy-use=1 before the proxy fields)"
                                       : c && c->page == 0 ? " (the host is not a spreadsheet)" : "");
        return false;
      case ControlInput::kOutOfRange:
      case ControlInput::kWrongKind:
        std::fprintf(stderr, "tagwell: %s: value not offered by %s\n", what.c_str(), Utf8(name).c_str());
        return false;
    }
    return false;
  }

  bool Apply(OptionsDialog& dialog, const SetRequest& set) {
    // Find finds the control because RunOptions took set.control from the controls of an options
    // dialog.
    const FormControl& c = *dialog.Find(set.control);
    const std::string what = "--set " + set.given;
    ControlInput r = ControlInput::kWrongKind;
    switch (c.kind) {
      case ControlKind::CheckBox: {
        const auto flag = ParseFlag(set.value);
        if (!flag) {
          std::fprintf(stderr, "tagwell: %s: a check box takes true/false, 1/0, yes/no or on/off\n", what.c_str());
          return false;
        }
        r = dialog.SetChecked(set.control, *flag);
        break;
      }
      case ControlKind::TextBox:
        r = dialog.SetText(set.control, set.value);
        break;
      case ControlKind::SpinButton: {
        const auto n = ParseInt(set.value);
        // A value that is not a number is reported the same way as one outside the spin button's
        // range.
        r = n ? dialog.SetSpin(set.control, *n) : ControlInput::kOutOfRange;
        if (r == ControlInput::kOutOfRange) {
          std::fprintf(stderr, "tagwell: %s: the spin button goes from %d to %d\n", what.c_str(), c.min, c.max);
          return false;
        }
        // The note only appears when the spin button accepted the value 1.
        if (r == ControlInput::kDone && *n == 1) {
          std::fprintf(stderr, "tagwell: note: padding level 1 lasts until the next Write of this run; "
                               "the next start of tagwell uses 4\n");
        }
        break;
      }
      case ControlKind::DropDown: {
        // A row whose name matches overrides the numeric reading, so "2" is code 2 unless some row
        // is named "2". A value that is neither a number nor a row name gives kOutOfRange.
        std::optional<int32_t> code = ParseInt(set.value);
        for (const ComboRow& row : c.rows) {
          if (EqualsNoCase(row.name, set.value)) code = row.code;
        }
        r = code ? dialog.ChooseCode(set.control, *code) : ControlInput::kOutOfRange;
        if (r == ControlInput::kOutOfRange) {
          std::string choices;
          for (const ComboRow& row : c.rows) choices += " " + std::to_string(row.code) + " " + Quoted(row.name);
          std::fprintf(stderr, "tagwell: %s: choose one of%s\n", what.c_str(), choices.c_str());
          return false;
        }
        break;
      }
      case ControlKind::Pages: {
        std::optional<int32_t> page = ParseInt(set.value);
        // As with drop-downs, a matching page caption overrides a number; the last match wins.
        for (int32_t p = 0; p < kOptionsPageCount; ++p) {
          if (EqualsNoCase(OptionsDialog::PageCaption(p), set.value)) page = p;
        }
        r = page ? dialog.SelectPage(*page) : ControlInput::kOutOfRange;
        if (r == ControlInput::kOutOfRange) {
          std::fprintf(stderr, "tagwell: %s: pages are 0 Read, 1 Write, 2 General, 3 Web\n", what.c_str());
          return false;
        }
        break;
      }
      default:
        std::fprintf(stderr, "tagwell: %s: %s is a %s and takes no value%s\n", what.c_str(), Utf8(c.name).c_str(),
                     Utf8(ControlKindName(c.kind)).c_str(),
                     c.name == u"Button_CustomTemplateForRead" || c.name == u"lbl_CustomTemplateForRead"
                         ? " (give --template FILE or --no-template)"
                         : "");
        return false;
    }
    return Report(r, what, dialog, set.control);
  }

  std::vector<SetRequest> sets_;
  std::optional<std::u16string> password_;
  bool pickTemplate_;
};

// Reads one line from standard input without echoing it on a terminal.
std::optional<std::u16string> ReadPassword() {
  // Echo is turned off only on a terminal. Piped input is read as it comes, and no prompt is shown
  // for it.
  const bool tty = isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::fprintf(stderr, "Proxy password: ");
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  // Only end of input with nothing read gives nullopt. An empty line that was read gives an empty
  // password, and a last line without a newline is still taken.
  if (!got && line.empty()) return std::nullopt;
  // Drops the carriage return of a CRLF line ending, so it does not become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return FromUtf8(line);
}

// Whether a Read can take its list sheet from the template; says why not.
// Only a spreadsheet host has templates (elsewhere the button is disabled).
bool TemplateUsable(const std::u16string& path) {
  // Other hosts are not checked here. Their template button is disabled, and Work reports that.
  if (ConnectedHostKind() != kHostSpreadsheet) return true;
  const char* why = nullptr;
  CommandContext command = MakeCommandContext();
  switch (CheckListTemplate(MakeListContext(command), path)) {
    case TemplateFit::kListSheet: return true;
    case TemplateFit::kUnreadable: why = "cannot be read"; break;
    case TemplateFit::kNotWorkbook: why = "is not a workbook or template (.xlsx, .xltx, .xlsm, .xltm)"; break;
    case TemplateFit::kNoListSheet:
      why = "has no list sheet: its first sheet needs a header range named kzr_Header over several columns "
            "and named columns, kzr_FileNameFull among them (a list saved by tagwell read has them)";
      break;
  }
  std::fprintf(stderr, "tagwell: the template %s %s; nothing was changed\n", ToUtf8(path).c_str(), why);
  return false;
}

int RunOptions() {
  // Resolve the names first, so that a mistake changes nothing.
  const OptionsDialog design;
  std::vector<SetRequest> sets;
  for (const std::string& arg : g_options.sets) {
    const size_t eq = arg.find('=');
    // eq == 0 rejects an empty control name. An empty value ("width=") is allowed and handed to
    // the control.
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "tagwell: --set takes CONTROL=VALUE, not %s\n", arg.c_str());
      return kExitUsage;
    }
    const std::u16string name = FromUtf8(arg.substr(0, eq));
    const FormControl* control = nullptr;
    for (const FormControl& c : design.Controls()) {
      // Names compare without case against the full name or the short name. If several controls
      // match, the last one wins.
      if (EqualsNoCase(c.name, name) || (!c.shortName.empty() && EqualsNoCase(c.shortName, name))) control = &c;
    }
    if (control == nullptr) {
      std::fprintf(stderr, "tagwell: no control %s in the options dialog (tagwell options lists them)\n",
                   arg.substr(0, eq).c_str());
      return kExitUsage;
    }
    if (control->name == kPasswordBox) {
      // Arguments are visible to every user of the machine (ps, /proc).
      std::fprintf(stderr,
                   "tagwell: the proxy password is not taken on the command line, where others can see it; "
                   "give --proxy-password-stdin\n");
      return kExitUsage;
    }
    // Keeps the control's own name, so that Apply and ReportStored can find it whatever spelling
    // was typed.
    sets.push_back({arg, control->name, FromUtf8(arg.substr(eq + 1))});
  }

  bool pickTemplate = false;
  if (!g_options.templatePath.empty()) {
    std::u16string path = FromUtf8(g_options.templatePath);
    std::error_code ec;
    if (!PathFull(path) || !std::filesystem::is_regular_file(ToUtf8(path), ec)) {
      std::fprintf(stderr, "tagwell: %s is not a file\n", g_options.templatePath.c_str());
      return kExitUsage;
    }
    if (!TemplateUsable(path)) return kExitUsage;
    // The answer the open-file picker gives when Work presses the custom template button.
    Spreadsheet().openFileAnswer = path;
    pickTemplate = true;
  } else if (g_options.noTemplate) {
    Spreadsheet().openFileAnswer.reset();  // the picker is cancelled: the built-in layout
    pickTemplate = true;
  }

  std::optional<std::u16string> password;
  if (g_options.passwordFromStdin) {
    password = ReadPassword();
    if (!password) {
      std::fprintf(stderr, "tagwell: no proxy password on standard input\n");
      return kExitUsage;
    }
  }

  CommandLineUser user(std::move(sets), std::move(password), pickTemplate);
  // The user is a local object, so it is installed only for the command and removed right after
  // it.
  SetOptionsDialogUser(&user);
  RunCommand(kCmdOptions);
  SetOptionsDialogUser(nullptr);
  // A usage failure from Work comes first; otherwise the command's own result decides.
  if (user.status != kExitOk) return user.status;
  return LastCommandFailed() ? kExitCommandFailed : kExitOk;
}

HostCommand OptionsCommand() {
  HostCommand c;
  c.name = "options";
  c.help = "Show the options, or change them as in the options dialog";
  // Run calls this only when "options" is among the arguments, so these options exist only for
  // this subcommand.
  c.define = [](CLI::App& sub) {
    sub.add_option("--set", g_options.sets,
                   "Set a control: NAME=VALUE (control name or short name; tagwell options lists them); "
                   "then OK is pressed");
    auto* tmpl = sub.add_option("--template", g_options.templatePath,
                                "Answer the custom template button with this workbook template");
    sub.add_flag("--no-template", g_options.noTemplate,
                 "Cancel the custom template picker: new lists use the built-in layout")
        ->excludes(tmpl);
    sub.add_flag("--cancel", g_options.cancel, "Press Cancel instead of OK (only the page shown is kept)");
    sub.add_flag("--show-help", g_options.showHelp, "Press Help: show the help page of the page shown");
    sub.add_flag("--proxy-password-stdin", g_options.passwordFromStdin,
                 "Read the proxy password from standard input (never give it as an argument)");
  };
  c.run = RunOptions;
  return c;
}

const RegisterHostCommand kOptions{OptionsCommand()};

}  // namespace
}  // namespace tagwell
