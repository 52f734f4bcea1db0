// Connection, start-up stages, consent probe, SHIFT sampling, dispatch and the
// configuration-error report of the add-in object, against a fake host.

#include <gtest/gtest.h>

#include <thread>

#include "core/code_page.h"
#include "write/write_command.h"
#include "core/settings.h"
#include "support/codepages.h"
#include "fake_host.h"
#include "support/text.h"

namespace tagwell::testing {
namespace {

const int32_t kStarted[] = {1};

class AddInTest : public ::testing::Test {
 protected:
  // Each call makes a new FakeInstance and drops the one before it, so `instance` always refers to
  // the add-in object of the latest connection. The defaults give a connection that starts:
  // spreadsheet host, mode 1 and a custom array whose single element is 1.
  void Connect(uint32_t creator = kCreatorSpreadsheet, int32_t connectMode = 1,
               std::span<const int32_t> custom = kStarted) {
    instance = std::make_unique<FakeInstance>(addIn, app, creator);
    addIn.OnConnection(&app, connectMode, instance.get(), custom);
  }
  // A full start, the same path the host takes: connect, then report start-up complete with the
  // same custom array, which runs every init stage.
  void Start(uint32_t creator = kCreatorSpreadsheet) {
    Connect(creator);
    addIn.OnStartupComplete(kStarted);
  }
  // Declared first, so the environment is built before `app` and `addIn`.
  CoreEnvironment env;
  FakeApplication app;
  AddIn addIn;
  std::unique_ptr<FakeInstance> instance;
};

TEST_F(AddInTest, InertConnectionsInitialiseNothing) {
  const int32_t notByUser[] = {0};
  // Each case changes a single input away from a normal start. Any one of them has to leave the
  // add-in inert.
  struct Case {
    const char* what;
    uint32_t creator;
    int32_t mode;
    std::span<const int32_t> custom;
  } cases[] = {
      {"custom element not 1", kCreatorSpreadsheet, 1, notByUser},
      {"no custom elements", kCreatorSpreadsheet, 1, {}},
      {"connected later by the user", kCreatorSpreadsheet, 0, kStarted},
      {"unknown host", 0x12345678u, 1, kStarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the state the previous case left, so every case starts from a blank add-in.
    ResetState();
    Connect(c.creator, c.mode, c.custom);
    addIn.OnStartupComplete(c.custom);
    EXPECT_EQ(State().hostKind, kHostNone);
    EXPECT_EQ(State().initStage, 0);
    EXPECT_FALSE(State().settings.Loaded());
    EXPECT_FALSE(State().tables.messages.Loaded());
    // An inert connection never asks the host for its probe control.
    EXPECT_EQ(app.findControlCalls, 0);
  }
}

TEST_F(AddInTest, InertAddInStillAnswersRibbonWithAbout) {
  // A first element of 2 is another value that is not 1, so this connection also stays inert.
  const int32_t notByUser[] = {2};
  Connect(kCreatorSpreadsheet, 1, notByUser);
  struct WriteButton : RibbonControl {
    std::u16string Tag() const override { return u"kzrTAG3"; }
  } write;
  // Whatever the tag asks for, the inert add-in shows About and shows no message box.
  addIn.tagwellribbonUI(write);
  EXPECT_NE(env.screen.printed.find(u"1.0.510 from Wed Jan 07 03:08:00 2009"), std::u16string::npos);
  EXPECT_TRUE(env.messages.shown.empty());
  // The inert ribbon holds only the add-in's own tab.
  const std::u16string xml = addIn.GetCustomUI(u"");
  EXPECT_EQ(xml.find(u"TabData"), std::u16string::npos);
  EXPECT_NE(xml.find(u"tab_tagwell"), std::u16string::npos);
}

TEST_F(AddInTest, RecognisesHostsAndVersions) {
  app.version = u"12.0";
  Connect(kCreatorSpreadsheet);
  EXPECT_EQ(State().hostKind, kHostSpreadsheet);
  EXPECT_EQ(State().hostVersion, 12);
  EXPECT_EQ(State().progId, u"tagwell.AddIn");

  ResetState();
  app.version = u"11.0 SP3";
  Connect(kCreatorAccess);
  EXPECT_EQ(State().hostKind, kHostAccess);
  EXPECT_EQ(State().hostVersion, 11);
}

// Each stage fills its own table: running the stages one at a time shows the order.
TEST_F(AddInTest, StagesRunInTheirOrder) {
  Connect();
  AddInState& s = State();
  using Check = bool (*)(const AddInState&);
  // Each pair is a stage number and a check on the table that stage fills. Stages 5 and 7 are not
  // listed because nothing is checked for them.
  const std::pair<int, Check> filledBy[] = {
      {0, [](const AddInState& st) { return st.tables.columnNames.Built(); }},
      {1, [](const AddInState& st) { return st.tables.messages.Loaded(); }},
      {2, [](const AddInState& st) { return st.tables.genres.Loaded(); }},
      {3, [](const AddInState& st) { return !st.modulePath.empty(); }},
      {4, [](const AddInState& st) { return st.settings.Loaded() && st.settingsSaved; }},
      {6, [](const AddInState& st) { return st.hostWindow == 4242; }},
      {8, [](const AddInState& st) { return st.tables.helpTopics[3] == u"Introduction"; }},
      {9, [](const AddInState& st) { return st.tables.tagVersionLabels[5] == u"v2.3"; }},
      {10, [](const AddInState& st) { return st.tables.encodings.id3Byte[6] == 0x80; }},
      {11, [](const AddInState& st) { return st.tables.sampleRates[12] == 44100 && st.tables.channelModes[9].shortName == u"vbr sj"; }},
      {12, [](const AddInState& st) { return st.tables.playlistFormats[3] == u"Windows Media playlist (Unicode)"; }},
      {13, [](const AddInState& st) { return st.tables.codePageChoices.Get().count > 0; }},
  };
  // Rewinds to stage 0 after Connect so the stages can be stepped by hand.
  s.initStage = 0;
  // Before stage n runs, exactly the tables of stages below n are filled. For example, before
  // stage 3 the column names, messages and genres are present but the module path is still empty.
  for (int stage = 0; stage < kStageCount; ++stage) {
    for (const auto& [k, filled] : filledBy) {
      EXPECT_EQ(filled(s), k < stage) << "table of stage " << k << " before running stage " << stage;
    }
    // RunInitStage returns false while stages remain. Once initStage has reached kStageCount it
    // returns true and does not advance.
    EXPECT_FALSE(RunInitStage());
    EXPECT_EQ(s.initStage, stage + 1);
  }
  EXPECT_TRUE(RunInitStage());
  EXPECT_EQ(s.initStage, kStageCount);
}

// The code page list opens every code page of the catalogue: a start only arms
// it, and the first reader builds it once, whichever thread reads first.
TEST_F(AddInTest, TheCodePageListIsBuiltOnFirstReadNotAtStart) {
  Start();
  const FirstUseTable<CodePageChoices>& table = Tables().codePageChoices;
  EXPECT_TRUE(table.Armed());
  EXPECT_FALSE(table.Built());
  // Two readers race on Get(). If both receive the same address, the list was built once and
  // shared.
  const CodePageChoices* seen[2] = {};
  std::thread other([&] { seen[0] = &table.Get(); });
  seen[1] = &table.Get();
  other.join();
  EXPECT_TRUE(table.Built());
  EXPECT_EQ(seen[0], seen[1]);
  const CodePageChoices expected = MakeCodePageChoices();
  ASSERT_GT(expected.count, 0);
  EXPECT_EQ(seen[0]->count, expected.count);
  EXPECT_EQ(seen[0]->numbers, expected.numbers);
  EXPECT_EQ(seen[0]->names, expected.names);
  EXPECT_EQ(seen[0]->maxCharSizes, expected.maxCharSizes);
  // The accessor the commands use returns that same built object.
  EXPECT_EQ(&OfferedCodePages(), seen[0]);
}

TEST_F(AddInTest, StartupBindsTheApplicationAndWritesTheAddInEntry) {
  Start();
  const AddInState& s = State();
  EXPECT_EQ(s.initStage, kStageCount);
  EXPECT_EQ(s.excelApp, &app);
  EXPECT_EQ(s.accessApp, nullptr);
  SettingValue name;
  // Reads the host's add-in entry under the current user, where 0 means the value was found. The
  // trailing true is passed through as the test gives it.
  ASSERT_EQ(RegistryValue(RegRoot::CurrentUser, u"Software\\Microsoft\\Office\\Excel\\Addins\\tagwell.AddIn",
                          u"FriendlyName", name, true),
            0);
  EXPECT_EQ(std::get<std::u16string>(name), u"tagwell COM Add-In v1.0.510");
}

TEST_F(AddInTest, OldHostsTakeTheWindowInFrontOnlyWhenItIsTheSpreadsheet) {
  struct Case {
    const char16_t* version;
    const char16_t* frontClass;
    int32_t expected;
  } cases[] = {
      {u"9.0", u"XLMAIN", 77}, {u"9.0", u"xlmain", 77}, {u"9.0", u"Notepad", 0}, {u"10.0", u"Notepad", 4242},
  };
  for (const auto& c : cases) {
    ResetState();
    app.version = c.version;
    env.system.foregroundWindow = 77;
    env.system.foregroundClass = c.frontClass;
    Start();
    EXPECT_EQ(State().hostWindow, c.expected) << ToUtf8(c.version) << " " << ToUtf8(c.frontClass);
  }
}

TEST_F(AddInTest, ProbeControlGatesAllButOptionsHelpAndAbout) {
  FakeControl probe;
  probe.enabled = false;
  app.probe = &probe;
  Start();
  ASSERT_EQ(State().probeControl, &probe);
  EXPECT_FALSE(HostAcceptsCommands());
  // With the probe disabled, only Options, Help and About run and show something. Each other id
  // beeps once and shows nothing.
  for (int32_t id = 0; id <= 11; ++id) {
    env.messages.shown.clear();
    env.screen.printed.clear();
    const int beeps = env.system.beeps;
    RunCommand(id);
    const bool runs = id == kCmdOptions || id == kCmdHelp || id == kCmdAbout;
    EXPECT_EQ(env.system.beeps - beeps, runs ? 0 : 1) << "command " << id;
    EXPECT_EQ(!env.messages.shown.empty() || !env.screen.printed.empty(), runs) << "command " << id;
  }
  // The 12 ids above gave 9 refusals, so 9 beeps. The count stays at 9 because the enabled probe
  // refuses nothing.
  probe.enabled = true;
  CommandReport report;
  RunCommand(kCmdWrite, &report);
  EXPECT_EQ(env.system.beeps, 9) << "an enabled probe lets the command run";
  EXPECT_EQ(report.write.result, status::kUnsupportedHost) << "the Write command ran and found no workbook model";
}

TEST_F(AddInTest, MissingProbeLetsEveryCommandRun) {
  app.probe = nullptr;
  Start();
  EXPECT_TRUE(HostAcceptsCommands());
  RunCommand(kCmdWrite);
  EXPECT_EQ(env.system.beeps, 0);
}

TEST_F(AddInTest, ShiftIsSampledOnceWhenTheCommandStarts) {
  Start();
  // Only the first value of the sequence is read, so the flag stays true even though a second
  // press state follows.
  env.system.shiftSequence = {true, false};
  RunCommand(kCmdRead);
  EXPECT_EQ(env.system.shiftCalls, 1);
  EXPECT_TRUE(State().shiftPressed);

  // A refused command leaves the flag as the last command set it.
  FakeControl probe;
  probe.enabled = false;
  State().probeControl = &probe;
  // A refused command does not sample SHIFT at all, so the call count stays at 1.
  RunCommand(kCmdWrite);
  EXPECT_EQ(env.system.shiftCalls, 1);
  EXPECT_TRUE(State().shiftPressed);
  State().probeControl = nullptr;
}

TEST_F(AddInTest, CodePageIsRefreshedBeforeTheCommandsThatConvertText) {
  Start();
  for (int32_t id = 0; id <= 11; ++id) {
    // UTF-7 is set before each command. The refresh leaves 0 in this environment, so finding UTF-7
    // still there shows that no refresh ran.
    State().codePage = kCodePageUtf7;
    RunCommand(id);
    const bool refreshes = id == kCmdRead || id == kCmdMakePlaylist || id == kCmdWrite || id == kCmdOptions;
    EXPECT_EQ(State().codePage, refreshes ? 0u : kCodePageUtf7) << "command " << id;
  }
}

TEST_F(AddInTest, DispatchShowsAboutOrNotImplemented) {
  Start();
  RunCommand(kCmdAbout);
  EXPECT_NE(env.screen.printed.find(u"tagwell COM Add-In"), std::u16string::npos);
  EXPECT_FALSE(LastCommandFailed());
  // 12 and -1 lie outside 0..11, and 2 lies inside but has no action. All three give the same
  // single information message and mark the command as failed.
  for (int32_t id : {2, 12, -1}) {
    env.messages.shown.clear();
    RunCommand(id);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].text, u"Menu action not implemented !");
    EXPECT_EQ(env.messages.shown[0].title, u"tagwell");
    EXPECT_EQ(env.messages.shown[0].icon, MessageIcon::Information);
    EXPECT_TRUE(LastCommandFailed());
  }
}

TEST_F(AddInTest, RibbonCallbackReadsTheCommandFromTheTag) {
  struct Button : RibbonControl {
    std::u16string tag;
    std::u16string Tag() const override { return tag; }
  } control;
  Start();
  // The number after the prefix picks the command. Command 11 writes to the screen, and command 2
  // shows the one not-implemented message.
  control.tag = u"kzrTAG11";
  addIn.tagwellribbonUI(control);
  EXPECT_FALSE(env.screen.printed.empty());

  control.tag = u"kzrTAG2";
  addIn.tagwellribbonUI(control);
  ASSERT_EQ(env.messages.shown.size(), 1u);

  // Without a main window the add-in did not start: every button shows About.
  env.screen.printed.clear();
  // A zero host window means the start never completed, so any tag falls back to About.
  State().hostWindow = 0;
  control.tag = u"kzrTAG0";
  addIn.tagwellribbonUI(control);
  EXPECT_FALSE(env.screen.printed.empty());

  // Hosts before version 12 have menus; the ribbon callback does nothing there.
  env.screen.printed.clear();
  env.messages.shown.clear();
  // A host version below 12 makes the callback do nothing, even though a window is set.
  State().hostVersion = 11;
  State().hostWindow = 1;
  addIn.tagwellribbonUI(control);
  EXPECT_TRUE(env.screen.printed.empty());
  EXPECT_TRUE(env.messages.shown.empty());
}

TEST_F(AddInTest, DamagedBlockReportsTheConfigurationErrorOnceAndDisconnects) {
  // Replaces the genres block with bytes that do not unpack, so the stage that loads genres fails
  // partway through start-up.
  OverridePackedResource(ResourceId::Genres, {0x10, 0, 0, 0, 0x78, 0x9c, 1, 2, 3});
  Start();
  ASSERT_EQ(env.messages.shown.size(), 1u);
  EXPECT_EQ(env.messages.shown[0].text, u"Configuration ERROR\r\nPlease reinstall tagwell COM Add-In");
  EXPECT_EQ(env.messages.shown[0].title, u"tagwell COM Add-In Configuration Error");
  EXPECT_EQ(env.messages.shown[0].icon, MessageIcon::Error);
  EXPECT_EQ(instance->disconnects, 1);
  // The failure rolls back the whole start, including tables from earlier stages such as the
  // column names from stage 0.
  EXPECT_FALSE(instance->connected_);
  const AddInState& s = State();
  EXPECT_EQ(s.hostKind, kHostNone);
  EXPECT_FALSE(s.tables.messages.Loaded());
  EXPECT_FALSE(s.settings.Loaded());
  EXPECT_FALSE(s.tables.columnNames.Built());
  EXPECT_EQ(s.excelApp, nullptr);
  // The error came before the install folder was known (stage 3), so no folder is opened.
  EXPECT_TRUE(env.shell.opened.empty());
}

TEST_F(AddInTest, ConfigurationErrorOpensTheInstallFolderWhenKnown) {
  Start();
  const std::string folder = ToUtf8(State().installFolder);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // After a full start the install folder is known and ends in '/'. The report opens that folder
  // exactly once and disconnects once.
  ReportConfigurationError(false);
  EXPECT_EQ(env.shell.opened, std::vector<std::string>{folder});
  EXPECT_EQ(instance->disconnects, 1);
}

TEST_F(AddInTest, DisconnectionSavesChangedSettingsOnly) {
  Start();
  const int32_t custom[] = {1};
  // Nothing changed since start-up, so disconnecting leaves the settings key uncreated.
  addIn.OnDisconnection(0, custom);
  EXPECT_EQ(State().hostKind, kHostNone);
  EXPECT_EQ(env.registry->Open(RegRoot::CurrentUser, kSettingsKeyPath, false), nullptr);

  ResetState();
  Start();
  // Changing a setting and clearing settingsSaved makes disconnection write the settings.
  State().settings[READ_Outline] = true;
  State().settingsSaved = false;
  addIn.OnDisconnection(0, custom);
  auto key = env.registry->Open(RegRoot::CurrentUser, kSettingsKeyPath, false);
  ASSERT_NE(key, nullptr);
  const auto outline = key->Query(u"READ_Outline");
  ASSERT_TRUE(outline.has_value());
  // A true boolean is stored as four 0xFF bytes.
  EXPECT_EQ(outline->bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace tagwell::testing
