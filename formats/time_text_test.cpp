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
  const uint64_t t = platform::CivilToFileTime({2000, 2, 29, 21, 5, 9});
  const std::u16string text = TimeText(platform::FileTimeLow(t), platform::FileTimeHigh(t));
  const uint64_t late = platform::CivilToFileTime({2100, 12, 31, 23, 0, 0});
  const std::u16string beyond = TimeText(platform::FileTimeLow(late), platform::FileTimeHigh(late));
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();

  EXPECT_EQ(text, u"2000-02-29 23:05:09");
  EXPECT_EQ(beyond, u"");  // 2101 locally
  EXPECT_EQ(TimeText(0, 0), u"");  // 1601
}

}  // namespace
}  // namespace formats
