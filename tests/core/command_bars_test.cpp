// Menus and toolbar of hosts before version 12 against an in-memory model of
// the host's command bars: the layout of a first start, reuse at a second one,
// removal at disconnection that spares a shared maker popup, and click routing.

#include "core/command_bars.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "fake_host.h"
#include "support/text.h"

namespace tagwell::testing {
namespace {

// Declared ahead because every control holds a reference to the bar that owns it, and a popup
// control owns a nested bar of this same type.
class FakeBar;

// In-memory control whose setters only record their argument in the public fields below, so a test
// can read back what the add-in wrote; Enabled answers true for every control.
class FakeBarControl final : public BarControl {
 public:
  FakeBarControl(FakeBar& parent, int32_t type, int32_t id);
  bool Enabled() const override { return true; }
  int32_t Type() const override { return type; }
  int32_t Id() const override { return id; }
  std::u16string Caption() const override { return caption; }
  void SetCaption(std::u16string_view text) override { caption = text; }
  std::u16string Tag() const override { return tag; }
  void SetTag(std::u16string_view text) override { tag = text; }
  bool BeginGroup() const override { return beginGroup; }
  void SetBeginGroup(bool begins) override { beginGroup = begins; }
  void SetOnAction(std::u16string_view text) override { onAction = text; }
  void SetOLEUsage(int32_t usage) override { oleUsage = usage; }
  void SetFaceId(int32_t face) override { faceId = face; }
  void SetStyle(int32_t value) override { style = value; }
  void SetTooltipText(std::u16string_view text) override { tooltip = text; }
  CommandBar* PopupBar() override;
  CommandBar& Parent() override;
  BarControl* CopyTo(CommandBar& bar) override;
  bool Delete() override;

  int32_t type, id;
  std::u16string caption, tag, onAction, tooltip;
  bool beginGroup = false;
  int32_t oleUsage = 0, faceId = 0, style = 0;
  // Created by the constructor only for popup controls, as a bar with an empty name; PopupBar
  // hands it out and FindControl searches it when asked to recurse, so it is null for buttons.
  std::unique_ptr<FakeBar> menu;  // popups only

 private:
  // Delete finds itself through this reference in the bar's list, so the bar must outlive its
  // controls, which holds because the bar owns them.
  FakeBar& parent_;
};

class FakeBar final : public CommandBar {
 public:
  // In-memory bar owning its controls in order; index 0 of controls is position 1 for Control and
  // AddControl.
  explicit FakeBar(std::u16string barName) : name(std::move(barName)) {}
  std::u16string Name() const override { return name; }
  bool Visible() const override { return visible; }
  void SetVisible(bool on) override { visible = on; }
  // Zero type, zero id and an empty tag each match anything. The bar's own controls are tried
  // first, in order, and only then, when recursive, each popup's bar depth-first, so a match at
  // this level beats a deeper one: FindControl(0, kProbeControlId, u"", true) on the menu bar
  // reaches the probe inside the Tools popup.
  BarControl* FindControl(int32_t type, int32_t id, std::u16string_view tag, bool recursive) override {
    for (auto& c : controls) {
      if ((type == 0 || c->type == type) && (id == 0 || c->id == id) && (tag.empty() || c->tag == tag)) {
        return c.get();
      }
    }
    if (recursive) {
      for (auto& c : controls) {
        if (c->menu) {
          if (BarControl* found = c->menu->FindControl(type, id, tag, true)) return found;
        }
      }
    }
    return nullptr;
  }
  int32_t ControlCount() const override { return static_cast<int32_t>(controls.size()); }
  // One-based as in the host model: Control(1) is the first control, and 0 or anything past
  // ControlCount gives null.
  BarControl* Control(int32_t index) override {
    return index >= 1 && index <= ControlCount() ? controls[static_cast<size_t>(index - 1)].get() : nullptr;
  }
  // Null for an id in refusedIds (checked against the id as passed, before the constructor turns 0
  // into 1), for a before outside 0..ControlCount, or for any button while refuseButtons is set.
  // before 0 appends; before n inserts ahead of the n-th control, so with two controls before 1
  // puts the new one first.
  BarControl* AddControl(int32_t type, int32_t id, int32_t before) override {
    if (refusedIds.count(id) != 0 || before < 0 || before > ControlCount()) return nullptr;
    if (refuseButtons && type == kControlButton) return nullptr;
    auto control = std::make_unique<FakeBarControl>(*this, type, id);
    FakeBarControl* added = control.get();
    controls.insert(before == 0 ? controls.end() : controls.begin() + (before - 1), std::move(control));
    return added;
  }
  // The controls' tags (or captions when untagged) in order.
  std::vector<std::u16string> Tags() const {
    // Captions stand in for untagged controls, so the built-in Tools popup shows as "&Tools" in a
    // compared layout.
    std::vector<std::u16string> tags;
    for (auto& c : controls) tags.push_back(c->tag.empty() ? c->caption : c->tag);
    return tags;
  }
  // Zero-based unlike Control, and throws std::out_of_range instead of returning null when i is
  // past the end.
  FakeBarControl* At(size_t i) { return controls.at(i).get(); }

