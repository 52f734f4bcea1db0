// Help topic names by number: topic n is the page "FILES/" + name + ".htm" of the
// help bundle installed beside the library.
#pragma once

#include <array>
#include <string>

namespace tagwell {

inline constexpr int kHelpTopicCount = 20;
inline constexpr int kHelpTopicRevision = 1;   // the about dialog's revision page
inline constexpr int kHelpTopicIntroduction = 3;
inline constexpr int kHelpTopicAbout = 19;

// The module revision, as in the version 1.0.510.
inline constexpr int kModuleRevision = 510;

// Folder of the help bundle inside the install folder, and its index page
// (its first 2048 bytes carry the revision marker "/510.").
inline constexpr char16_t kHelpBundleFolder[] = u"tagwell-help/";
inline constexpr char16_t kHelpIndexFile[] = u"tagwell-help/index.htm";

using HelpTopics = std::array<std::u16string, kHelpTopicCount>;
HelpTopics MakeHelpTopics();

}  // namespace tagwell
