/*
 * Converts FILETIME tick counts (100 ns units since 1601) to and from calendar fields. It does
 * this by shifting to days since 1970 and applying the civil-day algorithms both ways. Local
 * conversions take a UTC offset in seconds from localtime_r and add it as ticks.
 */
#include "platform/file_time.h"

#include <ctime>

namespace platform {
namespace {

// 10,000,000 ticks of 100 ns make one second.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsPerDay = 86'400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysFrom1601To1970 = 134'774;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Shifting January and February into the previous year makes each year start in March, so a leap
  // day falls at its end. Worked example, 1970-01-01: y=1969, era=4, yoe=369, doy=306,
  // doe=134685+92-3+306=135080, and 4*146097+135080-719468=0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 0 gives 1970-01-01, and day -134774 gives 1601-01-01.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months computed as January or February belong to the next calendar year, because the computed
  // year starts in March.
  year = static_cast<int>(y + (month <= 2));
}

}  // namespace

int64_t CurrentUtcOffsetSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  // If localtime_r fails, the offset is taken as 0.
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_gmtoff;
}

int64_t UtcOffsetSecondsAt(uint64_t file_time) {
  // A value with the top bit set would be negative as int64_t, so the current offset is used for
  // it.
  if (file_time >> 63) return CurrentUtcOffsetSeconds();
  // The shift is 134774*86400 = 11644473600 seconds. FILETIME 116444736000000000 becomes Unix time
  // 0.
  const std::time_t at = static_cast<std::time_t>(static_cast<int64_t>(file_time) / kTicksPerSecond -
                                                  kDaysFrom1601To1970 * kSecondsPerDay);
  std::tm local {};
  // When the C library cannot convert the instant, the offset in force now is used instead.
  if (!localtime_r(&at, &local)) return CurrentUtcOffsetSeconds();
  return local.tm_gmtoff;
}

bool FileTimeToCivil(uint64_t file_time, CivilTime& out) {
  // Windows refuses FILETIME values with the top bit set.
  if (file_time >> 63) return false;
  // file_time is non-negative here, so the integer division drops sub-second ticks and leaves a
  // non-negative remainder.
  const int64_t seconds = static_cast<int64_t>(file_time) / kTicksPerSecond;
  const int64_t days = seconds / kSecondsPerDay;
  const int64_t rest = seconds % kSecondsPerDay;
  // Example: 116444736000000000 ticks are 11644473600 s, which is exactly 134774 days with rest 0.
  // That gives day 0, 1970-01-01 00:00:00.
  CivilFromDays(days - kDaysFrom1601To1970, out.year, out.month, out.day);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  return true;
}

bool FileTimeToLocalCivil(uint64_t file_time, CivilTime& out) {
  if (file_time >> 63) return false;
  // The offset in seconds becomes ticks: +3600 s is 36,000,000,000 ticks.
  const int64_t local = static_cast<int64_t>(file_time) + CurrentUtcOffsetSeconds() * kTicksPerSecond;
  // A negative sum means a date before 1601 in local time, such as FILETIME 0 with a -5 hour
  // offset.
  if (local < 0) return false;
  return FileTimeToCivil(static_cast<uint64_t>(local), out);
}

uint64_t CivilToFileTime(const CivilTime& utc) {
  const int64_t days = DaysFromCivil(utc.year, static_cast<unsigned>(utc.month),
                                     static_cast<unsigned>(utc.day)) + kDaysFrom1601To1970;
  const int64_t seconds = days * kSecondsPerDay + utc.hour * 3600 + utc.minute * 60 + utc.second;
  // Example: 1970-01-01 00:00:00 gives 134774*86400*10^7 = 116444736000000000.
  return static_cast<uint64_t>(seconds * kTicksPerSecond);
}

}  // namespace platform
