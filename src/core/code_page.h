// The 8-bit code page for tag text: the check made before each command that
// converts text, and the list of usable code pages offered to the user.
#pragma once

namespace tagwell {

// Falls back to the system ANSI code page (0) unless the chosen code page is
// installed, is not UTF-7 and maps printable ASCII to itself; then sets
// codePageMaxCharSize and codePageName from the code page in force.
void RefreshCodePage();

// Start-up stage 13: CodePageChoices from the catalogue's code page list.
void BuildCodePageChoices();

}  // namespace tagwell
