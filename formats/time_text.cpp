/*
 * Turns a FILETIME, 100-nanosecond ticks since 1601 in UTC, into "YYYY-MM-DD hh:mm:ss" local text.
 * The three public functions differ only in which UTC offset they pass to FormatTime. Each yields
 * empty text when the shifted time falls outside what IsValidTime accepts.
 */
#include "formats/time_text.h"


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

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;

// The text's bytes, or 0 when the time is not valid; |buffer| holds 32 bytes.
int FormatTime(uint64_t file_time, int64_t utc_offset_seconds, char* buffer) {
  // A set top bit would make the value negative as int64_t, so such times give no text.
  if (file_time >> 63) return 0;
  // The offset is in seconds and the time is in ticks: a +2 h offset of 7200 s adds 72,000,000,000
  // ticks.
  const int64_t local = static_cast<int64_t>(file_time) + utc_offset_seconds * kTicksPerSecond;
  platform::CivilTime t;
  // Time 0 is 1601-01-01, outside 1901..2100, so it gives no text whatever the zone; a negative
  // offset makes it negative and it is caught here too.
  if (local < 0 || !platform::FileTimeToCivil(static_cast<uint64_t>(local), t) || !IsValidTime(t)) return 0;
  // "%04d-%02d-%02d %02d:%02d:%02d" of fields that IsValidTime has bounded, without
  // the cost of a format string, which shows on a million messages.
  const auto two = [](int value, char* at) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  // The year takes two calls: 2024 writes 20, then 24.
  two(t.year / 100, buffer);
  two(t.year % 100, buffer + 2);
  buffer[4] = '-';
  two(t.month, buffer + 5);
  buffer[7] = '-';
  two(t.day, buffer + 8);
  buffer[10] = ' ';
  two(t.hour, buffer + 11);
  buffer[13] = ':';
  two(t.minute, buffer + 14);
  buffer[16] = ':';
  two(t.second, buffer + 17);
  return 19;
}

}  // namespace

std::u16string TimeText(uint32_t low, uint32_t high) {
  char buffer[32];
  const int n = FormatTime(platform::JoinFileTime(low, high), platform::CurrentUtcOffsetSeconds(), buffer);
  // With n of 0 the text is empty.
  return std::u16string(buffer, buffer + n);
}

void AppendTimeText(uint64_t file_time, int64_t utc_offset_seconds, std::string& out) {
  char buffer[32];
  out.append(buffer, static_cast<size_t>(FormatTime(file_time, utc_offset_seconds, buffer)));
}

std::string LocalTimeTextAt(uint64_t file_time) {
  char buffer[32];
  const int n = FormatTime(file_time, platform::UtcOffsetSecondsAt(file_time), buffer);
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace formats
