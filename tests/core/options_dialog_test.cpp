// The options dialog driven as a user would: filling from the settings, the
// proxy and padding events, OK storing every control, Cancel and the close box
// storing nothing, the template picker, the host-dependent page and Help.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "common/fake_workbook.h"
#include "core/help_topics.h"
#include "core/options_dialog.h"
#include "core/settings.h"
#include "fake_host.h"
#include "support/paths.h"
#include "support/text.h"
#include "tags/text_encoding.h"

namespace tagwell::testing {
namespace {

// A spreadsheet host whose workbook model answers the open-file dialog.
class SheetHost : public OfficeApplication {
 public:
  // Qualified to take the workbook model from common/fake_workbook.h rather than
  // testing::FakeApplication; it records each open-file request in dialogRequests and answers with
  // openFileAnswer.
  tagwell::FakeApplication workbooks;
  std::u16string Version() override { return u"16.0"; }
  std::u16string SysCmd(int32_t) override { return u""; }
  int32_t MainWindow() override { return 1; }
  CommandBarControl* FindControl(int32_t) override { return nullptr; }
  HostApplication* Workbooks() override { return &workbooks; }
};

// Stands for the user: Work runs the script once on the open dialog, and the scripts here end it
// by pressing a button or closing the window.
class ScriptedUser : public OptionsDialogUser {
 public:
  explicit ScriptedUser(std::function<void(OptionsDialog&)> script) : script_(std::move(script)) {}
  void Work(OptionsDialog& dialog) override { script_(dialog); }

 private:
  std::function<void(OptionsDialog&)> script_;
};

class OptionsDialogTest : public ::testing::Test {
 protected:
  // Each test begins with a spreadsheet host; DatabaseHostDisablesTheReadPage calls Start again
  // for a database host.
  void SetUp() override { Start(kHostSpreadsheet); }

  // A fresh load of the add-in: tables, host and the settings from the file.
  void Start(int32_t hostKind) {
    // ResetState clears the tables too, so the text encodings are rebuilt before the settings
    // load; excelApp is set only for a spreadsheet host, and the install folder ends in a slash.
    ResetState();
    AddInState& s = State();
    s.tables.encodings = MakeTextEncodingTables();
    s.hostKind = hostKind;
    s.hostVersion = 16;
    s.excelApp = hostKind == kHostSpreadsheet ? &host : nullptr;
    s.installFolder = FromUtf8(env.folder.string() + "/");
    LoadSettingsStage();
  }

  // Opens the dialog as CommandId 5 does, with `script` as the user.
  void Open(std::function<void(OptionsDialog&)> script) {
    // The user is installed only for this one ShowOptionsDialog call and removed before the stack
    // object dies, so a later ShowOptionsDialog with no user prints the dialog instead.
    ScriptedUser user(std::move(script));
    SetOptionsDialogUser(&user);
    ShowOptionsDialog();
    SetOptionsDialogUser(nullptr);
  }

  // What the dialog shows right after it opens.
  OptionsDialog Shown() {
    OptionsDialog copy;
    Open([&](OptionsDialog& d) {
      // Copies the dialog as first shown; Cancel then closes it without storing any control.
      copy = d;
      d.Press(u"Button_Cancel");
    });
    return copy;
  }

