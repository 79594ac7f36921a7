#include "formats/utf8_message.h"

#include <cstring>

#include "platform/utf8.h"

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
  // As platform::Utf8ToUtf16 reads it: a well-formed sequence is taken whole, else its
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
    char32_t c;
    if (const size_t used = platform::DecodeUtf8(bytes + i, size - i, c)) {
      i += used;
      continue;
    }
    out.append(text.data() + copied, i - copied).append("\xEF\xBF\xBD");
    copied = ++i;
  }
  out.append(text.data() + copied, size - copied);
}

}  // namespace formats
