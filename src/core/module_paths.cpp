// Install paths from the library's own location (dladdr), and the host's add-in
// entry values written at each start so the host lists the installed release.

#include "core/module_paths.h"

#include <dlfcn.h>

#include "core/addin_state.h"
#include "core/help_topics.h"
#include "core/settings.h"
#include "support/text.h"

namespace tagwell {

void SetModulePaths() {
  AddInState& s = State();
  Dl_info info{};
  std::u16string module;
  if (dladdr(reinterpret_cast<void*>(&SetModulePaths), &info) != 0 && info.dli_fname != nullptr) {
    char* real = realpath(info.dli_fname, nullptr);
    module = FromUtf8(real ? real : info.dli_fname);
    free(real);
  }
  s.modulePath = module;
  const size_t slash = module.rfind(u'/');
  // A module path that is not absolute gives no install folder, as a folder
  // whose volume cannot be named does.
  if (module.empty() || module[0] != u'/' || slash == std::u16string::npos) {
    s.installFolder.clear();
    s.helpFilePath.clear();
    return;
  }
  s.installFolder = module.substr(0, slash + 1);
  s.helpFilePath = s.installFolder + kHelpIndexFile;
}

void WriteHostAddInEntry() {
  AddInState& s = State();
  if (s.hostKind != kHostAccess && s.hostKind != kHostSpreadsheet) return;
  const std::u16string key = std::u16string(u"Software\\Microsoft\\Office\\") +
                             (s.hostKind == kHostAccess ? u"Access" : u"Excel") + u"\\Addins\\" + s.progId;
  SettingValue description = std::u16string(kAddInDescription);
  SettingValue friendly = std::u16string(kAddInDisplayName) + u" v" + kVersionNumber;
  // Failures are ignored: the entry only refreshes what the host shows.
  RegistryValue(RegRoot::CurrentUser, key, u"Description", description, false);
  RegistryValue(RegRoot::CurrentUser, key, u"FriendlyName", friendly, false);
}

}  // namespace tagwell
