/*
 * Checks each class of escape against a table of inputs and expected output. It also checks that
 * kKeep leaves backslashes alone while still escaping controls.
 */
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TerminalTextTest, EscapesEveryControlCharacter) {
  const struct {
    const char* name;
    std::u16string text;
    std::string shown;
  } cases[] = {
      {"plain text and emoji", u"Hello \u00e9 \U0001F600", "Hello \xc3\xa9 \xf0\x9f\x98\x80"},
      {"line breaks, tab", u"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"backslash", u"C:\\x", "C:\\\\x"},
      {"escape sequence", u"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {"NUL and DEL", std::u16string(u"a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 controls", u"\u0080\u009b31m\u0085\u009f\u00a0", "\\u0080\\u009b31m\\u0085\\u009f\xc2\xa0"},
      {"lone surrogates", u"\xD800x\xDC00", "\\ud800x\\udc00"},
      {"high at the end", u"x\xDBFF", "x\\udbff"},
  };
  // The case name goes into the failure message so that a failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.text), c.shown) << c.name;
}

TEST(TerminalTextTest, FolderPathsKeepTheirBackslashes) {
  // Even with kKeep, the trailing ESC is still escaped.
  EXPECT_EQ(TerminalText(u"Inbox\\Work\x1b", Backslashes::kKeep), "Inbox\\Work\\x1b");
}

}  // namespace
}  // namespace platform
