#include "formats/mms_content.h"

#include <algorithm>
#include <cstdio>

namespace formats {

bool DigestPartData(const PartBytes& bytes, PartData& data, std::u16string& error) {
  // Only decoded data has bytes to hash, and a digest already set is kept.
  if (data.state != PartDataState::kDecoded || data.digested) return true;
  Sha256 hash;
  // At most 256 KiB, less for a smaller part; a zero-size part gets an empty buffer, the loop
  // never runs and the digest is that of no bytes.
  std::string piece(std::min<uint64_t>(data.size, 256 << 10), '\0');
  for (uint64_t at = 0; at < data.size;) {
    // The last piece is shorter: a 600 KiB part is read as 256, 256 and 88 KiB.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), data.size - at));
    // On failure digested stays false, so a later call hashes from the start again.
    if (!bytes.Read(data, at, piece.data(), n, error)) return false;
    hash.Update(std::string_view(piece.data(), n));
    at += n;
  }
  data.sha256 = hash.Final();
  data.digested = true;
  return true;
}

namespace {

void AppendJsonString(std::string_view text, std::string& out) {
  out += '"';
  for (const char c : text) {
    // Comparing as unsigned keeps bytes from 0x80 up, parts of UTF-8 sequences, out of the
    // below-0x20 branch, where a signed char would put them.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Encodes one code point in one to four bytes; 0xE9 gives 0xC3 0xA9.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A small reader of the JSON that EncodeAttributes writes, and of the same shapes as
// another program may write them (spaces, any escape).
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Whitespace before the expected character is skipped; on a mismatch the position stays after
  // that whitespace.
  bool Take(char c) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool AtEnd() {
    SkipSpace();
    return at_ == text_.size();
  }
  bool String(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      // An unescaped quote ends the string; running out of text first reaches the final return
      // false.
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t c1 = 0;
          if (!Hex4(c1)) return false;
          if (c1 >= 0xD800 && c1 <= 0xDBFF && at_ + 1 < text_.size() && text_[at_] == '\\' && text_[at_ + 1] == 'u') {
            at_ += 2;
            uint32_t c2 = 0;
            if (!Hex4(c2) || c2 < 0xDC00 || c2 > 0xDFFF) return false;
            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          }
          AppendUtf8(c1, out);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) ++at_;
  }
  bool Hex4(uint32_t& value) {
    // Fewer than four characters left is a failure before any digit is read.
    if (at_ + 4 > text_.size()) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char d = text_[at_++];
      value <<= 4;
      if (d >= '0' && d <= '9') value |= static_cast<uint32_t>(d - '0');
      else if (d >= 'a' && d <= 'f') value |= static_cast<uint32_t>(d - 'a' + 10);
      else if (d >= 'A' && d <= 'F') value |= static_cast<uint32_t>(d - 'A' + 10);
      else return false;
    }
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::string_view AttributeValue(const XmlAttributes& attributes, std::string_view name, std::string_view fallback) {
  for (const XmlAttribute& a : attributes) {
    // With duplicate names the first in order wins.
    if (a.name == name) return a.value;
  }
  return fallback;
}

std::string MediaType(std::string_view ct) {
  // Without ';', find gives npos and the whole value is kept; "IMAGE/JPEG " becomes "image/jpeg".
  std::string type(ct.substr(0, ct.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

bool IsPresentationType(std::string_view ct) { return MediaType(ct) == "application/smil"; }

std::string EncodeAttributes(const XmlAttributes& attributes) {
  std::string out = "[";
  for (const XmlAttribute& a : attributes) {
    // A comma goes before every pair but the first; a size of 1 means only "[" so far.
    if (out.size() > 1) out += ',';
    out += '[';
    AppendJsonString(a.name, out);
    out += ',';
    AppendJsonString(a.value, out);
    out += ']';
  }
  out += ']';
  return out;
}

bool DecodeAttributes(std::string_view text, XmlAttributes& out) {
  out.clear();
  JsonReader json(text);
  bool ok = json.Take('[');
  // "[]" is the empty list and skips the pair loop.
  if (ok && !json.Take(']')) {
    do {
      XmlAttribute a;
      ok = json.Take('[') && json.String(a.name) && json.Take(',') && json.String(a.value) && json.Take(']');
      if (ok) out.push_back(std::move(a));
    } while (ok && json.Take(','));
    ok = ok && json.Take(']');
  }
  // Anything but whitespace after the closing bracket fails the decode.
  ok = ok && json.AtEnd();
  // Pairs read before a failure are dropped, so |out| holds nothing on false.
  if (!ok) out.clear();
  return ok;
}

}  // namespace formats