  std::u16string name;
  bool visible = false;
  std::vector<std::unique_ptr<FakeBarControl>> controls;
  // Ids this bar refuses to add; a test uses it to make the Tools popup reject the probe.
  std::set<int32_t> refusedIds;
  // A host that refuses every new button, or every deletion, on any bar.
  static inline bool refuseButtons = false;
  // Both switches are static, shared by every bar of every test, and stay set across tests unless
  // CommandBarsTest::TearDown clears them.
  static inline bool refuseDeletes = false;
};

// An id of 0 is stored as 1.
FakeBarControl::FakeBarControl(FakeBar& parent, int32_t controlType, int32_t controlId)
    : type(controlType), id(controlId == 0 ? 1 : controlId), parent_(parent) {
  if (type == kControlPopup) menu = std::make_unique<FakeBar>(u"");
}
CommandBar* FakeBarControl::PopupBar() { return menu.get(); }
CommandBar& FakeBarControl::Parent() { return parent_; }
// Appends to the target bar with the same type and id, then copies caption, tag, face, style and
// group start; tooltip, action, OLE usage and any popup contents are not carried over, so the
// toolbar copies must get their tooltip and style from the add-in.
BarControl* FakeBarControl::CopyTo(CommandBar& bar) {
  auto* copy = static_cast<FakeBarControl*>(bar.AddControl(type, id, 0));
  copy->caption = caption;
  copy->tag = tag;
  copy->faceId = faceId;
  copy->style = style;
  copy->beginGroup = beginGroup;
  return copy;
}
// Fails, leaving the control in place, while refuseDeletes is set or when the control is not in
// its parent's list; on success the erase destroys this object, so nothing touches its members
// afterwards.
bool FakeBarControl::Delete() {
  if (FakeBar::refuseDeletes) return false;
  auto& list = parent_.controls;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == this) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

// Bars in creation order; Item is one-based like Control.
class FakeBarSet final : public CommandBarSet {
 public:
  int32_t Count() const override { return static_cast<int32_t>(bars.size()); }
  CommandBar* Item(int32_t index) override {
    return index >= 1 && index <= Count() ? bars[static_cast<size_t>(index - 1)].get() : nullptr;
  }
  // Compares names exactly, letter case included, so a bar renamed only in case is not found
  // through Named.
  CommandBar* Named(std::u16string_view name) override {
    for (auto& b : bars) {
      if (b->name == name) return b.get();
    }
    return nullptr;
  }
  // Records the requested position of each new bar so a test can check where the toolbar was
  // docked.
  CommandBar* Add(std::u16string_view name, int32_t position) override {
    positions.push_back(position);
    bars.push_back(std::make_unique<FakeBar>(std::u16string(name)));
    return bars.back().get();
  }
  FakeBar* Bar(std::u16string_view name) { return static_cast<FakeBar*>(Named(name)); }
  std::vector<std::unique_ptr<FakeBar>> bars;
  std::vector<int32_t> positions;
};

// An old host with command bars: a menu bar holding a built-in Tools popup
// (id 30007) and a built-in toolbar.
class BarsHost : public FakeApplication {
 public:
  explicit BarsHost(std::u16string menuBarName) {
    version = u"11.0";
    // The menu bar comes first, visible, holding the built-in Tools popup under kProbeHomePopupId;
    // with the hidden Standard bar the count is 2 before the add-in adds anything.
    bars.bars.push_back(std::make_unique<FakeBar>(std::move(menuBarName)));
    bars.bars.back()->visible = true;
    bars.bars.back()->AddControl(kControlPopup, kProbeHomePopupId, 0)->SetCaption(u"&Tools");
    bars.bars.push_back(std::make_unique<FakeBar>(u"Standard"));
  }
  CommandBarSet* CommandBars() override { return &bars; }
  // The database host's open-database answer is scripted through databaseOpen.
  bool HasCurrentDb() override { return databaseOpen; }
  FakeBar& MenuBar() { return *bars.bars.front(); }
  FakeBarSet bars;
  bool databaseOpen = false;
};

// The custom array passed to every connection, startup and disconnection call of these tests.
const int32_t kStarted[] = {1};

// Tags of the spreadsheet host's eleven buttons in menu and toolbar order; index 5 is Play.
const std::vector<std::u16string> kSpreadsheetTags = {u"Read",    u"Make Playlist", u"Write",       u"Web Info",
                                                      u"Options", u"Play",          u"Open &Folder", u"Grid",
                                                      u"New Window", u"Help",      u"About"};
// The database host's seven, which lack Play, Open &Folder, Grid and New Window.
const std::vector<std::u16string> kDatabaseTags = {u"Read",    u"Make Playlist", u"Write", u"Web Info",
                                                   u"Options", u"Help",          u"About"};

class CommandBarsTest : public ::testing::Test {
 protected:
  // The refusal switches are static and would otherwise leak into the next test.
  void TearDown() override {
    FakeBar::refuseButtons = false;
    FakeBar::refuseDeletes = false;
  }
  // What OnStartupComplete returns to the host.
  bool Start(BarsHost& host, uint32_t creator = kCreatorSpreadsheet) {
    // A new instance per start, so a second Start after Stop connects a fresh one.
    instance = std::make_unique<FakeInstance>(addIn, host, creator);
    addIn.OnConnection(&host, 1, instance.get(), kStarted);
    return addIn.OnStartupComplete(kStarted);
  }
  // Mode 0 here, while FakeInstance::SetConnected disconnects with mode 1.
  bool Stop() { return addIn.OnDisconnection(0, kStarted); }
  static FakeBar* AddInMenu(BarsHost& host) {
    // Searched recursively because the add-in's popup sits inside the maker popup, not on the menu
    // bar itself.
    BarControl* popup = host.MenuBar().FindControl(kControlPopup, 0, kAddInPopupTag, true);
    return popup ? static_cast<FakeBar*>(popup->PopupBar()) : nullptr;
  }

