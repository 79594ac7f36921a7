// The values that cross the messaging platform: tagged property values, rows of them,
// address lists and entry lists. Plain structs, so that the platform can hand them out
// in buffers of its own allocation and the caller can build them in buffers from
// MAPIAllocateBuffer, exactly as the calls below expect.
//
// Pointers inside a value (text, binary bytes) point either into the same buffer as
// the value (everything the platform hands out) or at the caller's memory (everything
// the caller passes in, which the platform copies before the call returns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "device/messaging/property_tags.h"
#include "device/messaging/status.h"

namespace messaging {

// A FILETIME split into its two 32-bit words.
struct FileTime {
  uint32_t low = 0;
  uint32_t high = 0;
};

// Bytes of a binary property; entry identifiers are binary.
struct Binary {
  uint32_t size = 0;
  const uint8_t* bytes = nullptr;
};
using EntryId = Binary;

struct PropValue {
  PropTag tag = 0;  // its type word says which member of |value| is meant
  union {
    int32_t i32;
    uint32_t u32;
    FileTime time;
    const char16_t* text;  // zero-terminated UTF-16
    Binary binary;
    Status error;  // kTypeError: why the property is missing (MAPI_E_NOT_FOUND)
  } value{};
};

// One table row: its values in column order. |values| is one platform buffer.
struct Row {
  uint32_t value_count = 0;
  PropValue* values = nullptr;
};

// Rows handed out by QueryRows; freed, values and all, with FreeProws.
struct RowSet {
  uint32_t row_count = 0;
  Row* rows = nullptr;
};

// One recipient passed to ModifyRecipients: its values, from MAPIAllocateBuffer.
struct AddressEntry {
  uint32_t value_count = 0;
  PropValue* values = nullptr;
};

// The address list of ModifyRecipients lives in one buffer of AddressListSize(n)
// bytes from MAPIAllocateBuffer, laid out by MakeAddressList; the caller frees the
// list and each entry's values with MAPIFreeBuffer.
struct AddressList {
  uint32_t entry_count = 0;
  AddressEntry* entries = nullptr;
};

inline constexpr size_t AddressListSize(uint32_t entry_count) {
  return sizeof(AddressList) + size_t{entry_count} * sizeof(AddressEntry);
}

// Lays out an address list of |entry_count| empty entries in |buffer|, which holds at
// least AddressListSize(entry_count) bytes.
inline AddressList* MakeAddressList(void* buffer, uint32_t entry_count) {
  auto* list = new (buffer) AddressList{};
  auto* entries = reinterpret_cast<AddressEntry*>(static_cast<unsigned char*>(buffer) + sizeof(AddressList));
  for (uint32_t i = 0; i < entry_count; ++i) new (entries + i) AddressEntry{};
  list->entry_count = entry_count;
  list->entries = entries;
  return list;
}

// What FindRow looks for. The one kind offered: rows whose property |tag| equals
// |value| (RES_PROPERTY with RELOP_EQ); a row that lacks the property never matches.
// |value| is the caller's and is read as the type of |tag| says.
struct PropertyRestriction {
  uint32_t relop = RELOP_EQ;
  PropTag tag = 0;
  const PropValue* value = nullptr;
};

struct Restriction {
  uint32_t type = RES_PROPERTY;
  PropertyRestriction property;
};

// Why a call failed, as GetLastError hands it out: one platform buffer (the texts
// behind the struct), freed with MAPIFreeBuffer.
struct MapiError {
  uint32_t version = 0;
  const char16_t* error = nullptr;      // the reason in words, zero-terminated
  const char16_t* component = nullptr;  // the part that failed, zero-terminated
  uint32_t low_level_error = 0;         // that part's own code; 0 when it has none
  uint32_t context = 0;
};

// Entry identifiers passed to DeleteMessages; the caller's memory, never freed by the
// platform.
struct EntryList {
  uint32_t entry_count = 0;
  const EntryId* entries = nullptr;
};

}  // namespace messaging
