// Civil (proleptic Gregorian) dates as day counts and back, and the host's day
// numbers (days since 30 December 1899, the time of day as the fraction) that
// date cells hold: the arithmetic both directions between tags and cells share.
#pragma once

#include <cstdint>

namespace tagwell {

struct CivilDate {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
};

// Days from 1 March of year 0 to a civil date (any consistent origin serves:
// only differences and the round trip through CivilFromDays matter).
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// The civil date of a day count of DaysFromCivil.
constexpr CivilDate CivilFromDays(int64_t days) {
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The day count of the host's day number 0 (30 December 1899).
inline constexpr int64_t kHostDateEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace tagwell
