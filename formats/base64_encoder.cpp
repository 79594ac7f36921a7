/*
 * Encodes a byte stream as base64 across pieces. Bytes that do not fill a three-byte group wait in
 * pending_ between Feed calls, and Finish writes them out with '=' padding.
 */
#include "formats/base64_encoder.h"

namespace formats {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendGroup(uint32_t group, std::string& out) {
  out += kAlphabet[(group >> 18) & 63];
  out += kAlphabet[(group >> 12) & 63];
  out += kAlphabet[(group >> 6) & 63];
  out += kAlphabet[group & 63];
}

}  // namespace

void Base64Encoder::Feed(std::string_view in, std::string& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  size_t i = 0;
  const size_t n = in.size();
  out.reserve(out.size() + (n + pending_count_) / 3 * 4 + 4);
  // Leftover bytes from the previous piece are completed first. One pending byte takes a second,
  // and two take a third to make a whole group.
  while (pending_count_ > 0 && pending_count_ < 3 && i < n) {
    if (pending_count_ == 2) {
      AppendGroup(uint32_t{pending_[0]} << 16 | uint32_t{pending_[1]} << 8 | bytes[i++], out);
      pending_count_ = 0;
    } else {
      pending_[1] = bytes[i++];
      pending_count_ = 2;
    }
  }
  for (; i + 3 <= n; i += 3) AppendGroup(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2], out);
  // At most two bytes remain here, because the loop above consumed every whole group.
  for (; i < n; ++i) pending_[pending_count_++] = bytes[i];
}

void Base64Encoder::Finish(std::string& out) {
  // For example, the single byte 0x41 gives two characters followed by two '='.
  if (pending_count_ == 1) {
    const uint32_t group = uint32_t{pending_[0]} << 16;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += "==";
  } else if (pending_count_ == 2) {
    const uint32_t group = uint32_t{pending_[0]} << 16 | uint32_t{pending_[1]} << 8;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += '=';
  }
  pending_count_ = 0;
}

}  // namespace formats
