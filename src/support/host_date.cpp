// The host's date arithmetic on day numbers: the range of dates, the rolling
// over of out-of-range months and days, and the step from system times (UTC
// seconds) to local day numbers.

#include "support/host_date.h"

#include <time.h>

#include <cmath>
#include <cstdlib>

namespace tagwell {

bool InHostDateRange(double serial) { return serial >= kFirstHostDate && serial < kEndHostDate; }

CivilDate DateOfSerial(double serial) {
  return CivilFromDays(static_cast<int64_t>(std::floor(serial)) + kHostDateEpoch);
}

double TimeOfDay(double serial) { return serial - std::floor(serial); }

double WholeNumber(double value) { return std::nearbyint(value); }

std::optional<double> HostDateSerial(int64_t year, int64_t month, int64_t day) {
  if (std::llabs(year) > kDatePartLimit || std::llabs(month) > kDatePartLimit || std::llabs(day) > kDatePartLimit) {
    return std::nullopt;
  }
  if (year >= 0 && year <= 29) {
    year += 2000;
  } else if (year >= 30 && year <= 99) {
    year += 1900;
  }
  // Months beyond 1..12 move the year; days beyond the month run on from its first day.
  const int64_t months = year * 12 + (month - 1);
  const int64_t wholeYear = months >= 0 ? months / 12 : (months - 11) / 12;
  const int64_t monthOfYear = months - wholeYear * 12 + 1;
  if (wholeYear < 0 || wholeYear > 10000) return std::nullopt;
  const double serial = static_cast<double>(DaysFromCivil(wholeYear, monthOfYear, 1) - kHostDateEpoch + (day - 1));
  if (!InHostDateRange(serial)) return std::nullopt;
  return serial;
}

double HostDateFromUnixTime(int64_t seconds, int64_t nanoseconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  int64_t offset = 0;
  if (localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
  return kUnixEpochSerial + static_cast<double>(seconds + offset) / kSecondsPerDay +
         static_cast<double>(nanoseconds) / (static_cast<double>(kSecondsPerDay) * 1e9);
}

double HostDateNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return HostDateFromUnixTime(now.tv_sec, now.tv_nsec);
}

}  // namespace tagwell
