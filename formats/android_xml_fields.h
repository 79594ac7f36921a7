// Where the Android XML backup (root <smses>, one <sms> or <mms> element per message)
// and our records meet: message boxes and folders, times, flags, recipient kinds.
// The reader and the writer share these rules, so a file we write reads back into the
// same records. docs/file-formats.md describes the mapping both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace formats::android_xml {

// Message flags as the phone's store keeps them, and as our backups carry them.
inline constexpr uint32_t kFlagRead = 0x01;
inline constexpr uint32_t kFlagUnsent = 0x08;
inline constexpr uint32_t kFlagFromMe = 0x20;

// Recipient kinds as the phone's store keeps them (RecFlag).
inline constexpr uint32_t kRecipientTo = 1;
inline constexpr uint32_t kRecipientCc = 2;
inline constexpr uint32_t kRecipientBcc = 3;

// The `type` of an <sms> and the `msg_box` of an <mms>.
inline constexpr int kBoxReceived = 1;
inline constexpr int kBoxSent = 2;
inline constexpr int kBoxDraft = 3;
inline constexpr int kBoxOutbox = 4;
inline constexpr int kBoxFailed = 5;
inline constexpr int kBoxQueued = 6;

// The `type` of an <addr> inside an <mms>.
inline constexpr int kAddrFrom = 137;
inline constexpr int kAddrTo = 151;
inline constexpr int kAddrCc = 130;
inline constexpr int kAddrBcc = 129;

// What the apps write for a missing text and for a contact they do not know.
inline constexpr std::u16string_view kNullText = u"null";
inline constexpr std::u16string_view kUnknownContact = u"(Unknown)";

// 2..6: the phone's owner wrote the message; anything else counts as received.
bool IsOutgoingBox(int box);
// 1 → "Inbox", 2 → "Sentedbox", 3 → "Draft", 4..6 → "Outbox"; unknown → "Inbox".
std::u16string_view FolderOfBox(int box);
// The read flag from `read`, the from-me flag for outgoing boxes and the unsent flag
// for drafts and messages still waiting to go.
uint32_t FlagsOfBox(int box, bool read);
// The other way, from the message's top-level folder; a folder without a box
// ("Wastebox", anything else) takes it from the flags: unsent → draft, from me →
// sent, otherwise received.
int BoxOf(std::u16string_view folder_path, uint32_t flags);

// The recipient kind of an <addr> type; 0 for the sender and for unknown types.
uint32_t RecipientKindOfAddr(int addr_type);
// The <addr> type of a recipient kind; To for unknown kinds.
int AddrTypeOfRecipientKind(uint32_t kind);

// Java time (milliseconds since 1970-01-01 UTC) and FILETIME. Times before 1601
// become 0; the way back rounds down to the millisecond.
uint64_t FileTimeOfJavaMillis(int64_t millis);
int64_t JavaMillisOfFileTime(uint64_t file_time);

// How a `date` was read. Java times are milliseconds, but some apps write seconds; and
// a date may be no date at all (0, negative, centuries ahead).
enum class DateReading { kMillis, kSeconds, kImplausible };
// Dates a message can have: from 1973-03-03 09:46:40 UTC (10^11 ms, and 10^8 s) to
// the end of 2099.
inline constexpr int64_t kEarliestPlausibleMillis = 100'000'000'000;
inline constexpr int64_t kLatestPlausibleMillis = 4'102'444'800'000;
// The Java time of a `date` attribute with the message's `readable_date` (empty when
// there is none). A date in the plausible range is milliseconds. One that is
// plausible only as seconds is seconds, unless the readable date's first four-digit
// number is a year more than one off the year those seconds give (the readable date
// is local time, so the year may differ by one at New Year). Anything else is
// implausible and kept as milliseconds, as written.
DateReading ReadDate(int64_t date, std::string_view readable_date, int64_t& millis);

// A contact name or address as the apps write "none": empty, "null" or "(Unknown)".
bool MeansNoContact(std::u16string_view name);

}  // namespace formats::android_xml
