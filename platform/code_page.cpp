/*
 * Builds lookup tables for the code page numbered N from iconv's "CP<N>" converter, then converts
 * between its bytes and UTF-16 with those tables alone. Build fills single_ (byte to unit), lead_
 * (bytes that start a two-byte character), pair_ (lead<<8|trail to unit) and encode_ (unit to one
 * or two bytes, zero meaning none); ToWide, FromWide and RoundTrip only read them. Ansi returns
 * the page given to OverrideAnsiForTesting while one is set, otherwise one chosen once per
 * process. Text stops at its first NUL byte, and anything without a mapping becomes '?'.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

constexpr char kDefaultChar = '?';
constexpr unsigned kDefaultCodePage = 1252;

// Not owned: the caller keeps the page alive until it stores nullptr again, as AnsiOverride does
// by scope.
std::atomic<const CodePage*> g_override{nullptr};

// Converts |len| bytes with |cd|; true when all of them became exactly one UTF-16 unit.
bool ConvertOne(iconv_t cd, const unsigned char* bytes, size_t len, char16_t& out, bool& incomplete) {
  // Resets the converter's shift state so one probe cannot affect the next.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in_buf[2] = {static_cast<char>(bytes[0]), static_cast<char>(len > 1 ? bytes[1] : 0)};
  char out_buf[8];
  char* in = in_buf;
  char* outp = out_buf;
  size_t in_left = len, out_left = sizeof out_buf;
  const size_t r = iconv(cd, &in, &in_left, &outp, &out_left);
  // EINVAL means the input ends inside a character; on a single byte, Build takes this as a lead
  // byte.
  incomplete = (r == static_cast<size_t>(-1) && errno == EINVAL);
  if (r == static_cast<size_t>(-1) || in_left != 0) return false;
  // Exactly two output bytes is one UTF-16 unit; a surrogate pair or several units count as
  // failure.
  if (sizeof out_buf - out_left != 2) return false;
  out = static_cast<char16_t>(static_cast<unsigned char>(out_buf[0]) |
                              (static_cast<unsigned char>(out_buf[1]) << 8));
  return true;
}

}  // namespace

const CodePage& CodePage::Ansi() {
  if (const CodePage* page = g_override.load(std::memory_order_acquire)) return *page;
  // Computed once, so later changes to the variable have no effect; a number that fails to load
  // falls back to 1252.
  static const std::unique_ptr<CodePage> chosen = [] {
    unsigned number = kDefaultCodePage;
    if (const char* env = std::getenv("SMSKEEP_ANSI_CODEPAGE"); env && *env) {
      number = static_cast<unsigned>(std::strtoul(env, nullptr, 10));
    }
    std::unique_ptr<CodePage> page = Load(number);
    return page ? std::move(page) : Load(kDefaultCodePage);
  }();
  return *chosen;
}

void CodePage::OverrideAnsiForTesting(const CodePage* page) {
  g_override.store(page, std::memory_order_release);
}

std::unique_ptr<CodePage> CodePage::Load(unsigned number) {
  std::unique_ptr<CodePage> page(new CodePage());
  if (!page->Build(number)) return nullptr;
  return page;
}

bool CodePage::Build(unsigned number) {
  const std::string name = "CP" + std::to_string(number);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  number_ = number;
  single_.assign(256, 0);
  lead_.assign(256, false);
  encode_.assign(0x10000, 0);
  std::vector<bool> defined(256, false);

  for (unsigned b = 0; b < 256; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    char16_t c = 0;
    bool incomplete = false;
    if (ConvertOne(cd, &byte, 1, c, incomplete)) {
      single_[b] = c;
      defined[b] = true;
    } else {
      // A byte iconv cannot convert alone reads as the unit of its own number, e.g. 0x9D as
      // U+009D.
      single_[b] = static_cast<char16_t>(b);
      lead_[b] = incomplete && b >= 0x80;
    }
  }
  for (unsigned b = 0; b < 256; ++b) double_byte_ = double_byte_ || lead_[b];
  // Windows' code page 936 gives the euro sign a byte of its own.
  if (number == 936 && !defined[0x80] && !lead_[0x80]) single_[0x80] = u'\u20AC', defined[0x80] = true;

  if (double_byte_) {
    pair_.assign(0x10000, 0);
    for (unsigned lead = 0x80; lead < 256; ++lead) {
      if (!lead_[lead]) continue;
      for (unsigned trail = 0x01; trail < 256; ++trail) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        char16_t c = 0;
        bool incomplete = false;
        if (ConvertOne(cd, bytes, 2, c, incomplete) && c != 0) {
          // When several pairs give one unit, the first found (lowest lead, then lowest trail) is
          // the one written back.
          pair_[lead << 8 | trail] = c;
          if (encode_[c] == 0) encode_[c] = static_cast<uint16_t>(lead << 8 | trail);
        }
      }
    }
  }
  iconv_close(cd);

  // Starting at 1 keeps NUL out of encode_, where zero means no mapping; a single-byte code
  // replaces a two-byte one, and among single bytes the lowest wins.
  for (unsigned b = 1; b < 256; ++b) {
    if (lead_[b]) continue;
    // Undefined bytes read as their own number; only a single-byte page writes them back.
    if (!defined[b] && double_byte_) continue;
    const char16_t c = single_[b];
    if (encode_[c] == 0 || encode_[c] > 0xFF) encode_[c] = static_cast<uint16_t>(b);
  }
  bytes_round_trip_ = !double_byte_;
  // Holds only if each byte 1..255 encodes back to itself, e.g. two bytes reading as one unit
  // break it.
  for (unsigned b = 1; b < 256 && bytes_round_trip_; ++b) bytes_round_trip_ = encode_[single_[b]] == b;
  return true;
}

std::string CodePage::RoundTrip(std::string_view bytes) const {
  if (!bytes_round_trip_) return FromWide(ToWide(bytes));
  // Matches converting there and back, since ToWide also stops at the first NUL.
  return std::string(bytes.substr(0, bytes.find('\0')));
}

void CodePage::AppendFromWide(std::u16string_view text, std::string& out) const {
  const size_t at = out.size();
  // The final resize trims what the loop did not use.
  out.resize(at + 2 * text.size());  // a character takes two bytes at the most
  char* p = out.data() + at;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Units below 0x80, NUL included, go out as their own byte without a lookup.
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // one character, one default character
      *p++ = kDefaultChar;
      continue;
    }
    const uint16_t code = encode_[c];
    if (code == 0) {
      *p++ = kDefaultChar;
    } else if (code > 0xFF) {
      *p++ = static_cast<char>(code >> 8);
      *p++ = static_cast<char>(code & 0xFF);
    } else {
      *p++ = static_cast<char>(code);
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

std::string CodePage::FromWide(std::u16string_view text) const {
  std::string out;
  AppendFromWide(text, out);
  return out;
}

std::u16string CodePage::ToWide(std::string_view bytes) const {
  std::u16string out;
  if (!double_byte_) {
    bytes = bytes.substr(0, bytes.find('\0'));
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = single_[static_cast<unsigned char>(bytes[i])];
    return out;
  }
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) break;
    if (!lead_[b]) {
      out.push_back(single_[b]);
      continue;
    }
    // A lead byte at the end or before a NUL has no trail and reads as '?'.
    if (i + 1 >= bytes.size() || bytes[i + 1] == 0) {
      out.push_back(kDefaultChar);
      continue;
    }
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    const char16_t c = pair_[b << 8 | trail];
    if (c != 0) {
      out.push_back(c);
      ++i;
    } else {
      out.push_back(kDefaultChar);
      // A trail that could not have been one is read again on its own.
      if (trail >= 0x40) ++i;
    }
  }
  return out;
}

}  // namespace platform
