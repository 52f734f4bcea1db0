// Number and moment texts of the summaries: digit grouping by hand (no locale
// decides the separator) and strftime on the local time.

#include "support/format.h"

#include <time.h>

#include <ctime>

#include "support/text.h"

namespace tagwell {

std::u16string FormatThousands(int64_t value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return FromUtf8((negative ? "-" : "") + out);
}

std::u16string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return FromUtf8(buffer);
}

}  // namespace tagwell
