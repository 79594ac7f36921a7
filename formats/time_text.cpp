#include "formats/time_text.h"

#include <cstdio>

namespace formats {

bool IsValidTime(const platform::CivilTime& t) {
  if (t.year < 1901 || t.year > 2100) return false;
  if (t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > 31) return false;
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
    return false;
  }
  if ((t.month == 4 || t.month == 6 || t.month == 9 || t.month == 11) && t.day > 30) return false;
  if (t.month == 2) {
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (t.day > (leap ? 29 : 28)) return false;
  }
  return true;
}

std::u16string TimeText(uint32_t low, uint32_t high) {
  platform::CivilTime t;
  if (!platform::FileTimeToLocalCivil(platform::JoinFileTime(low, high), t) || !IsValidTime(t)) {
    return {};
  }
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                              t.month, t.day, t.hour, t.minute, t.second);
  return std::u16string(buffer, buffer + n);
}

}  // namespace formats
