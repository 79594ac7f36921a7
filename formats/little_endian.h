// File data is little-endian.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace formats {

inline uint32_t LoadLE32(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline void StoreLE32(uint32_t value, char* out) {
  out[0] = static_cast<char>(value);
  out[1] = static_cast<char>(value >> 8);
  out[2] = static_cast<char>(value >> 16);
  out[3] = static_cast<char>(value >> 24);
}

// Reads exactly four bytes; false with the file's last error otherwise.
inline bool ReadLE32(platform::File& file, uint32_t& value) {
  unsigned char b[4];
  if (!file.ReadExactly(b, 4)) return false;
  value = LoadLE32(b);
  return true;
}

}  // namespace formats