  std::string RegFile() const {
    // The whole settings file, so tests can compare it byte for byte or look for one written
    // value.
    std::ifstream in(env.folder / "registry.reg");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Ends the load (saving changed settings) and starts a new one.
  void Restart() {
    // Writes the file only when settings changed, then reloads the add-in from it.
    SaveSettingsIfChanged();
    Start(State().hostKind);
  }

  CoreEnvironment env;
  SheetHost host;
};

const FormControl& Get(const OptionsDialog& d, std::u16string_view name) {
  // A missing control fails the test but returns a static default control, so the checks that
  // follow read its empty fields instead of dereferencing null.
  const FormControl* c = d.Find(name);
  EXPECT_NE(c, nullptr) << ToUtf8(name);
  static const FormControl none;
  return c ? *c : none;
}

TEST_F(OptionsDialogTest, OpensWithTheDefaultsOnTheFirstPage) {
  const OptionsDialog d = Shown();
  EXPECT_EQ(d.Title(), u"tagwell: Options");
  EXPECT_EQ(d.CurrentPage(), 0);
  EXPECT_FALSE(Get(d, u"CheckBox_SubtotalsAndOutline").checked);
  EXPECT_EQ(Get(d, u"TextBox_MultiField_Separator1").text, u"\u25CF");
  EXPECT_EQ(Get(d, u"lbl_CustomTemplateForRead").caption, u"<Built-In>");
  EXPECT_TRUE(Get(d, u"CheckBox_KeepExistingOtherFrames").checked);
  EXPECT_TRUE(Get(d, u"CheckBox_PreserveFileTimes").checked);
  EXPECT_EQ(Get(d, u"SpinButton_PaddSize").number, 4);
  // The label follows the spin value: "v2.x tag padding " followed by the number.
  EXPECT_EQ(Get(d, u"lbl_PaddSize").caption, u"v2.x tag padding 4");
  EXPECT_EQ(Get(d, u"TextBox_CodePage").text, u"0");
  EXPECT_TRUE(Get(d, u"CheckBox_ShowPlayListFolder").checked);

  // The encoding lists show the names of the text encodings, the value is the code.
  const FormControl& v23 = Get(d, u"combo_v230defaultEncoding");
  // number is the selected row and the stored setting is that row's code, so the defaults 3 and 5
  // are read through rows.
  const FormControl& v24 = Get(d, u"combo_v240defaultEncoding");
  ASSERT_EQ(v23.rows.size(), 3u);
  ASSERT_EQ(v24.rows.size(), 5u);
  EXPECT_EQ(v23.rows[0].name, u"8-bit");
  EXPECT_EQ(v24.rows[4].name, u"Unicode UTF-8");
  EXPECT_EQ(v23.rows[v23.number].code, 3);
  EXPECT_EQ(v24.rows[v24.number].code, 5);

  // Proxy use is off: its labels and boxes are disabled, the boxes transparent.
  EXPECT_FALSE(Get(d, u"CheckBox_UseProxyServer").checked);
  for (const char16_t* name : {u"Label_ProxyAddressPort", u"TextBox_ProxyAddressPort", u"Label_ProxyUserName",
                               u"TextBox_ProxyUserName", u"Label_ProxyPassword", u"TextBox_ProxyPassword"}) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_FALSE(Get(d, name).enabled);
  }
  EXPECT_FALSE(Get(d, u"TextBox_ProxyAddressPort").opaque);
  EXPECT_TRUE(Get(d, u"TextBox_ProxyPassword").masked);
}

TEST_F(OptionsDialogTest, OkStoresEveryControlAndTheValuesComeBackAfterARestart) {
  Open([](OptionsDialog& d) {
    // Each input returns kDone because every control is enabled and each value fits.
    EXPECT_EQ(d.SetChecked(u"CheckBox_SubtotalsAndOutline", true), ControlInput::kDone);
    EXPECT_EQ(d.SetChecked(u"CheckBox_UseColorsToFormat", true), ControlInput::kDone);
    EXPECT_EQ(d.SetText(u"TextBox_MultiField_Separator1", u";"), ControlInput::kDone);
    EXPECT_EQ(d.ChooseCode(u"combo_v230defaultEncoding", 1), ControlInput::kDone);
    EXPECT_EQ(d.ChooseCode(u"combo_v240defaultEncoding", 4), ControlInput::kDone);
    EXPECT_EQ(d.SetChecked(u"CheckBox_PreserveFileTimes", false), ControlInput::kDone);
    EXPECT_EQ(d.SetChecked(u"CheckBox_CompressFrames", true), ControlInput::kDone);
    EXPECT_EQ(d.SetSpin(u"SpinButton_PaddSize", 6), ControlInput::kDone);
    EXPECT_EQ(d.SetChecked(u"CheckBox_ShowPlayListFolder", false), ControlInput::kDone);
    EXPECT_EQ(d.SetText(u"TextBox_CodePage", u"1251"), ControlInput::kDone);
    EXPECT_EQ(d.SetChecked(u"CheckBox_UseProxyServer", true), ControlInput::kDone);
    // Proxy texts are trimmed when stored: "  proxy.lan:3128 " becomes "proxy.lan:3128".
    EXPECT_EQ(d.SetText(u"TextBox_ProxyAddressPort", u"  proxy.lan:3128 "), ControlInput::kDone);
    EXPECT_EQ(d.SetText(u"TextBox_ProxyUserName", u" me "), ControlInput::kDone);
    EXPECT_EQ(d.SetText(u"TextBox_ProxyPassword", u" s3cret "), ControlInput::kDone);
    EXPECT_EQ(d.SelectPage(1), ControlInput::kDone);
    EXPECT_EQ(d.Press(u"Button_OK"), ControlInput::kDone);
    EXPECT_TRUE(d.Closed());
  });
  const SettingsTable& t = State().settings;
  // OK changed the table but nothing is written yet, so settingsSaved stays false until
  // SaveSettingsIfChanged.
  EXPECT_FALSE(State().settingsSaved);
  EXPECT_EQ(State().codePage, 1251u);
  EXPECT_EQ(t.Text(WEB_Proxy), u"proxy.lan:3128");
  EXPECT_EQ(t.Text(WEB_ProxyUserName), u"me");
  EXPECT_EQ(t.Text(WEB_ProxyUserPassword), u"s3cret");
  // The page selected before OK is stored too.
  EXPECT_EQ(t.Int(frmOptions_LastPageNum), 1);

  // Saves and reloads; every control below shows what OK stored.
  Restart();
  const OptionsDialog d = Shown();
  EXPECT_TRUE(Get(d, u"CheckBox_SubtotalsAndOutline").checked);
  EXPECT_TRUE(Get(d, u"CheckBox_UseColorsToFormat").checked);
  EXPECT_EQ(Get(d, u"TextBox_MultiField_Separator1").text, u";");
  const FormControl& v23 = Get(d, u"combo_v230defaultEncoding");
  const FormControl& v24 = Get(d, u"combo_v240defaultEncoding");
  EXPECT_EQ(v23.rows[v23.number].code, 1);
  EXPECT_EQ(v24.rows[v24.number].code, 4);
  EXPECT_FALSE(Get(d, u"CheckBox_PreserveFileTimes").checked);
  EXPECT_TRUE(Get(d, u"CheckBox_CompressFrames").checked);
  EXPECT_EQ(Get(d, u"SpinButton_PaddSize").number, 6);
  EXPECT_FALSE(Get(d, u"CheckBox_ShowPlayListFolder").checked);
  EXPECT_TRUE(Get(d, u"CheckBox_UseProxyServer").checked);
  EXPECT_TRUE(Get(d, u"TextBox_ProxyAddressPort").enabled);
  EXPECT_EQ(Get(d, u"TextBox_ProxyAddressPort").text, u"proxy.lan:3128");
  EXPECT_EQ(Get(d, u"TextBox_ProxyPassword").text, u"s3cret");
  // The code page is kept like every other option and is in force after the
  // restart; the page shown does not outlive the load.
  EXPECT_EQ(Get(d, u"TextBox_CodePage").text, u"1251");
  EXPECT_EQ(State().codePage, 1251u);
  EXPECT_EQ(d.CurrentPage(), 0);
}

TEST_F(OptionsDialogTest, CodePageTextsBecomeACodePageOrZero) {
  struct Case {
    std::u16string typed;
    uint32_t stored;
  } cases[] = {
      {u"1252", 1252}, {u"932", 932},   {u" 437 ", 437},  {u"65535", 65535}, {u"65536", 0},
      {u"99999", 0},   {u"abc", 0},     {u"12a", 0},      {u"-1", 0},        {u"0", 0},
      {u"", 0},        {u"1.5", 0},
      // Only five characters go into the box: the sixth is never typed.
      {u"123456", 12345},
  };
  // " 437 " is trimmed to 437; 65535 is the largest kept and 65536 gives 0; any non-digit, sign or
  // point gives 0; "123456" loses its sixth digit to the five-character box and stores 12345.
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.typed));
    // Starts from 850 each time, so a stored 0 shows the text was turned into 0 and not left
    // unapplied.
    State().codePage = 850;
    Open([&](OptionsDialog& d) {
      d.SetText(u"TextBox_CodePage", c.typed);
      d.Press(u"Button_OK");
    });
    EXPECT_EQ(State().codePage, c.stored);
  }
}

