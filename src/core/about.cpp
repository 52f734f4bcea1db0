// The About command. A windowed host shows it as a dialog with links; the
// terminal front-end prints the same facts.

#include "core/about.h"

#include "core/addin_state.h"
#include "support/dialogs.h"
#include "core/help_topics.h"
#include "core/module_paths.h"
#include "support/registry.h"
#include "support/text.h"

namespace tagwell {
namespace {

// Yields installFolder + kHelpBundleFolder + "FILES/" + topic name + ".htm". For a topic named
// "about" the page is …FILES/about.htm. Either part being empty gives "(not available)".
std::u16string HelpPage(const AddInState& s, int topic) {
  if (s.installFolder.empty() || s.tables.helpTopics[topic].empty()) return u"(not available)";
  return s.installFolder + kHelpBundleFolder + u"FILES/" + s.tables.helpTopics[topic] + u".htm";
}

}  // namespace

// Each fact gets its own line. A missing fact shows a placeholder instead of dropping the line, so
// the layout stays the same.
std::u16string AboutText() {
  const AddInState& s = State();
  std::u16string t;
  t += std::u16string(kProductName) + u": About\n";
  t += std::u16string(kAddInDisplayName) + u"\n";
  t += std::u16string(u"Version ") + kVersionLabel + u"\n";
  t += u"Copyright (C) 2009 KZR. All rights reserved.\n\n";
  t += u"Help:           " + HelpPage(s, kHelpTopicAbout) + u"\n";
  t += u"Release notes:  " + HelpPage(s, kHelpTopicRevision) + u"\n";
  t += u"Install folder: " + (s.installFolder.empty() ? std::u16string(u"(unknown)") : s.installFolder) + u"\n";
  // An empty settings location is shown as "(no home folder)".
  const std::string settings = UserRegistry().Location();
  t += u"Settings:       " + (settings.empty() ? std::u16string(u"(no home folder)") : FromUtf8(settings)) + u"\n";
  // The add-in entry line appears only once the host gave a ProgId. The host part of the key
  // follows hostKind.
  if (!s.progId.empty()) {
    t += std::u16string(u"Add-in entry:   HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\") +
         (s.hostKind == kHostAccess ? u"Access" : u"Excel") + u"\\Addins\\" + s.progId + u"\n";
  }
  return t;
}

// Prints the same text through the terminal screen.
void ShowAbout() { Screen().Print(AboutText()); }

}  // namespace tagwell
