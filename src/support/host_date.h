// The host's date numbers (days since 30 December 1899, the time of day as the
// fraction) that date cells hold, civil (proleptic Gregorian) dates, and the
// conversions from system times: the date arithmetic every layer shares.
#pragma once

#include <cstdint>
#include <optional>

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

inline constexpr int64_t kSecondsPerDay = 86400;

// The host's day number of 1 January 1970, the Unix epoch (25569).
inline constexpr double kUnixEpochSerial = static_cast<double>(DaysFromCivil(1970, 1, 1) - kHostDateEpoch);

// The host's dates run from 1 January 100 up to (not including) 1 January 10000.
inline constexpr double kFirstHostDate = static_cast<double>(DaysFromCivil(100, 1, 1) - kHostDateEpoch);
inline constexpr double kEndHostDate = static_cast<double>(DaysFromCivil(10000, 1, 1) - kHostDateEpoch);

// Arguments of the date arithmetic beyond this size cannot give a date.
inline constexpr double kDatePartLimit = 1e9;

// Whether a day number falls within the host's dates (false for NaN).
bool InHostDateRange(double serial);

// The civil date of a day number's whole day.
CivilDate DateOfSerial(double serial);

// The time of day of a day number, as a fraction of a day.
double TimeOfDay(double serial);

// The host's whole-number conversion: halves go to the even neighbour.
double WholeNumber(double value);

// The host's day number of a year, month and day, with the host's date
// arithmetic: a month or day outside its range rolls over into the next or
// previous month or year; years 0..29 mean 2000..2029 and 30..99 mean
// 1930..1999. Nothing when the date falls outside the years 100..9999.
std::optional<double> HostDateSerial(int64_t year, int64_t month, int64_t day);

// A time since the Unix epoch as a host day number in local time, with the
// offset from UTC that was in force at that instant.
double HostDateFromUnixTime(int64_t seconds, int64_t nanoseconds);

// The moment as a host day number in local time.
double HostDateNow();

}  // namespace tagwell