TEST_F(OptionsDialogTest, EncodingsNotOfferedShowAndStoreCodeThree) {
  struct Case {
    int setting;
    int32_t stored;
    int32_t shownAndSaved;
  } cases[] = {
      {WRITE_DefaultEncoding230, 5, 3}, {WRITE_DefaultEncoding230, 0, 3}, {WRITE_DefaultEncoding230, 2, 2},
      {WRITE_DefaultEncoding240, 4, 4}, {WRITE_DefaultEncoding240, 9, 3}, {WRITE_DefaultEncoding240, -1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // A code outside a list is shown as 3 and OK saves that 3: v2.3 stored 5 or 0 becomes 3 while
    // 2 stays, and v2.4 stored 9 or -1 becomes 3 while 4 stays.
    State().settings[c.setting] = c.stored;
    const std::u16string name =
        c.setting == WRITE_DefaultEncoding230 ? u"combo_v230defaultEncoding" : u"combo_v240defaultEncoding";
    Open([&](OptionsDialog& d) {
      const FormControl& combo = Get(d, name);
      EXPECT_EQ(combo.rows[combo.number].code, c.shownAndSaved);
      d.Press(u"Button_OK");
    });
    EXPECT_EQ(State().settings.Int(c.setting), c.shownAndSaved);
  }
}

TEST_F(OptionsDialogTest, ProxyBoxEnablesItsFieldsAndAnEmptyAddressSwitchesItOff) {
  Open([](OptionsDialog& d) {
    // A disabled field takes nothing until the box is ticked.
    EXPECT_EQ(d.SetText(u"TextBox_ProxyAddressPort", u"proxy:80"), ControlInput::kDisabled);
    d.SetChecked(u"CheckBox_UseProxyServer", true);
    for (const char16_t* name : {u"Label_ProxyAddressPort", u"TextBox_ProxyAddressPort", u"TextBox_ProxyUserName",
                                 u"Label_ProxyPassword", u"TextBox_ProxyPassword"}) {
      EXPECT_TRUE(Get(d, name).enabled) << ToUtf8(name);
    }
    EXPECT_TRUE(Get(d, u"TextBox_ProxyUserName").opaque);
    // Whitespace alone is empty once trimmed, and an empty address turns proxy use off when OK
    // stores it.
    EXPECT_EQ(d.SetText(u"TextBox_ProxyAddressPort", u"   "), ControlInput::kDone);
    d.Press(u"Button_OK");
  });
  EXPECT_FALSE(State().settings.Flag(WEB_ProxyUse));
  EXPECT_EQ(State().settings.Text(WEB_Proxy), u"");

  const OptionsDialog d = Shown();
  EXPECT_FALSE(Get(d, u"CheckBox_UseProxyServer").checked);
  EXPECT_FALSE(Get(d, u"TextBox_ProxyAddressPort").enabled);

  // Unticking disables them again; what they hold is still stored.
  State().settings[WEB_ProxyUse] = true;
  Open([](OptionsDialog& d) {
    d.SetText(u"TextBox_ProxyAddressPort", u"proxy:80");
    d.SetChecked(u"CheckBox_UseProxyServer", false);
    EXPECT_FALSE(Get(d, u"TextBox_ProxyAddressPort").enabled);
    EXPECT_FALSE(Get(d, u"TextBox_ProxyAddressPort").opaque);
    d.Press(u"Button_OK");
  });
  EXPECT_FALSE(State().settings.Flag(WEB_ProxyUse));
  EXPECT_EQ(State().settings.Text(WEB_Proxy), u"proxy:80");
}

TEST_F(OptionsDialogTest, CancelAndTheCloseBoxChangeNothingButCancelKeepsThePage) {
  // The settings file as it was before any dialog, for the final comparison.
  const std::string before = RegFile();
  auto changeEverything = [](OptionsDialog& d) {
    d.SetChecked(u"CheckBox_SubtotalsAndOutline", true);
    d.SetText(u"TextBox_CodePage", u"1251");
    d.SetSpin(u"SpinButton_PaddSize", 2);
    d.SetChecked(u"CheckBox_UseProxyServer", true);
    d.SetText(u"TextBox_ProxyAddressPort", u"proxy:80");
    d.SelectPage(2);
  };
  Open([&](OptionsDialog& d) {
    changeEverything(d);
    // Cancel stores no control, and the settings stay marked saved.
    d.Press(u"Button_Cancel");
  });
  const SettingsTable& t = State().settings;
  EXPECT_TRUE(State().settingsSaved);
  EXPECT_FALSE(t.Flag(READ_Outline));
  EXPECT_EQ(t.Int(WRITE_PaddSize), 4);
  EXPECT_FALSE(t.Flag(WEB_ProxyUse));
  EXPECT_EQ(t.Text(WEB_Proxy), u"");
  EXPECT_EQ(State().codePage, 0u);
  // The page chosen before Cancel is kept, and the next opening shows it.
  EXPECT_EQ(t.Int(frmOptions_LastPageNum), 2);
  EXPECT_EQ(Shown().CurrentPage(), 2);

  Open([&](OptionsDialog& d) {
    changeEverything(d);
    d.SelectPage(3);
    // The close box stores neither controls nor the page: page 3 was chosen but 2 remains.
    d.CloseWindow();
  });
  EXPECT_FALSE(t.Flag(READ_Outline));
  EXPECT_EQ(t.Int(frmOptions_LastPageNum), 2);

  // A user who never answers (the default front-end) changes nothing either.
  ShowOptionsDialog();
  EXPECT_TRUE(State().settingsSaved);
  SaveSettingsIfChanged();
  // Nothing was marked changed, so saving leaves the file byte-identical to before.
  EXPECT_EQ(RegFile(), before);
}

TEST_F(OptionsDialogTest, UnansweredDialogIsPrintedWithThePasswordMasked) {
  State().settings[WEB_ProxyUse] = true;
  State().settings[WEB_ProxyUserPassword] = std::u16string(u"hunter2");
  State().settings[frmOptions_LastPageNum] = 3;
  ShowOptionsDialog();
  const std::string text = ToUtf8(env.screen.printed);
  // The printed layout starts with the title line, marks page 3 "Web" as shown, and lists the
  // password box masked with its limit, never the stored password.
  EXPECT_EQ(text.rfind("tagwell: Options\n", 0), 0u) << text;
  EXPECT_NE(text.find("Page 3 \"Web\"  (shown)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TextBox_ProxyPassword (proxy-password)"), std::string::npos) << text;
  EXPECT_NE(text.find("= ********  (at most 255 characters)"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_NE(text.find("lbl_PaddSize"), std::string::npos) << text;
  EXPECT_TRUE(State().settingsSaved);
  // Printing stores nothing and leaves the stored page at 3.
  EXPECT_EQ(State().settings.Int(frmOptions_LastPageNum), 3);
}

TEST_F(OptionsDialogTest, PaddingOneHoldsForThisLoadOnly) {
  Open([](OptionsDialog& d) {
    // The spin takes 1 to 6 only: 0 and 7 are rejected and leave both value and label at 4.
    EXPECT_EQ(d.SetSpin(u"SpinButton_PaddSize", 0), ControlInput::kOutOfRange);
    EXPECT_EQ(d.SetSpin(u"SpinButton_PaddSize", 7), ControlInput::kOutOfRange);
    EXPECT_EQ(Get(d, u"lbl_PaddSize").caption, u"v2.x tag padding 4");
    EXPECT_EQ(d.SetSpin(u"SpinButton_PaddSize", 1), ControlInput::kDone);
    EXPECT_EQ(Get(d, u"lbl_PaddSize").caption, u"v2.x tag padding 1");
    d.Press(u"Button_OK");
  });
  // Value 1 is stored in the table and, at the restart below, written to the file as dword 1.
  EXPECT_EQ(State().settings.Int(WRITE_PaddSize), 1);
  Restart();
  EXPECT_NE(RegFile().find("\"WRITE_PaddSize\"=dword:00000001\n"), std::string::npos);
  // The next load still brings back 4 although the file holds 1.
  EXPECT_EQ(State().settings.Int(WRITE_PaddSize), 4);
  EXPECT_EQ(Get(Shown(), u"SpinButton_PaddSize").number, 4);
}

TEST_F(OptionsDialogTest, SeparatorTakesOneCharacterAndFallsBackWhenEmpty) {
  struct Case {
    std::u16string typed;
    ControlInput input;
    std::u16string stored;
  } cases[] = {
      {u"|", ControlInput::kDone, u"|"},
      {u"", ControlInput::kDone, u"\u25CF"},
      {u"ab", ControlInput::kTruncated, u"a"},
      // A character outside the BMP does not fit: no half of it is kept.
      {u"\U0001F3B5", ControlInput::kTruncated, u"\u25CF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.typed));
    Open([&](OptionsDialog& d) {
      // The box takes one UTF-16 unit: "ab" is cut to "a" and reported kTruncated, an empty box
      // stores the default U+25CF, and a character outside the BMP, needing two units, is dropped
      // whole so the default is stored.
      EXPECT_EQ(d.SetText(u"TextBox_MultiField_Separator1", c.typed), c.input);
      d.Press(u"Button_OK");
    });
    EXPECT_EQ(State().settings.Text(VIEW_MultiField_Separator1), c.stored);
  }
}

TEST_F(OptionsDialogTest, TemplateChoiceStandsEvenWhenTheDialogIsCancelled) {
  // The current folder is captured to check the picker leaves it as it found it.
  const std::u16string chosen = FromUtf8(env.folder.string() + "/lists.xltx");
  const std::u16string cwd = CurrentFolderGet();
  host.workbooks.openFileAnswer = chosen;
  Open([&](OptionsDialog& d) {
    // The picker stores its choice in the settings at once, so the Cancel below does not undo it.
    EXPECT_EQ(d.Press(u"Button_CustomTemplateForRead"), ControlInput::kDone);
    EXPECT_EQ(Get(d, u"lbl_CustomTemplateForRead").caption, chosen);
    d.Press(u"Button_Cancel");
  });
  EXPECT_EQ(State().settings.Text(READ_CustomTemplate), chosen);
  EXPECT_EQ(CurrentFolderGet(), cwd);
  ASSERT_EQ(host.workbooks.dialogRequests.size(), 1u);
  // A version 16 host gets the filter with all three template kinds and filter index 1.
  EXPECT_EQ(host.workbooks.dialogRequests[0].filter, u"Templates (*.xltx; *.xltm; *.xlt), *.xltx; *.xltm; *.xlt");
  EXPECT_EQ(host.workbooks.dialogRequests[0].filterIndex, 1);
  EXPECT_EQ(host.workbooks.dialogRequests[0].title, u"Select custom template to use with tagwell COM Add-in");
  // Cancel marks nothing for saving; the next change saves the template too.
  EXPECT_TRUE(State().settingsSaved);
  // OK marks settings changed, so Restart writes the template chosen earlier along with them.
  Open([](OptionsDialog& d) { d.Press(u"Button_OK"); });
  Restart();
  EXPECT_EQ(State().settings.Text(READ_CustomTemplate), chosen);

  // Older hosts offer only the old template kind; a cancelled picker means the built-in layout.
  State().hostVersion = 11;
  // No answer means the picker was cancelled, which resets the template to the built-in layout,
  // stored as empty text.
  host.workbooks.openFileAnswer.reset();
  Open([](OptionsDialog& d) {
    d.Press(u"Button_CustomTemplateForRead");
    EXPECT_EQ(Get(d, u"lbl_CustomTemplateForRead").caption, u"<Built-In>");
    d.Press(u"Button_OK");
  });
  EXPECT_EQ(host.workbooks.dialogRequests.back().filter, u"Templates Files (*.xlt), *.xlt");
  EXPECT_EQ(State().settings.Text(READ_CustomTemplate), u"");
}

TEST_F(OptionsDialogTest, DatabaseHostDisablesTheReadPage) {
  Start(kHostAccess);
  // Stored with spaces around it to show that the label trims them for display while the setting
  // keeps them.
  State().settings[READ_CustomTemplate] = std::u16string(u"  /srv/t.xltx ");
  Open([](OptionsDialog& d) {
    for (const char16_t* name : {u"CheckBox_SubtotalsAndOutline", u"CheckBox_UseColorsToFormat",
                                 u"TextBox_MultiField_Separator1", u"lbl_CustomTemplateForRead",
                                 u"Button_CustomTemplateForRead"}) {
      EXPECT_FALSE(Get(d, name).enabled) << ToUtf8(name);
    }
    EXPECT_FALSE(Get(d, u"TextBox_MultiField_Separator1").opaque);
    EXPECT_EQ(Get(d, u"lbl_CustomTemplateForRead").caption, u"/srv/t.xltx");
    // Disabled controls reject input with kDisabled.
    EXPECT_EQ(d.SetChecked(u"CheckBox_SubtotalsAndOutline", true), ControlInput::kDisabled);
    EXPECT_EQ(d.Press(u"Button_CustomTemplateForRead"), ControlInput::kDisabled);
    // The other pages work as on a spreadsheet host.
    EXPECT_EQ(d.SetChecked(u"CheckBox_CompressFrames", true), ControlInput::kDone);
    d.Press(u"Button_OK");
  });
  EXPECT_FALSE(State().settings.Flag(READ_Outline));
  EXPECT_TRUE(State().settings.Flag(WRITE_Compress));
  // OK leaves the read-page settings as they were, spaces of the template path included.
  EXPECT_EQ(State().settings.Text(READ_CustomTemplate), u"  /srv/t.xltx ");
}

TEST_F(OptionsDialogTest, HelpShowsThePageOfTheShownPage) {
  // A help bundle of this release with one page per options page.
  const std::filesystem::path bundle = env.folder / "tagwell-help";
  // A bundle with an index file and one page per options page under FILES; each page's text names
  // its page.
  std::filesystem::create_directories(bundle / "FILES");
  std::ofstream(bundle / "index.htm") << "<!-- /510. -->" << std::string(2100, ' ');
  for (const char* page : {"mnoRead", "mnoWrite", "mnoGeneral", "mnoWeb"}) {
    std::ofstream(bundle / "FILES" / (std::string(page) + ".htm")) << "<p>" << page << " page</p>";
  }
  State().tables.helpTopics = MakeHelpTopics();
  // Help looks pages up through the help topics and the path of index.htm.
  State().helpFilePath = FromUtf8((bundle / "index.htm").string());

  const char* expected[] = {"mnoRead page", "mnoWrite page", "mnoGeneral page", "mnoWeb page"};
  for (int page = 0; page < kOptionsPageCount; ++page) {
    SCOPED_TRACE(page);
    env.screen.printed.clear();
    Open([&](OptionsDialog& d) {
      d.SelectPage(page);
      // Help keeps the dialog open and sends the help page of the page currently shown to the
      // captured screen, e.g. page 2 gives "mnoGeneral page".
      EXPECT_EQ(d.Press(u"Button_Help"), ControlInput::kDone);
      EXPECT_FALSE(d.Closed());
      d.Press(u"Button_Cancel");
    });
    EXPECT_NE(ToUtf8(env.screen.printed).find(expected[page]), std::string::npos) << ToUtf8(env.screen.printed);
  }
  // No message box appears for any page.
  EXPECT_TRUE(env.messages.shown.empty());
}

}  // namespace
}  // namespace tagwell::testing
