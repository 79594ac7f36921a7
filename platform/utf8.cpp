/*
 * Walks the text one DecodeUtf8 sequence at a time and fails at the first byte where no
 * well-formed sequence starts.
 */
#include "platform/utf8.h"

namespace platform {

bool WellFormedUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  char32_t c;
  for (size_t i = 0; i < size;) {
    // size - i is at least 1 inside the loop, which meets DecodeUtf8's need for one readable byte.
    const size_t used = DecodeUtf8(p + i, size - i, c);
    if (used == 0) return false;
    i += used;
  }
  return true;
}

}  // namespace platform
