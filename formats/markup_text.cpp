/*
 * Escapes UTF-16 message text into UTF-8 for XML attribute values and HTML text. Both appenders
 * walk the text through one shared pass that joins surrogate pairs and replaces what IsXmlChar
 * rejects, then each maps its own special characters to references before UTF-8-encoding the rest.
 */
#include "formats/markup_text.h"

#include "platform/wide_text.h"

namespace formats {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Calls |emit| with each character of |text|, lone surrogate halves and characters
// XML cannot carry replaced.
template <class Emit>
void ForEachChar(std::u16string_view text, Emit&& emit) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // A high half followed by a low half makes one code point, e.g. 0xD83D 0xDE00 gives 0x10000
      // + (0x3D << 10) + 0x200 = 0x1F600; the pair's result is always in 0x10000–0x10FFFF, so it
      // skips the IsXmlChar check.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (!IsXmlChar(c)) {
      // A surrogate half that reaches this branch stands alone, and IsXmlChar rejects the whole
      // 0xD800–0xDFFF range.
      c = kReplacement;
    }
    emit(c);
  }
}

}  // namespace

bool IsXmlChar(char32_t c) {
  // Below 0x20 only tab, line feed and carriage return pass.
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c < 0xFFFE) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}

void AppendXmlAttributeValue(std::u16string_view text, std::string& out) {
  ForEachChar(text, [&out](char32_t c) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: platform::AppendCodePointUtf8(c, out);
    }
  });
}

void AppendHtmlText(std::u16string_view text, std::string& out) {
  ForEachChar(text, [&out](char32_t c) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: platform::AppendCodePointUtf8(c, out);
    }
  });
}

}  // namespace formats
