/*
 * Detects a document's encoding from its first bytes and streams UTF-16 into UTF-8. Convert pairs
 * bytes into units and carries an odd byte to the next piece in pending_byte_. Unit drops a
 * leading mark, holds a high surrogate in high_ until its low half arrives, and writes the UTF-8
 * form.
 */
#include "formats/utf16_bytes.h"

#include "platform/wide_text.h"

namespace formats {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

ByteEncoding DetectByteEncoding(std::string_view start) {
  // Missing bytes read as -1, so they never match 0 or a mark byte: "<" followed by one zero byte
  // has b2 = -1 and is UTF-16LE, not UTF-32.
  auto at = [&](size_t i) { return i < start.size() ? static_cast<unsigned char>(start[i]) : -1; };
  const int b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
  // A UTF-32 mark begins like a UTF-16 one; the two zero bytes after it decide.
  if ((b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) || (b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF)) {
    return ByteEncoding::kUtf32;
  }
  if (b0 == 0xFF && b1 == 0xFE) return ByteEncoding::kUtf16Le;
  if (b0 == 0xFE && b1 == 0xFF) return ByteEncoding::kUtf16Be;
  // Without a mark: "<" is 3C 00 or 00 3C, and 3C 00 00 00 or 00 00 00 3C in UTF-32.
  if (b0 == 0 && b1 == 0) return ByteEncoding::kUtf32;
  if (b0 > 0 && b1 == 0 && b2 == 0 && b3 == 0) return ByteEncoding::kUtf32;
  if (b0 == 0 && b1 > 0) return ByteEncoding::kUtf16Be;
  if (b0 > 0 && b1 == 0) return ByteEncoding::kUtf16Le;
  return ByteEncoding::kAsciiCompatible;
}

void Utf16Bytes::Convert(std::string_view in, bool final, std::string& out) {
  size_t at = 0;
  if (pending_byte_ >= 0 && !in.empty()) {
    const auto first = static_cast<unsigned char>(pending_byte_);
    const auto second = static_cast<unsigned char>(in[0]);
    pending_byte_ = -1;
    at = 1;
    Unit(static_cast<char16_t>(big_endian_ ? (first << 8) | second : (second << 8) | first), out);
  }
  for (; at + 1 < in.size(); at += 2) {
    const auto a = static_cast<unsigned char>(in[at]);
    const auto b = static_cast<unsigned char>(in[at + 1]);
    Unit(static_cast<char16_t>(big_endian_ ? (a << 8) | b : (b << 8) | a), out);
  }
  if (at < in.size()) pending_byte_ = static_cast<unsigned char>(in[at]);
  if (final) {
    // One U+FFFD stands for whatever was left: a high half, an odd byte, or both.
    if (high_ != 0 || pending_byte_ >= 0) platform::AppendCodePointUtf8(kReplacement, out);
    high_ = 0;
    pending_byte_ = -1;
  }
}

void Utf16Bytes::Unit(char16_t unit, std::string& out) {
  if (!started_) {
    started_ = true;
    // Only the very first unit is checked for the mark; a later U+FEFF is kept.
    if (unit == 0xFEFF) return;
  }
  if (high_ != 0) {
    const char16_t high = high_;
    high_ = 0;
    if (IsLow(unit)) {
      // 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      platform::AppendCodePointUtf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00), out);
      return;
    }
    // The unpaired high half becomes U+FFFD, and the current unit is then handled on its own, so
    // it may start a new pair.
    platform::AppendCodePointUtf8(kReplacement, out);
  }
  if (IsHigh(unit)) {
    high_ = unit;
  } else if (IsLow(unit)) {
    platform::AppendCodePointUtf8(kReplacement, out);
  } else if (unit < 0x80) {
    out.push_back(static_cast<char>(unit));
  } else {
    platform::AppendCodePointUtf8(unit, out);
  }
}

}  // namespace formats
