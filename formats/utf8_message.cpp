#include "formats/utf8_message.h"

#include <cstring>

namespace formats {
namespace {

// Whether the eight bytes at |at| are all ASCII and, when quotes are doubled, none is
// a quote: such bytes are copied as they are, and most texts are mostly such bytes.
bool PlainWord(const unsigned char* at, bool double_quotes) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  if (word & kHigh) return false;
  if (!double_quotes) return true;
  const uint64_t x = word ^ (kOnes * '"');  // a zero byte where a quote was
  return ((x - kOnes) & ~x & kHigh) == 0;
}

}  // namespace

void AppendCleanUtf8(std::string_view text, std::string& out, bool double_quotes) {
  // The rules of platform::Utf8ToUtf16: a sequence is taken whole when all its bytes
  // are there, it is not overlong, not a surrogate and at most U+10FFFF; otherwise its
  // first byte alone becomes U+FFFD. Runs of good bytes are copied as they are.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t copied = 0;  // bytes before this one are in |out|
  size_t i = 0;
  while (i < size) {
    while (i + 8 <= size && PlainWord(bytes + i, double_quotes)) i += 8;
    if (i == size) break;
    const unsigned b0 = bytes[i];
    if (b0 < 0x80) {
      ++i;
      if (b0 == '"' && double_quotes) {
        out.append(text.data() + copied, i - copied).push_back('"');
        copied = i;
      }
      continue;
    }
    size_t need = 0;
    uint32_t c = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
      c = b0 & 0x1F, need = 1, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      c = b0 & 0x0F, need = 2, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      c = b0 & 0x07, need = 3, min = 0x10000;
    }
    bool ok = need > 0 && i + need < size;
    for (size_t k = 1; ok && k <= need; ++k) {
      ok = (bytes[i + k] & 0xC0) == 0x80;
      c = (c << 6) | (bytes[i + k] & 0x3F);
    }
    if (ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
      i += need + 1;
      continue;
    }
    out.append(text.data() + copied, i - copied).append("\xEF\xBF\xBD");
    copied = ++i;
  }
  out.append(text.data() + copied, size - copied);
}

}  // namespace formats