  // Declared before addIn so the fakes and the settings file are installed before the add-in is
  // built and removed only after it is destroyed.
  CoreEnvironment env;
  AddIn addIn;
  std::unique_ptr<FakeInstance> instance;
};

TEST_F(CommandBarsTest, FirstStartBuildsTheMenusAndToolbar) {
  BarsHost host(u"Worksheet Menu Bar");
  Start(host);

  FakeBar& menuBar = host.MenuBar();
  // Two controls: the built-in Tools popup and, appended after it, the maker popup tagged KZR.
  ASSERT_EQ(menuBar.Tags(), (std::vector<std::u16string>{u"&Tools", u"KZR"}));
  EXPECT_EQ(menuBar.At(1)->caption, u"KZ&R");
  FakeBar* maker = static_cast<FakeBar*>(menuBar.At(1)->PopupBar());
  ASSERT_EQ(maker->Tags(), std::vector<std::u16string>{u"ID3 Tags"});
  EXPECT_EQ(maker->At(0)->caption, u"ID&3 Tags");

  // One expected menu button: its caption, its face id and whether it starts a group; Play and
  // Help are the group starts.
  struct Button {
    const char16_t* caption;
    int32_t faceId;
    bool group;
  } const want[] = {{u"&Read", 110, false},      {u"&Make Playlist", 161, false}, {u"&Write", 111, false},
                    {u"Web &Info", 790, false},  {u"&Options", 446, false},       {u"&Play", 156, true},
                    {u"&Open &Folder", 23, false}, {u"&Grid", 987, false},        {u"&New Window", 303, false},
                    {u"&Help", 984, true},       {u"&About", 487, false}};
  FakeBar* menu = AddInMenu(host);
  ASSERT_EQ(menu->Tags(), kSpreadsheetTags);
  FakeBar* toolbar = host.bars.Bar(u"tagwell");
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(toolbar->visible);
  // The only bar added during start-up is the add-in's toolbar, docked left.
  EXPECT_EQ(host.bars.positions, std::vector<int32_t>{kBarDockedLeft});
  ASSERT_EQ(toolbar->Tags(), kSpreadsheetTags);
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(ToUtf8(want[i].caption));
    const FakeBarControl* button = menu->At(i);
    EXPECT_EQ(button->type, kControlButton);
    EXPECT_EQ(button->caption, want[i].caption);
    EXPECT_EQ(button->faceId, want[i].faceId);
    EXPECT_EQ(button->beginGroup, want[i].group);
    EXPECT_EQ(button->style, kButtonIconAndCaption);
    EXPECT_EQ(button->oleUsage, 1);
    EXPECT_EQ(button->onAction, u"");
    const FakeBarControl* copy = toolbar->At(i);
    // Toolbar copies take the tag plus " tagwell" as tooltip, e.g. "Read tagwell", and show only
    // their icon.
    EXPECT_EQ(copy->tooltip, kSpreadsheetTags[i] + u" tagwell");
    EXPECT_EQ(copy->style, kButtonIcon);
    EXPECT_EQ(copy->beginGroup, want[i].group);
  }
  // The probe control now sits in the Tools popup for the next start.
  BarControl* probe = menuBar.FindControl(0, kProbeControlId, u"", true);
  // Found by id alone anywhere under the menu bar; its parent must be the Tools popup, not the bar
  // itself.
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(&probe->Parent(), menuBar.At(0)->PopupBar());
}

TEST_F(CommandBarsTest, SecondStartReusesTheHiddenToolbarAndLeftButtons) {
  BarsHost host(u"Worksheet Menu Bar");
  Start(host);
  // Disconnection hides the toolbar instead of deleting it and removes the maker popup from the
  // menu bar.
  Stop();
  FakeBar* toolbar = host.bars.Bar(u"tagwell");
  ASSERT_NE(toolbar, nullptr);
  EXPECT_FALSE(toolbar->visible);
  EXPECT_EQ(host.MenuBar().Tags(), std::vector<std::u16string>{u"&Tools"});
  toolbar->name = u"TAGWELL";  // found without regard to letter case

  // Clears the add-in's state as a new load would, while the host's bars, and the toolbar pointer
  // held here, stay.
  ResetState();
  Start(host);
  EXPECT_TRUE(toolbar->visible);
  // Menu bar, Standard and the one toolbar.
  EXPECT_EQ(host.bars.Count(), 3);  // no second toolbar
  EXPECT_EQ(toolbar->Tags(), kSpreadsheetTags);  // no button copied twice
  EXPECT_EQ(host.MenuBar().FindControl(0, kProbeControlId, u"", true) != nullptr, true);
  // The Tools popup still holds just the probe from the first start.
  EXPECT_EQ(static_cast<FakeBar*>(host.MenuBar().At(0)->PopupBar())->ControlCount(), 1);  // one probe

  // Menus left by a start that never disconnected are reused, not doubled.
  CommandButtons buttons{};
  // BuildMenus run again over menus still in place succeeds without adding another maker popup or
  // duplicate buttons, and fills the button array from the existing controls.
  ASSERT_TRUE(BuildMenus(buttons));
  EXPECT_EQ(AddInMenu(host)->Tags(), kSpreadsheetTags);
  EXPECT_EQ(host.MenuBar().ControlCount(), 2);
  // Slot kCmdPlay points at the sixth menu control, the Play button; the unassigned slot stays
  // null.
  EXPECT_EQ(buttons[kCmdPlay], AddInMenu(host)->At(5));
  EXPECT_EQ(buttons[kCmdUnassigned], nullptr);
}

TEST_F(CommandBarsTest, DisconnectionSparesAMakerPopupSharedWithAnotherAddIn) {
  BarsHost host(u"Worksheet Menu Bar");
  Start(host);
  FakeBar* maker = static_cast<FakeBar*>(host.MenuBar().At(1)->PopupBar());
  // Another tool's popup placed in the maker popup keeps that popup in use.
  maker->AddControl(kControlPopup, 0, 0)->SetTag(u"Other Tool");
  Stop();
  // Our ID3 Tags popup goes, but the maker popup stays because it still holds the other tool.
  ASSERT_EQ(host.MenuBar().Tags(), (std::vector<std::u16string>{u"&Tools", u"KZR"}));
  EXPECT_EQ(maker->Tags(), std::vector<std::u16string>{u"Other Tool"});
}

TEST_F(CommandBarsTest, ButtonsOfAnotherAddInInTheSharedMakerPopupAreLeftAlone) {
  // Another add-in of the same maker already has its popup in "KZ&R", with
  // buttons whose tags equal ours.
  BarsHost host(u"Worksheet Menu Bar");
  // Built before Start so the add-in meets an existing maker popup with our caption and tag.
  BarControl* maker = host.MenuBar().AddControl(kControlPopup, 0, 0);
  maker->SetCaption(kMakerPopupCaption);
  maker->SetTag(kMakerPopupTag);
  BarControl* other = maker->PopupBar()->AddControl(kControlPopup, 0, 0);
  other->SetCaption(u"&Other Tool");
  other->SetTag(u"Other Tool");
  FakeBar* otherMenu = static_cast<FakeBar*>(other->PopupBar());
  for (const char16_t* caption : {u"&Options", u"&Help", u"&About"}) {
    BarControl* button = otherMenu->AddControl(kControlButton, 0, 0);
    button->SetCaption(caption);
    // caption + 1 skips the leading '&', so the tags are "Options", "Help" and "About", equal to
    // three of ours.
    button->SetTag(caption + 1);
    button->SetFaceId(7);
  }

  ASSERT_TRUE(Start(host));
  FakeBar* makerMenu = static_cast<FakeBar*>(maker->PopupBar());
  // Our popup is inserted ahead of the one already there, inside the same maker popup instead of a
  // second one.
  EXPECT_EQ(makerMenu->Tags(), (std::vector<std::u16string>{u"ID3 Tags", u"Other Tool"}));
  // Our popup has every button of its own; the other popup keeps its three untouched.
  EXPECT_EQ(AddInMenu(host)->Tags(), kSpreadsheetTags);
  // These buttons were neither taken over nor restyled: face stays 7, OLE usage and style stay 0.
  ASSERT_EQ(otherMenu->Tags(), (std::vector<std::u16string>{u"Options", u"Help", u"About"}));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(otherMenu->At(i)->faceId, 7);
    EXPECT_EQ(otherMenu->At(i)->oleUsage, 0);
    EXPECT_EQ(otherMenu->At(i)->style, 0);
  }
  EXPECT_EQ(host.bars.Bar(u"tagwell")->Tags(), kSpreadsheetTags);

