// The memory the SQLite platform hands out: buffers from the C++ heap, value arrays
// packed into one buffer each (texts and bytes behind the values), and row sets whose
// rows each own one such value buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "device/messaging/property_value.h"

namespace messaging::sqlite_store {

// Null when |size| is beyond kMaxBuffer or the heap is exhausted.
void* AllocateBuffer(size_t size);
void FreeBuffer(void* buffer);
inline constexpr size_t kMaxBuffer = size_t{1} << 30;

// One value to pack. Texts are UTF-16LE bytes without terminator (an odd last byte
// is dropped); binaries are bytes; numbers are 32-bit values or FILETIMEs as one
// 64-bit value; error values carry their status.
struct ValueSource {
  PropTag tag = 0;
  uint64_t number = 0;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  Status error = 0;
};

// Packs |sources| into one buffer of values in the same order; null when out of memory.
PropValue* PackValues(std::span<const ValueSource> sources);

// A MapiError with copies of |error| and |component| in one buffer; null when out of
// memory.
MapiError* PackError(std::u16string_view error, std::u16string_view component);

// A row set of |row_count| empty rows in one buffer; null when out of memory.
RowSet* AllocateRowSet(uint32_t row_count);
// Frees every row's values, then the set.
void FreeRowSet(RowSet* rows);

}  // namespace messaging::sqlite_store
