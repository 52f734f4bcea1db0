// Command-bar menus for hosts before version 12: the maker's popup "KZ&R" with
// the add-in's popup "ID&3 Tags" on the host's menu bar, one button per command
// and a "tagwell" toolbar carrying copies of them. Controls live in the host
// across starts, so every step finds and reuses what exists before adding.

#include "core/command_bars.h"

#include <string>
#include <vector>

#include "core/addin.h"
#include "core/addin_state.h"
#include "core/host.h"
#include "support/text.h"

namespace tagwell {
namespace {

struct MenuButtonDef {
  int32_t commandId;
  std::u16string_view caption;
  int32_t faceId;
  bool beginsGroup;
  bool spreadsheetOnly;
};

constexpr MenuButtonDef kMenuLayout[] = {
    {kCmdRead, u"&Read", 110, false, false},
    {kCmdMakePlaylist, u"&Make Playlist", 161, false, false},
    {kCmdWrite, u"&Write", 111, false, false},
    {kCmdWebInfo, u"Web &Info", 790, false, false},
    {kCmdOptions, u"&Options", 446, false, false},
    {kCmdPlay, u"&Play", 156, true, true},
    {kCmdOpenFolder, u"&Open &Folder", 23, false, true},
    {kCmdGrid, u"&Grid", 987, false, true},
    {kCmdNewWindow, u"&New Window", 303, false, true},
    {kCmdHelp, u"&Help", 984, true, false},
    {kCmdAbout, u"&About", 487, false, false},
};

// Tags of the wired buttons by CommandId ("" where none is wired).
std::array<std::u16string, 12> g_wiredTags;

std::u16string WithoutFirstAccelerator(std::u16string_view caption) {
  std::u16string text(caption);
  const size_t amp = text.find(u'&');
  if (amp != std::u16string::npos) text.erase(amp, 1);
  return text;
}

std::u16string WithoutAccelerators(std::u16string_view caption) {
  std::u16string text;
  for (char16_t c : caption) {
    if (c != u'&') text += c;
  }
  return text;
}

// The host's main menu bar for the add-in's host kind; nullptr for other hosts
// and hosts without command bars.
CommandBar* MenuBar(CommandBarSet*& bars) {
  const AddInState& s = State();
  OfficeApplication* app = s.hostKind == kHostSpreadsheet ? s.excelApp
                           : s.hostKind == kHostAccess    ? s.accessApp
                                                          : nullptr;
  bars = app ? app->CommandBars() : nullptr;
  if (bars == nullptr) return nullptr;
  return bars->Named(s.hostKind == kHostSpreadsheet ? u"Worksheet Menu Bar" : u"Menu Bar");
}

// The last bar named "tagwell" (ignoring letter case); nullptr when none.
CommandBar* FindToolbar(CommandBarSet& bars) {
  for (int32_t i = bars.Count(); i >= 1; --i) {
    CommandBar* bar = bars.Item(i);
    if (bar != nullptr && EqualsNoCase(bar->Name(), kToolbarName)) return bar;
  }
  return nullptr;
}

}  // namespace

BarControl* AddMenuButton(BarControl& popup, std::u16string_view caption, std::u16string_view action,
                          CommandBar* toolbar, bool beginsGroup, int32_t faceId) {
  const std::u16string tag = WithoutFirstAccelerator(caption);
  CommandBar* menu = popup.PopupBar();
  if (menu == nullptr) return nullptr;
  // A button left from an earlier start is looked for in the add-in's own popup
  // only: the maker's popup is shared, and another add-in's "Help" or "Options"
  // button there carries the same tag.
  BarControl* button = menu->FindControl(0, 0, tag, true);
  if (button == nullptr) button = menu->AddControl(kControlButton, 0, 0);
  if (button == nullptr) return nullptr;
  button->SetCaption(caption);
  button->SetTag(tag);
  button->SetBeginGroup(beginsGroup);
  button->SetOnAction(action);
  button->SetOLEUsage(1);
  if (faceId != 0) {
    button->SetFaceId(faceId);
    button->SetStyle(kButtonIconAndCaption);
  } else {
    button->SetStyle(kButtonCaption);
  }
  if (toolbar != nullptr && toolbar->FindControl(0, 0, tag, false) == nullptr) {
    BarControl* copy = button->CopyTo(*toolbar);
    if (copy == nullptr) return nullptr;
    copy->SetTooltipText(tag + u" " + std::u16string(kToolbarName));
    if (faceId != 0) copy->SetStyle(kButtonIcon);
    copy->SetBeginGroup(beginsGroup);
  }
  return button;
}

bool BuildMenus(CommandButtons& buttons) {
  buttons.fill(nullptr);
  const AddInState& s = State();
  CommandBarSet* bars = nullptr;
  CommandBar* menuBar = MenuBar(bars);
  if (menuBar == nullptr) return true;

  BarControl* maker = menuBar->FindControl(kControlPopup, 0, kMakerPopupTag, false);
  if (maker == nullptr) {
    maker = menuBar->AddControl(kControlPopup, 0, 0);
    if (maker == nullptr) return false;
    maker->SetCaption(kMakerPopupCaption);
    maker->SetTag(kMakerPopupTag);
  }
  CommandBar* makerMenu = maker->PopupBar();
  if (makerMenu == nullptr) return false;
  BarControl* popup = makerMenu->FindControl(kControlPopup, 0, kAddInPopupTag, false);
  if (popup == nullptr) {
    popup = makerMenu->AddControl(kControlPopup, 0, makerMenu->ControlCount() > 0 ? 1 : 0);
    if (popup == nullptr) return false;
    popup->SetCaption(kAddInPopupCaption);
    popup->SetTag(kAddInPopupTag);
  }

  CommandBar* toolbar = nullptr;
  if (s.hostKind == kHostSpreadsheet || (s.accessApp != nullptr && s.accessApp->HasCurrentDb())) {
    toolbar = FindToolbar(*bars);
    if (toolbar == nullptr) toolbar = bars->Add(kToolbarName, kBarDockedLeft);
    if (toolbar == nullptr) return false;
  }

  const std::u16string action;  // the buttons reach the add-in through their Click event
  for (const MenuButtonDef& def : kMenuLayout) {
    if (def.spreadsheetOnly && s.hostKind != kHostSpreadsheet) continue;
    BarControl* button = AddMenuButton(*popup, def.caption, action, toolbar, def.beginsGroup, def.faceId);
    if (button == nullptr) return false;
    buttons[static_cast<size_t>(def.commandId)] = button;
  }

  // Makes sure the probe control is found at the next start; a host that
  // refuses the addition is left as it is.
  if (menuBar->FindControl(0, kProbeControlId, u"", true) == nullptr) {
    if (BarControl* home = menuBar->FindControl(kControlPopup, kProbeHomePopupId, u"", false)) {
      if (CommandBar* homeMenu = home->PopupBar()) homeMenu->AddControl(kControlButton, kProbeControlId, 0);
    }
  }
  if (toolbar != nullptr) toolbar->SetVisible(true);
  return true;
}

bool RemoveMenus() {
  CommandBarSet* bars = nullptr;
  CommandBar* menuBar = MenuBar(bars);
  if (menuBar == nullptr) return true;
  // The toolbar stays with its buttons, hidden, for the next start.
  if (CommandBar* toolbar = FindToolbar(*bars)) toolbar->SetVisible(false);
  if (menuBar->FindControl(0, 0, kMakerPopupTag, false) == nullptr) return true;
  if (BarControl* popup = menuBar->FindControl(0, 0, kAddInPopupTag, true)) {
    if (!popup->Delete()) return false;
  }
  // The maker's popup goes only when no other add-in keeps a menu in it.
  const std::u16string makerName = WithoutAccelerators(kMakerPopupCaption);
  for (int32_t i = 1; i <= menuBar->ControlCount(); ++i) {
    BarControl* control = menuBar->Control(i);
    if (control == nullptr || !EqualsNoCase(WithoutAccelerators(control->Caption()), makerName)) continue;
    CommandBar* menu = control->PopupBar();
    if (menu != nullptr && menu->ControlCount() == 0 && !control->Delete()) return false;
    break;
  }
  return true;
}

void WireCommandButtons(const CommandButtons& buttons, int32_t hostKind) {
  for (size_t id = 0; id < buttons.size(); ++id) {
    const bool spreadsheetOnly = id >= kCmdPlay && id <= kCmdNewWindow;
    const bool wired = buttons[id] != nullptr && (!spreadsheetOnly || hostKind == kHostSpreadsheet);
    g_wiredTags[id] = wired ? buttons[id]->Tag() : std::u16string();
  }
}

bool CommandBarClick(std::u16string_view tag) {
  for (size_t id = 0; id < g_wiredTags.size(); ++id) {
    if (!g_wiredTags[id].empty() && g_wiredTags[id] == tag) {
      RunCommand(static_cast<int32_t>(id));
      return true;
    }
  }
  return false;
}

}  // namespace tagwell
