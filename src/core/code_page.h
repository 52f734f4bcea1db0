// The 8-bit code page for tag text: the check made before each command that
// converts text, and the list of usable code pages offered to the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/code_page_choices.h"

namespace tagwell {

// A code page that 8-bit tag text can use, as the user is offered it.
struct TagTextCodePage {
  uint32_t number = 0;
  std::u16string name;
};

// Falls back to the system ANSI code page (0) unless the chosen code page is
// installed, is not UTF-7 and maps printable ASCII to itself; then sets
// codePageMaxCharSize and codePageName from the code page in force.
void RefreshCodePage();

// The code page chosen for 8-bit tag text (0 ANSI, 1 OEM, 2 Mac, else a code
// page number), and a choice for this run only, which RefreshCodePage checks.
uint32_t ChosenTagCodePage();
void ChooseTagCodePageForRun(uint32_t codePage);

// CodePageChoices from the catalogue's code page list: every code page of it
// is opened to learn whether it is installed and how it is named.
CodePageChoices MakeCodePageChoices();
// Start-up stage 13: arms the table with MakeCodePageChoices, which runs on
// the table's first read.
void BuildCodePageChoices();
// The code pages offered; built first when stage 13 has not run.
const CodePageChoices& OfferedCodePages();

// Whether 8-bit tag text can use the code page: it is installed, is not UTF-7
// and maps printable ASCII to the same bytes (the test RefreshCodePage makes).
bool QualifiesForTagText(uint32_t codePage);

// The usable code pages (CodePageChoices, stage 13) that qualify for 8-bit tag
// text, in the order of the list; empty before stage 13.
std::vector<TagTextCodePage> TagTextCodePages();

}  // namespace tagwell
