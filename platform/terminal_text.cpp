/*
 * Escapes control characters, unpaired surrogates and, if asked, backslashes in UTF-16 text. Runs
 * of plain units are converted to UTF-8 in one piece, and only escaped units add escape text
 * between them.
 */
#include "platform/terminal_text.h"

#include <cstdio>

#include "platform/wide_text.h"

namespace platform {
namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendEscape(const char* format, unsigned value, std::string& out) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

}  // namespace

std::string TerminalText(std::u16string_view text, Backslashes backslashes) {
  std::string out;
  out.reserve(text.size());
  size_t plain_from = 0;  // start of the units not yet written
  // flush converts the pending plain units from plain_from up to |to|.
  auto flush = [&](size_t to) { AppendUtf8(text.substr(plain_from, to - plain_from), out); };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // A valid surrogate pair is skipped whole, so both of its units stay in the pending plain run.
    if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
      ++i;  // a whole pair is plain text
      continue;
    }
    // Escaped units are C0 controls, DEL, C1 controls, any surrogate that reaches here (and so is
    // unpaired), and backslash in kEscape mode only.
    const bool escaped = u < 0x20 || (u >= 0x7F && u <= 0x9F) || IsHigh(u) || IsLow(u) ||
                         (u == u'\\' && backslashes == Backslashes::kEscape);
    if (!escaped) continue;
    flush(i);
    plain_from = i + 1;
    switch (u) {
      case u'\n': out += "\\n"; break;
      case u'\r': out += "\\r"; break;
      case u'\t': out += "\\t"; break;
      case u'\\': out += "\\\\"; break;
      default:
        AppendEscape(u < 0x80 ? "\\x%02x" : "\\u%04x", u, out);
    }
  }
  // Writes the plain run left after the last escape.
  flush(text.size());
  return out;
}

std::string TerminalText(std::string_view utf8, Backslashes backslashes) {
  // UTF-8 input is converted first, so both overloads share the same escaping.
  return TerminalText(Utf8ToUtf16(utf8), backslashes);
}

}  // namespace platform
