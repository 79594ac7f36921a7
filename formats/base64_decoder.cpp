#include "formats/base64_decoder.h"

namespace formats {
namespace {

// The longest whitespace reference we accept, "&#x0000000A;", and a bit more.
constexpr size_t kMaxReferenceBytes = 16;

int SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "&#10;", "&#x0A;" and the like for a space, tab or line break.
bool IsSpaceReference(std::string_view reference) {
  if (reference.size() < 4 || reference[1] != '#' || reference.back() != ';') return false;
  const bool hex = reference[2] == 'x' || reference[2] == 'X';
  const std::string_view digits = reference.substr(hex ? 3 : 2, reference.size() - (hex ? 4 : 3));
  if (digits.empty()) return false;
  uint32_t value = 0;
  for (const char d : digits) {
    int digit = -1;
    if (d >= '0' && d <= '9') digit = d - '0';
    if (hex && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
    if (hex && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
    if (digit < 0) return false;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    if (value > 0x10FFFF) return false;
  }
  return IsSpace(static_cast<unsigned char>(value < 0x80 ? value : 0));
}

}  // namespace

void Base64Decoder::Reset() {
  bits_ = 0;
  sextets_ = 0;
  padding_ = 0;
  valid_ = true;
  reference_.clear();
}

bool Base64Decoder::Invalid() {
  valid_ = false;
  reference_.clear();
  return false;
}

bool Base64Decoder::Feed(std::string_view in, std::string& out) {
  if (!valid_) return false;
  for (const char byte : in) {
    const auto c = static_cast<unsigned char>(byte);
    if (!reference_.empty()) {
      reference_.push_back(byte);
      if (c == ';') {
        if (!IsSpaceReference(reference_)) return Invalid();
        reference_.clear();
      } else if (reference_.size() > kMaxReferenceBytes) {
        return Invalid();
      }
      continue;
    }
    if (IsSpace(c)) continue;
    if (c == '&') {
      reference_ = "&";
      continue;
    }
    if (c == '=') {
      // Padding completes a group of two or three sextets, and only the group's end.
      if (sextets_ + padding_ < 2 || sextets_ + padding_ >= 4) return Invalid();
      ++padding_;
      continue;
    }
    const int sextet = SextetOf(c);
    if (sextet < 0 || padding_ > 0) return Invalid();
    bits_ = (bits_ << 6) | static_cast<uint32_t>(sextet);
    if (++sextets_ == 4) {
      out.push_back(static_cast<char>(bits_ >> 16));
      out.push_back(static_cast<char>(bits_ >> 8));
      out.push_back(static_cast<char>(bits_));
      bits_ = 0;
      sextets_ = 0;
    }
  }
  return true;
}

bool Base64Decoder::Finish(std::string& out) {
  if (!valid_) return false;
  if (!reference_.empty() || sextets_ == 1) return Invalid();
  if (sextets_ == 2) {
    out.push_back(static_cast<char>(bits_ >> 4));
  } else if (sextets_ == 3) {
    out.push_back(static_cast<char>(bits_ >> 10));
    out.push_back(static_cast<char>(bits_ >> 2));
  }
  bits_ = 0;
  sextets_ = 0;
  return true;
}

}  // namespace formats
