// Texts of numbers and of the moment for the summaries and progress lines that
// the commands show: thousands grouped, the local date and time.
#pragma once

#include <cstdint>
#include <string>

namespace tagwell {

// "#,##0": thousands grouped by ",".
std::u16string FormatThousands(int64_t value);

// The current local date and time as "yyyy-mm-dd hh:mm:ss" for summary lines.
std::u16string NowText();

}  // namespace tagwell
