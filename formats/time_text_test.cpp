/*
 * Tests the calendar check and both local-time texts. Each test sets TZ and calls tzset before
 * converting, then puts the previous TZ back, or unsets it, so later tests see the process's own
 * zone. Inputs are UTC fields turned into FILETIMEs by platform::CivilToFileTime.
 */
#include "formats/time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace formats {
namespace {

TEST(TimeTextTest, IsValidTime) {
  const struct {
    platform::CivilTime time;
    bool valid;
  } cases[] = {
      {{2000, 2, 29, 0, 0, 0}, true},   // divisible by 400: leap
      {{2100, 2, 29, 0, 0, 0}, false},  // divisible by 100 only
      {{2024, 2, 29, 0, 0, 0}, true},
      {{2023, 2, 29, 0, 0, 0}, false},
      {{2023, 2, 30, 0, 0, 0}, false},
      {{2023, 4, 31, 0, 0, 0}, false},
      {{2023, 12, 31, 23, 59, 59}, true},
      {{1901, 1, 1, 0, 0, 0}, true},
      {{1900, 12, 31, 0, 0, 0}, false},
      {{2101, 1, 1, 0, 0, 0}, false},
      {{2023, 13, 1, 0, 0, 0}, false},
      {{2023, 1, 0, 0, 0, 0}, false},
      {{2023, 1, 1, 24, 0, 0}, false},
      {{2023, 1, 1, 0, 60, 0}, false},
      {{2023, 1, 1, 0, 0, 60}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidTime(c.time), c.valid) << c.time.year << "-" << c.time.month << "-" << c.time.day;
  }
}

TEST(TimeTextTest, FormatsLocalTimeOrNothing) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC-2", 1);  // two hours ahead, no daylight saving
  tzset();
  // 21:05:09 UTC is 23:05:09 two hours ahead, still on the leap day 2000-02-29.
  const uint64_t t = platform::CivilToFileTime({2000, 2, 29, 21, 5, 9});
  const std::u16string text = TimeText(platform::FileTimeLow(t), platform::FileTimeHigh(t));
  // 23:00 UTC on the last day of 2100 is 01:00 on 2101-01-01 two hours ahead, one year past the
  // range.
  const uint64_t late = platform::CivilToFileTime({2100, 12, 31, 23, 0, 0});
  const std::u16string beyond = TimeText(platform::FileTimeLow(late), platform::FileTimeHigh(late));
  // The zone is restored before the checks. The last check needs no zone, since time 0 gives no
  // text with either sign of offset.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();

  EXPECT_EQ(text, u"2000-02-29 23:05:09");
  EXPECT_EQ(beyond, u"");  // 2101 locally
  EXPECT_EQ(TimeText(0, 0), u"");  // 1601
}

// Each date in the offset of its own season, not today's, on both sides of the
// changes; the zones' rules come from the system's time-zone data.
TEST(TimeTextTest, LocalTimeTextAtUsesTheDatesOwnOffset) {
  // Berlin is +1 in winter and +2 in summer. At 01:00 UTC on 31 March local clocks jump from
  // 01:59:59 to 03:00:00, and at 01:00 UTC on 27 October they fall from 02:59:59 back to 02:00:00.
  // Sydney is +11 in its January summer and +10 in July.
  const struct {
    const char* zone;
    platform::CivilTime utc;
    const char* local;
  } cases[] = {
      {"Europe/Berlin", {2024, 1, 15, 12, 0, 0}, "2024-01-15 13:00:00"},   // winter, +1
      {"Europe/Berlin", {2024, 7, 1, 12, 0, 0}, "2024-07-01 14:00:00"},    // summer, +2
      {"Europe/Berlin", {2024, 3, 31, 0, 59, 59}, "2024-03-31 01:59:59"},  // the last second of winter
      {"Europe/Berlin", {2024, 3, 31, 1, 0, 0}, "2024-03-31 03:00:00"},    // the first of summer
      {"Europe/Berlin", {2024, 10, 27, 0, 59, 59}, "2024-10-27 02:59:59"},
      {"Europe/Berlin", {2024, 10, 27, 1, 0, 0}, "2024-10-27 02:00:00"},   // the hour shown twice
      {"Europe/Berlin", {1990, 8, 1, 10, 0, 0}, "1990-08-01 12:00:00"},
      {"Australia/Sydney", {2024, 1, 15, 0, 0, 0}, "2024-01-15 11:00:00"},  // southern summer
      {"Australia/Sydney", {2024, 7, 1, 0, 0, 0}, "2024-07-01 10:00:00"},
      {"UTC", {2024, 7, 1, 0, 0, 0}, "2024-07-01 00:00:00"},
  };
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // Each case sets its own zone before converting, because the offset is looked up at conversion
  // time.
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(LocalTimeTextAt(platform::CivilToFileTime(c.utc)), c.local) << c.zone;
  }
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(LocalTimeTextAt(0), "");  // 1601
}

}  // namespace
}  // namespace formats