  // The disconnection takes only our popup; the other add-in's menu stays whole.
  ASSERT_TRUE(Stop());
  // Only our popup is deleted; the other menu keeps its three buttons.
  EXPECT_EQ(makerMenu->Tags(), std::vector<std::u16string>{u"Other Tool"});
  EXPECT_EQ(otherMenu->ControlCount(), 3);
}

TEST_F(CommandBarsTest, AFailedBuildEndsTheStartUpAndReachesTheHost) {
  BarsHost host(u"Worksheet Menu Bar");
  FakeBar::refuseButtons = true;
  // With every button refused the menus cannot be built and OnStartupComplete reports failure.
  EXPECT_FALSE(Start(host));
  // The stages ran before the menus, so the add-in works; no button is wired.
  EXPECT_EQ(State().initStage, kStageCount);
  // The failure did not disconnect the instance.
  EXPECT_TRUE(instance->connected_);
  for (const std::u16string& tag : kSpreadsheetTags) EXPECT_FALSE(CommandBarClick(tag)) << ToUtf8(tag);

  FakeBar::refuseButtons = false;
  // Once buttons are accepted again the disconnection succeeds and the host is forgotten.
  EXPECT_TRUE(Stop());
  EXPECT_EQ(State().hostKind, kHostNone);
}

