/*
 * Packs an object kind and a row id into the ten-byte identifier and unpacks it again. Decoding
 * refuses any bytes without the marker, a kind from kStore to kRecipient and an id above 0.
 */
#include "device/messaging/entry_id.h"

namespace messaging::sqlite_store {

namespace {
constexpr uint8_t kMarker = 0xE5;
}

EntryIdBytes EncodeEntryId(ObjectKind kind, int64_t id) {
  EntryIdBytes bytes{};
  bytes[0] = kMarker;
  bytes[1] = static_cast<uint8_t>(kind);
  const auto value = static_cast<uint64_t>(id);
  // Lowest byte first: id 258 gives byte 2 the value 2 and byte 3 the value 1, with the rest 0.
  for (int i = 0; i < 8; ++i) bytes[2 + i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

std::optional<DecodedEntryId> DecodeEntryId(EntryId entry_id) {
  if (entry_id.size != kEntryIdSize || !entry_id.bytes || entry_id.bytes[0] != kMarker) return std::nullopt;
  const uint8_t kind = entry_id.bytes[1];
  if (kind < static_cast<uint8_t>(ObjectKind::kStore) || kind > static_cast<uint8_t>(ObjectKind::kRecipient)) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(entry_id.bytes[2 + i]) << (8 * i);
  // A negative id given to EncodeEntryId becomes a value above INT64_MAX here, so it never
  // decodes.
  if (value == 0 || value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return DecodedEntryId{static_cast<ObjectKind>(kind), static_cast<int64_t>(value)};
}

}  // namespace messaging::sqlite_store
