// How the programs read UTF-8: one decoder for every conversion from UTF-8
// (wide_text.h), every cleaning of UTF-8 texts (formats/utf8_message.h) and the check
// of whether a text is well-formed, so that they never disagree about a byte.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The length of the well-formed sequence that starts at |p| (1 to 4 bytes, its code
// point in |c|), or 0 when none does: a byte that starts no sequence, a sequence cut off
// by the end (|size| bytes are readable, at least one) or by a byte that does not
// continue it, an overlong form, a surrogate, or a code point past U+10FFFF. |c| is
// meaningless after 0. Inline: the conversions call it for every byte.
inline size_t DecodeUtf8(const unsigned char* p, size_t size, char32_t& c) {
  const unsigned b0 = p[0];
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  size_t need;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F, need = 1, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F, need = 2, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07, need = 3, min = 0x10000;
  } else {
    return 0;
  }
  if (need >= size) return 0;
  for (size_t k = 1; k <= need; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[k] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return need + 1;
}

// Whether every byte of |text| belongs to a well-formed sequence: exactly the texts
// that a trip through UTF-16 gives back unchanged.
bool WellFormedUtf8(std::string_view text);

}  // namespace platform