TEST_F(CommandBarsTest, AFailedRemovalEndsTheDisconnectionAndReachesTheHost) {
  BarsHost host(u"Worksheet Menu Bar");
  ASSERT_TRUE(Start(host));
  FakeBar::refuseDeletes = true;
  // With deletions refused the disconnection reports failure.
  EXPECT_FALSE(Stop());
  // The disconnection ended at the menus: the popup is there, the add-in still
  // holds its host and its buttons still reach their commands.
  EXPECT_NE(AddInMenu(host), nullptr);
  // The host kind set by the connection is kept.
  EXPECT_EQ(State().hostKind, kHostSpreadsheet);
  EXPECT_TRUE(CommandBarClick(u"About"));

  // A host that retries once the bars accept the removal disconnects fully.
  FakeBar::refuseDeletes = false;
  // Retried with deletions accepted, the popup goes, the host is cleared and About no longer
  // routes.
  EXPECT_TRUE(Stop());
  EXPECT_EQ(AddInMenu(host), nullptr);
  EXPECT_EQ(State().hostKind, kHostNone);
  EXPECT_FALSE(CommandBarClick(u"About"));
}

TEST_F(CommandBarsTest, DatabaseHostGetsNoViewerButtonsAndAToolbarOnlyWithADatabase) {
  // Runs once without and once with an open database; ResetState gives each pass a fresh load.
  for (bool database : {false, true}) {
    SCOPED_TRACE(database);
    ResetState();
    BarsHost host(u"Menu Bar");
    host.databaseOpen = database;
    // kCreatorAccess selects the database host, whose menu bar here is named "Menu Bar".
    Start(host, kCreatorAccess);
    ASSERT_NE(AddInMenu(host), nullptr);
    EXPECT_EQ(AddInMenu(host)->Tags(), kDatabaseTags);
    FakeBar* toolbar = host.bars.Bar(u"tagwell");
    if (database) {
      ASSERT_NE(toolbar, nullptr);
      EXPECT_EQ(toolbar->Tags(), kDatabaseTags);
    } else {
      EXPECT_EQ(toolbar, nullptr);
    }
    // This host has no Play button, so the click is not routed.
    EXPECT_FALSE(CommandBarClick(u"Play"));
    Stop();
    // A top-level search for the maker tag: the maker popup is removed when no other tool shares
    // it.
    EXPECT_EQ(host.MenuBar().FindControl(0, 0, kMakerPopupTag, false), nullptr);
  }
}

