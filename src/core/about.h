// The About screen: product name, version label, rights line and where help,
// the installation and the settings are.
#pragma once

#include <string>

namespace tagwell {

std::u16string AboutText();
void ShowAbout();

}  // namespace tagwell
