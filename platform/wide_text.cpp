/*
 * Converts text between UTF-16 and UTF-8 for the host side. UTF-16 to UTF-8 joins surrogate pairs
 * and encodes each code point with AppendCodePointUtf8. UTF-8 to UTF-16 decodes with DecodeUtf8
 * and splits code points above U+FFFF into pairs. Malformed input in either direction becomes
 * U+FFFD rather than failing.
 */
#include "platform/wide_text.h"

#include "platform/utf8.h"

namespace platform {

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  // One byte per unit is only a lower bound; non-ASCII text grows the string further.
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is later
      // written as four bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // This catches a low surrogate on its own, or a high one that is last or not followed by a
      // low one.
      c = 0xFFFD;
    }
    AppendCodePointUtf8(c, out);
  }
}

void AppendCodePointUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    char32_t c;
    size_t used = DecodeUtf8(p + i, text.size() - i, c);
    // Zero means no valid sequence starts here; taking one byte keeps the loop moving forward.
    if (used == 0) {
      c = 0xFFFD;
      used = 1;
    }
    i += used;
    // For example, 0x1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 +
    // 0x200 = 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u16string AsciiToUtf16(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

std::u16string DecimalText(int64_t value) { return AsciiToUtf16(std::to_string(value)); }

}  // namespace platform
