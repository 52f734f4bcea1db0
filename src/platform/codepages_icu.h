// The ICU implementation of CodePages. Loading the library installs the
// process-wide instance behind SystemCodePages();
// a separate instance with fixed system pages serves tests.
#pragma once

#include <memory>

#include "platform/codepage_table.h"
#include "support/codepages.h"

namespace tagwell {

// A new, independent instance (own converter cache) that resolves 0/1/2 to `system`.
std::unique_ptr<CodePages> MakeIcuCodePages(SystemCodePageSet system);

}  // namespace tagwell
