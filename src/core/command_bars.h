// The command-bar menus and toolbar of hosts before version 12: built (or
// reused from an earlier start) when the add-in starts, taken down when it
// disconnects, and the routing of a button's click to its command.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tagwell {

class BarControl;
class CommandBar;

// The add-in's menu buttons by CommandId; nullptr where no button exists.
using CommandButtons = std::array<BarControl*, 12>;

inline constexpr std::u16string_view kMakerPopupTag = u"KZR";
inline constexpr std::u16string_view kMakerPopupCaption = u"KZ&R";
inline constexpr std::u16string_view kAddInPopupTag = u"ID3 Tags";
inline constexpr std::u16string_view kAddInPopupCaption = u"ID&3 Tags";
inline constexpr std::u16string_view kToolbarName = u"tagwell";
// The built-in popup that receives the probe control when the menu bar lacks it.
inline constexpr int32_t kProbeHomePopupId = 30007;

// Builds the menus on the host's menu bar and the toolbar, reusing controls left
// from an earlier start, and fills `buttons`. Hosts without a menu bar get no
// buttons. False when a host call on the command bars failed (the menus may be
// incomplete).
bool BuildMenus(CommandButtons& buttons);

// Creates or reuses one menu button in `popup` and, with a toolbar, its copy there.
// nullptr when a host call failed.
BarControl* AddMenuButton(BarControl& popup, std::u16string_view caption, std::u16string_view action,
                          CommandBar* toolbar, bool beginsGroup, int32_t faceId);

// Hides the toolbar and deletes the add-in's popup (and the maker's popup once
// it is empty). False when a host call failed.
bool RemoveMenus();

// Keeps which tags reach which command: buttons 0 to 5, 10 and 11 always,
// 6 to 9 only for a spreadsheet host. An empty array forgets them all.
void WireCommandButtons(const CommandButtons& buttons, int32_t hostKind);
// The host's click on a control: runs the command of the wired button with the
// same tag (toolbar copies and buttons of an earlier start share it). False
// when no wired button carries the tag.
bool CommandBarClick(std::u16string_view tag);

}  // namespace tagwell
