#include "formats/base64_decoder.h"

#include <array>

namespace formats {
namespace {

// The longest whitespace reference we accept, "&#x0000000A;", and a bit more.
constexpr size_t kMaxReferenceBytes = 16;

// Each byte's sextet, or kNotSextet for a byte outside the alphabet.
constexpr uint32_t kNotSextet = 0x80;
constexpr auto kSextets = [] {
  std::array<uint32_t, 256> table{};
  table.fill(kNotSextet);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint32_t>(i);
  return table;
}();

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
  // Every four characters give at most three bytes; the group carried in adds one more
  // group at most.
  const size_t start = out.size();
  out.resize(start + in.size() / 4 * 3 + 3);
  char* write = out.data() + start;
  const auto done = [&](bool result) {
    out.resize(static_cast<size_t>(write - out.data()));
    return result;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* const end = p + in.size();
  while (p < end) {
    // Runs of whole groups, as nearly all of a picture's data is, four characters at a
    // time; anything else takes the careful way below, one byte.
    if (sextets_ == 0 && padding_ == 0 && reference_.empty()) {
      while (end - p >= 4) {
        const uint32_t a = kSextets[p[0]], b = kSextets[p[1]], c = kSextets[p[2]], d = kSextets[p[3]];
        if ((a | b | c | d) & kNotSextet) break;
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        write[0] = static_cast<char>(v >> 16);
        write[1] = static_cast<char>(v >> 8);
        write[2] = static_cast<char>(v);
        write += 3;
        p += 4;
      }
      if (p == end) break;
    }
    const unsigned char c = *p++;
    if (!reference_.empty()) {
      reference_.push_back(static_cast<char>(c));
      if (c == ';') {
        if (!IsSpaceReference(reference_)) return done(Invalid());
        reference_.clear();
      } else if (reference_.size() > kMaxReferenceBytes) {
        return done(Invalid());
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
      if (sextets_ + padding_ < 2 || sextets_ + padding_ >= 4) return done(Invalid());
      ++padding_;
      continue;
    }
    const uint32_t sextet = kSextets[c];
    if ((sextet & kNotSextet) || padding_ > 0) return done(Invalid());
    bits_ = (bits_ << 6) | sextet;
    if (++sextets_ == 4) {
      write[0] = static_cast<char>(bits_ >> 16);
      write[1] = static_cast<char>(bits_ >> 8);
      write[2] = static_cast<char>(bits_);
      write += 3;
      bits_ = 0;
      sextets_ = 0;
    }
  }
  return done(true);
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
