/*
 * Maps between Android backup fields and the record fields. Box numbers become folder names and
 * flag bits, and BoxOf maps back from the top-level folder, falling back on the flags. <addr>
 * types and recipient kinds are converted both ways. Java milliseconds and FILETIME ticks are
 * converted both ways, with clamping at both ends of the FILETIME range. ReadDate decides whether
 * a `date` holds milliseconds or seconds, using the plausible range and the year in the message's
 * readable date.
 */
#include "formats/android_xml_fields.h"

#include "formats/sms_message.h"
#include "platform/file_time.h"

namespace formats::android_xml {
namespace {

// 1601-01-01 to 1970-01-01 in 100-nanosecond intervals.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
// FILETIME counts 100 ns ticks, so one millisecond is 10000 ticks.
constexpr uint64_t kTicksPerMilli = 10'000;

std::u16string_view TopLevelFolder(std::u16string_view path) {
  // With no separator, find returns npos and the whole path is the top level.
  return path.substr(0, path.find(kFolderSeparator));
}

bool Plausible(int64_t millis) { return millis >= kEarliestPlausibleMillis && millis < kLatestPlausibleMillis; }

// The first run of exactly four digits in |text|, or 0.
int FirstYearIn(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end - at == 4) {
      // Example: "12 Mar 2021" skips the two-digit run and returns 2021, while a five-digit run
      // such as "20210" is skipped.
      return (text[at] - '0') * 1000 + (text[at + 1] - '0') * 100 + (text[at + 2] - '0') * 10 + (text[at + 3] - '0');
    }
    // A non-digit moves one step on, and a digit run of the wrong length is skipped whole.
    at = end == at ? at + 1 : end;
  }
  return 0;
}

}  // namespace

bool IsOutgoingBox(int box) { return box >= kBoxSent && box <= kBoxQueued; }

std::u16string_view FolderOfBox(int box) {
  switch (box) {
    case kBoxSent: return kSentFolder;
    case kBoxDraft: return kDraftFolder;
    case kBoxOutbox:
    case kBoxFailed:
    case kBoxQueued: return kOutboxFolder;
    default: return kInboxFolder;
  }
}

uint32_t FlagsOfBox(int box, bool read) {
  uint32_t flags = read ? kFlagRead : 0;
  if (IsOutgoingBox(box)) flags |= kFlagFromMe;
  // Sent (2) gets the from-me flag but not the unsent flag.
  if (box == kBoxDraft || box == kBoxOutbox || box == kBoxFailed || box == kBoxQueued) flags |= kFlagUnsent;
  return flags;
}

int BoxOf(std::u16string_view folder_path, uint32_t flags) {
  const std::u16string_view top = TopLevelFolder(folder_path);
  if (top == kInboxFolder) return kBoxReceived;
  if (top == kSentFolder) return kBoxSent;
  if (top == kDraftFolder) return kBoxDraft;
  if (top == kOutboxFolder) return kBoxOutbox;
  // Reached only for a top-level folder that has no box of its own.
  if (flags & kFlagUnsent) return kBoxDraft;
  if (flags & kFlagFromMe) return kBoxSent;
  return kBoxReceived;
}

uint32_t RecipientKindOfAddr(int addr_type) {
  switch (addr_type) {
    case kAddrTo: return kRecipientTo;
    case kAddrCc: return kRecipientCc;
    case kAddrBcc: return kRecipientBcc;
    // kAddrFrom also lands here, so the sender is never a recipient kind.
    default: return 0;
  }
}

int AddrTypeOfRecipientKind(uint32_t kind) {
  switch (kind) {
    case kRecipientCc: return kAddrCc;
    case kRecipientBcc: return kAddrBcc;
    default: return kAddrTo;
  }
}

uint64_t FileTimeOfJavaMillis(int64_t millis) {
  // kEarliest is 1601 in milliseconds, whose FILETIME is 0. kLatest is the largest millisecond
  // count whose ticks still fit in uint64.
  constexpr int64_t kEarliest = -static_cast<int64_t>(kUnixEpochFileTime / kTicksPerMilli);
  constexpr int64_t kLatest = static_cast<int64_t>((UINT64_MAX - kUnixEpochFileTime) / kTicksPerMilli);
  if (millis <= kEarliest) return 0;
  if (millis >= kLatest) return kUnixEpochFileTime + static_cast<uint64_t>(kLatest) * kTicksPerMilli;
  if (millis >= 0) return kUnixEpochFileTime + static_cast<uint64_t>(millis) * kTicksPerMilli;
  // Example: millis -1 gives 116444736000000000 - 10000 ticks.
  return kUnixEpochFileTime - static_cast<uint64_t>(-millis) * kTicksPerMilli;
}

int64_t JavaMillisOfFileTime(uint64_t file_time) {
  // Unsigned division truncates, which rounds down for times after 1970.
  if (file_time >= kUnixEpochFileTime) return static_cast<int64_t>((file_time - kUnixEpochFileTime) / kTicksPerMilli);
  // Before 1970: round towards the earlier millisecond, as for later times.
  const uint64_t before = kUnixEpochFileTime - file_time;
  // Rounding the distance up, then negating, rounds down. For example, one tick before 1970 gives
  // -1 ms.
  return -static_cast<int64_t>((before + kTicksPerMilli - 1) / kTicksPerMilli);
}

DateReading ReadDate(int64_t date, std::string_view readable_date, int64_t& millis) {
  millis = date;
  if (Plausible(date)) return DateReading::kMillis;
  // This is the plausible range in seconds, from 10^8 to 4102444800. Example: 1600000000 is in
  // September 2020, so a readable date naming 2020 accepts it as seconds.
  if (date >= kEarliestPlausibleMillis / 1000 && date < kLatestPlausibleMillis / 1000) {
    const int readable_year = FirstYearIn(readable_date);
    platform::CivilTime civil;
    platform::FileTimeToCivil(FileTimeOfJavaMillis(date * 1000), civil);
    // A readable date without a four-digit run gives 0, which accepts the seconds reading.
    if (readable_year == 0 || (readable_year >= civil.year - 1 && readable_year <= civil.year + 1)) {
      millis = date * 1000;
      return DateReading::kSeconds;
    }
  }
  return DateReading::kImplausible;
}

bool MeansNoContact(std::u16string_view name) {
  return name.empty() || name == kNullText || name == kUnknownContact;
}

}  // namespace formats::android_xml
