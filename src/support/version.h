// The add-in's name and version: the display name, the label the About screen
// and the help show, and the number that logs and written playlists carry.
#pragma once

namespace tagwell {

inline constexpr char16_t kAddInDisplayName[] = u"tagwell COM Add-In";
inline constexpr char16_t kVersionLabel[] = u"1.0.510 from Wed Jan 07 03:08:00 2009";
inline constexpr char16_t kVersionNumber[] = u"1.0.510";

}  // namespace tagwell
