// Install paths from the library's own location (dladdr), and the host's add-in
// entry values written at each start so the host lists the installed release.
// The install folder is where the help bundle and the default template lie:
// beside the library in the build folder, under share/tagwell when installed.

#include "core/module_paths.h"

#include <dlfcn.h>

#include <cstdlib>

#include "core/addin_state.h"
#include "core/help_topics.h"
#include "core/settings.h"
#include "support/paths.h"
#include "support/text.h"

// The data folder of an installed tree, relative to the library's folder
// (lib/<multiarch>/tagwell/ and share/tagwell/ below the same prefix); the
// build passes the value its install rules use.
#ifndef TAGWELL_DATA_FROM_LIBDIR
#define TAGWELL_DATA_FROM_LIBDIR "../../../share/tagwell"
#endif

namespace tagwell {
namespace {

// The folder that holds the installation's data, with trailing "/": the
// library's own folder when the help bundle lies beside it (the build folder,
// or an installation that keeps everything together), else the installed data
// folder when the bundle is there, else the library's folder (whose missing
// help then reports the configuration error).
std::u16string DataFolder(const std::u16string& libraryFolder) {
  if (PathExists(libraryFolder + kHelpIndexFile)) return libraryFolder;
  const std::string installed = ToUtf8(libraryFolder) + TAGWELL_DATA_FROM_LIBDIR;
  char* real = realpath(installed.c_str(), nullptr);
  if (real == nullptr) return libraryFolder;
  std::u16string folder = FromUtf8(real) + u"/";
  free(real);
  return PathExists(folder + kHelpIndexFile) ? folder : libraryFolder;
}

}  // namespace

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
  s.installFolder = DataFolder(module.substr(0, slash + 1));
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
