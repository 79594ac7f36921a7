// Entry identifiers of the SQLite store: a marker byte, the kind of object and its
// row id (little-endian), ten bytes in all. Row ids are never reused, so the
// identifier of a deleted object never opens another one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device/messaging/property_value.h"

namespace messaging::sqlite_store {

enum class ObjectKind : int32_t { kStore = 1, kFolder = 2, kMessage = 3, kRecipient = 4 };

inline constexpr size_t kEntryIdSize = 10;
using EntryIdBytes = std::array<uint8_t, kEntryIdSize>;

EntryIdBytes EncodeEntryId(ObjectKind kind, int64_t id);

struct DecodedEntryId {
  ObjectKind kind;
  int64_t id;
};
// Any bytes are accepted; nullopt when they are not an identifier of ours.
std::optional<DecodedEntryId> DecodeEntryId(EntryId entry_id);

}  // namespace messaging::sqlite_store
