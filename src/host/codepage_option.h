// The --codepage option of the commands that read or write 8-bit tag text:
// the code page for one run, over the one saved in the options (or the
// locale's default when none is saved).
#pragma once

#include <CLI/CLI.hpp>

namespace tagwell {

// Adds --codepage N|unicode to a command.
void DefineCodePageOption(CLI::App& sub);

// Run after the add-in has started, before the chosen command: when the
// command takes --codepage, puts the run's code page in force and checks it as
// the commands do. False, with the valid choices on stderr, for a value that is
// not one of them (a usage error).
bool ApplyCodePageOption(const CLI::App& chosen);

}  // namespace tagwell
