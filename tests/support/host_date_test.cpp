// Tests of the host's date numbers: the rolling-over date arithmetic, the step
// between day numbers and civil dates at the edges of the host's range, and
// system times in local time with the offset of their instant.

#include "support/host_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "common/scoped_time_zone.h"

namespace tagwell {
namespace {

using test::ScopedTimeZone;

// Day numbers of the dates the tests use (days since 30 December 1899).
constexpr double k3Dec2004 = 38324;
constexpr double k1Jan2005 = 38353;
constexpr double k1Mar2004 = 38047;
constexpr double k29Feb2004 = 38046;
constexpr double k1Jan1999 = 36161;
constexpr double k1Jan2004 = 37987;
constexpr double k30Dec2003 = 37985;

TEST(HostDateSerialTest, RollsOverLikeTheHostsDateFunction) {
  struct Case {
    int64_t year, month, day;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {2004, 12, 3, k3Dec2004},
      {2004, 13, 1, k1Jan2005},   // month 13 is January of the next year
      {2004, 2, 30, k1Mar2004},   // 30 February runs into March
      {2004, 3, 0, k29Feb2004},   // day 0 is the last day of the month before
      {2004, 0, 30, k30Dec2003},  // month 0 is December of the year before
      {99, 1, 1, k1Jan1999},      // two-digit years
      {4, 1, 1, k1Jan2004},
      {9999, 12, 31, 2958465},
      {100, 1, 1, -657434},
      {10000, 1, 1, std::nullopt},  // beyond the host's dates
      {9999, 12, 32, std::nullopt},
      {2004, 1, 4000000000LL, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostDateSerial(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(HostDateTest, DayNumbersAndCivilDatesAgreeAcrossTheRange) {
  EXPECT_EQ(kUnixEpochSerial, 25569.0);
  EXPECT_EQ(kFirstHostDate, -657434.0);
  EXPECT_EQ(kEndHostDate, 2958466.0);

  struct Case {
    double serial;
    CivilDate date;
  };
  const Case cases[] = {
      {0, {1899, 12, 30}},
      {-0.25, {1899, 12, 29}},  // the whole day of a negative number is the day before
      {60, {1900, 2, 28}},      // no 29 February 1900
      {k29Feb2004 + 0.75, {2004, 2, 29}},
      {kFirstHostDate, {100, 1, 1}},
      {kEndHostDate - 0.001, {9999, 12, 31}},
  };
  for (const Case& c : cases) {
    const CivilDate d = DateOfSerial(c.serial);
    EXPECT_EQ(d.year, c.date.year) << c.serial;
    EXPECT_EQ(d.month, c.date.month) << c.serial;
    EXPECT_EQ(d.day, c.date.day) << c.serial;
    EXPECT_TRUE(InHostDateRange(c.serial)) << c.serial;
  }
  EXPECT_DOUBLE_EQ(TimeOfDay(-0.25), 0.75);
  EXPECT_FALSE(InHostDateRange(kFirstHostDate - 0.001));
  EXPECT_FALSE(InHostDateRange(kEndHostDate));
  EXPECT_FALSE(InHostDateRange(std::numeric_limits<double>::quiet_NaN()));
}

TEST(HostDateTest, WholeNumbersRoundHalvesToEven) {
  EXPECT_EQ(WholeNumber(2.5), 2);
  EXPECT_EQ(WholeNumber(3.5), 4);
  EXPECT_EQ(WholeNumber(-2.5), -2);
  EXPECT_EQ(WholeNumber(2.6), 3);
}

TEST(HostDateTest, LocalTimeWithTheOffsetOfThatInstant) {
  {
    ScopedTimeZone utc("UTC");
    EXPECT_DOUBLE_EQ(HostDateFromUnixTime(0, 0), 25569.0);
    EXPECT_DOUBLE_EQ(HostDateFromUnixTime(86400 + 43200, 0), 25570.5);
    EXPECT_NEAR(HostDateFromUnixTime(0, 500000000), 25569.0 + 0.5 / kSecondsPerDay, 1e-12);
    EXPECT_DOUBLE_EQ(HostDateFromUnixTime(-86400, 0), 25568.0);
  }
  {
    ScopedTimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    const int64_t january = 1704067200;  // 2024-01-01 00:00:00 UTC
    const int64_t july = 1719792000;     // 2024-07-01 00:00:00 UTC
    EXPECT_NEAR(HostDateFromUnixTime(january, 0), 45292.0 + 1.0 / 24, 1e-9);
    EXPECT_NEAR(HostDateFromUnixTime(july, 0), 45474.0 + 2.0 / 24, 1e-9);
  }
}

}  // namespace
}  // namespace tagwell
