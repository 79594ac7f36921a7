// Message times as display text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_time.h"

namespace formats {

// 1901..2100, a real calendar day (Gregorian leap years), 00:00:00..23:59:59.
bool IsValidTime(const platform::CivilTime& time);

// "YYYY-MM-DD hh:mm:ss" of a FILETIME in local time, with the offset in force now;
// the empty text when the time is not valid.
std::u16string TimeText(uint32_t low, uint32_t high);
// The same as ASCII bytes appended to |out|, with |utc_offset_seconds| as the offset in
// force (platform::CurrentUtcOffsetSeconds), for writers of many times in a row.
void AppendTimeText(uint64_t file_time, int64_t utc_offset_seconds, std::string& out);
// "YYYY-MM-DD hh:mm:ss" in local time with the offset in force at that instant (its
// own daylight saving), as phones show a message's date; empty when not valid.
std::string LocalTimeTextAt(uint64_t file_time);

}  // namespace formats