TEST_F(CommandBarsTest, NoMenusFromVersion12OnOrWithoutCommandBars) {
  BarsHost host(u"Worksheet Menu Bar");
  // From version 12 on no command bars are touched: the menu bar keeps only Tools and no toolbar
  // is added.
  host.version = u"12.0";
  Start(host);
  EXPECT_EQ(host.MenuBar().ControlCount(), 1);
  EXPECT_EQ(host.bars.Count(), 2);
  Stop();

  // An old host that has no command bars (the terminal host) starts all the same.
  ResetState();
  // A plain FakeApplication as host; the start still runs every stage, yet no click is routed.
  FakeApplication plain;
  plain.version = u"11.0";
  instance = std::make_unique<FakeInstance>(addIn, plain, kCreatorSpreadsheet);
  addIn.OnConnection(&plain, 1, instance.get(), kStarted);
  addIn.OnStartupComplete(kStarted);
  EXPECT_EQ(State().initStage, kStageCount);
  EXPECT_FALSE(CommandBarClick(u"About"));
  Stop();
}

TEST_F(CommandBarsTest, RefusedProbeAdditionIsIgnored) {
  BarsHost host(u"Worksheet Menu Bar");
  // The Tools popup refuses the probe id, so adding the probe fails.
  static_cast<FakeBar*>(host.MenuBar().At(0)->PopupBar())->refusedIds.insert(kProbeControlId);
  Start(host);
  // The refusal leaves no probe, and the menus and toolbar are built as usual.
  EXPECT_EQ(host.MenuBar().FindControl(0, kProbeControlId, u"", true), nullptr);
  EXPECT_EQ(AddInMenu(host)->Tags(), kSpreadsheetTags);
  EXPECT_TRUE(host.bars.Bar(u"tagwell")->visible);
}

TEST_F(CommandBarsTest, ClicksReachTheCommandOfTheButtonWithTheSameTag) {
  BarsHost host(u"Worksheet Menu Bar");
  Start(host);
  // Routing matches the tag exactly: "About" reaches the about command, which prints text
  // containing "1.0.510", while the caption "&About" and an unknown tag return false.
  EXPECT_TRUE(CommandBarClick(u"About"));
  EXPECT_NE(env.screen.printed.find(u"1.0.510"), std::u16string::npos);
  EXPECT_FALSE(CommandBarClick(u"&About"));
  EXPECT_FALSE(CommandBarClick(u"Unknown"));
  // Play is wired for a spreadsheet host; its row names nothing, so it fails quietly.
  EXPECT_TRUE(CommandBarClick(u"Play"));
  // Play is routed and returns true but records a failed command without showing a message box.
  EXPECT_TRUE(LastCommandFailed());
  EXPECT_TRUE(env.messages.shown.empty());
  Stop();
  // After disconnection no tag is routed.
  EXPECT_FALSE(CommandBarClick(u"About"));
}

}  // namespace
}  // namespace tagwell::testing
