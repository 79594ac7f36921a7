/*
 * Checks calendar conversion round trips from 1601 to 2100 and the FILETIME of 1970-01-01. It also
 * checks that local conversion uses today's offset for both a summer and a winter date, and that
 * values out of range are refused. ScopedTimeZone sets TZ for one test at a time.
 */
#include "platform/file_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  // tzset must follow setenv, or localtime_r keeps using the earlier zone.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // If TZ was not set before, it is unset again rather than set to an empty value.
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(FileTimeTest, CivilConversionRoundTrips) {
  // The cases include a leap day in 2000 and 1 March 2100, a year that has no 29 February.
  const CivilTime cases[] = {{1601, 1, 1, 0, 0, 0}, {1970, 1, 1, 0, 0, 0}, {2000, 2, 29, 23, 59, 59},
                             {2024, 12, 31, 12, 0, 1}, {2100, 3, 1, 6, 7, 8}};
  for (const CivilTime& c : cases) {
    CivilTime back;
    ASSERT_TRUE(FileTimeToCivil(CivilToFileTime(c), back));
    EXPECT_EQ(back.year, c.year);
    EXPECT_EQ(back.month, c.month);
    EXPECT_EQ(back.day, c.day);
    EXPECT_EQ(back.hour, c.hour);
    EXPECT_EQ(back.minute, c.minute);
    EXPECT_EQ(back.second, c.second);
  }
  EXPECT_EQ(CivilToFileTime({1970, 1, 1, 0, 0, 0}), 116444736000000000ull);
}

TEST(FileTimeTest, LocalTimeUsesTheOffsetInForceNow) {
  // Central Europe: +1 in winter, +2 in summer. A summer date still gets today's offset.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const int64_t offset = CurrentUtcOffsetSeconds();
  // The expected offset depends on when the test runs: 3600 in winter and 7200 in summer.
  EXPECT_TRUE(offset == 3600 || offset == 7200);
  CivilTime local;
  ASSERT_TRUE(FileTimeToLocalCivil(CivilToFileTime({2023, 7, 1, 10, 0, 0}), local));
  EXPECT_EQ(local.hour, 10 + offset / 3600);
  ASSERT_TRUE(FileTimeToLocalCivil(CivilToFileTime({2023, 1, 1, 10, 0, 0}), local));
  EXPECT_EQ(local.hour, 10 + offset / 3600);
}

TEST(FileTimeTest, ValuesOutsideTheRangeAreRefused) {
  // In POSIX TZ syntax "UTC+5" is an offset of -18000 s. FILETIME 0 minus five hours falls below
  // zero.
  ScopedTimeZone zone("UTC+5");  // five hours behind UTC
  CivilTime out;
  EXPECT_FALSE(FileTimeToCivil(0x8000000000000000ull, out));
  EXPECT_FALSE(FileTimeToLocalCivil(0, out));  // before 1601 locally
}

}  // namespace
}  // namespace platform
