// Property tags: the property's identifier in the high 16 bits, the type of its value
// in the low 16 bits. Two tags with the same identifier but different types name
// different properties here.
#pragma once

#include <cstdint>

namespace messaging {

using PropTag = uint32_t;

// Value types (low word of a tag).
inline constexpr uint16_t kTypeInt32 = 0x0003;     // PropValue::u32 / i32
inline constexpr uint16_t kTypeError = 0x000A;     // PropValue::error: property absent
inline constexpr uint16_t kTypeUnicode = 0x001F;   // PropValue::text
inline constexpr uint16_t kTypeFileTime = 0x0040;  // PropValue::time
inline constexpr uint16_t kTypeBinary = 0x0102;    // PropValue::binary

inline constexpr uint16_t PropType(PropTag tag) { return static_cast<uint16_t>(tag & 0xFFFF); }
inline constexpr uint16_t PropId(PropTag tag) { return static_cast<uint16_t>(tag >> 16); }
inline constexpr PropTag MakePropTag(uint16_t type, uint16_t id) {
  return (static_cast<PropTag>(id) << 16) | type;
}
// The tag an error value carries in place of the absent property |tag|.
inline constexpr PropTag ErrorTagFor(PropTag tag) { return MakePropTag(kTypeError, PropId(tag)); }

// Every object. PR_ENTRYID is computed by the platform and cannot be set.
inline constexpr PropTag PR_ENTRYID = 0x0FFF0102;
inline constexpr PropTag PR_DISPLAY_NAME_W = 0x3001001F;

// Message store: entry identifiers of the special folders.
inline constexpr PropTag PR_CE_IPM_DRAFTS_ENTRYID = 0x81040102;
inline constexpr PropTag PR_CE_IPM_INBOX_ENTRYID = 0x81060102;
inline constexpr PropTag PR_IPM_OUTBOX_ENTRYID = 0x35E20102;
inline constexpr PropTag PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;
inline constexpr PropTag PR_IPM_WASTEBASKET_ENTRYID = 0x35E30102;

// Message.
inline constexpr PropTag PR_SUBJECT_W = 0x0037001F;
inline constexpr PropTag PR_MESSAGE_CLASS_W = 0x001A001F;
inline constexpr PropTag PR_MESSAGE_FLAGS = 0x0E070003;
inline constexpr PropTag PR_MESSAGE_SIZE = 0x0E080003;
inline constexpr PropTag PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
inline constexpr PropTag PR_LAST_MODIFICATION_TIME = 0x30080040;
inline constexpr PropTag PR_SENDER_EMAIL_ADDRESS_W = 0x0C1F001F;
inline constexpr PropTag PR_SENDER_NAME_W = 0x0C1A001F;

// Recipient.
inline constexpr PropTag PR_RECIPIENT_TYPE = 0x0C150003;
inline constexpr PropTag PR_EMAIL_ADDRESS_W = 0x3003001F;

}  // namespace messaging
