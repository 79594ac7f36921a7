// Windows FILETIME values: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
#pragma once

#include <cstdint>

namespace platform {

struct CivilTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

inline uint64_t JoinFileTime(uint32_t low, uint32_t high) {
  return (static_cast<uint64_t>(high) << 32) | low;
}
inline uint32_t FileTimeLow(uint64_t value) { return static_cast<uint32_t>(value); }
inline uint32_t FileTimeHigh(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

// The machine's offset from UTC now, in seconds, daylight saving included.
int64_t CurrentUtcOffsetSeconds();
// The machine's offset from UTC at the instant |file_time|, with the daylight saving in
// force then (the C library's rules for TZ); the current offset when the instant lies
// beyond what the library converts.
int64_t UtcOffsetSecondsAt(uint64_t file_time);

// Converts a FILETIME to local calendar time by adding the offset in force now,
// whatever offset was in force at that date (the Windows file-time-to-local rule).
// False when the value is too large for a FILETIME or falls before 1601 locally.
bool FileTimeToLocalCivil(uint64_t file_time, CivilTime& out);

// The same split without any offset.
bool FileTimeToCivil(uint64_t file_time, CivilTime& out);
// The FILETIME of a UTC calendar time; for tests and demo data.
uint64_t CivilToFileTime(const CivilTime& utc);

}  // namespace platform
