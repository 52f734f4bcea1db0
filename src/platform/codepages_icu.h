// The ICU implementation of CodePages. SystemCodePages() is the process-wide
// instance; a separate instance with fixed system pages serves tests.
#pragma once

#include <memory>

#include "support/codepages.h"

namespace tagwell {

// A new, independent instance (own converter cache) that resolves 0/1/2 to `system`.
std::unique_ptr<CodePages> MakeIcuCodePages(SystemCodePageSet system);

}  // namespace tagwell
