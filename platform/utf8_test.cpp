// The well-formedness check against the conversions that share its decoder: a text is
// well-formed exactly when a trip through UTF-16 gives it back unchanged.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/wide_text.h"

namespace platform {
namespace {

// True when converting to UTF-16 and back gives the same bytes.
bool SurvivesUtf16(const std::string& text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

// The table covers accepted forms and each reason DecodeUtf8 rejects a byte.
TEST(Utf8Test, WellFormedTexts) {
  const struct {
    const char* name;
    std::string text;
    bool well_formed;
  } cases[] = {
      {"empty", "", true},
      {"ASCII with a NUL", std::string("a\0b", 3), true},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"U+FFFD, U+FFFF", "\xEF\xBF\xBD\xEF\xBF\xBF", true},
      {"a lone continuation", "a\x80", false},
      {"cut off at the end", "\xE2\x82", false},
      {"broken by ASCII", "\xE2x\xAC", false},
      {"overlong", "\xC0\xAF", false},
      {"overlong in three", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"no such lead byte", "\xF8\x88\x80\x80\x80", false},
      {"0xFF", "\xFF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WellFormedUtf8(c.text), c.well_formed) << c.name;
    // Each case is checked both ways, so the check and the conversions must agree on it.
    EXPECT_EQ(SurvivesUtf16(c.text), c.well_formed) << c.name;
  }
}

TEST(Utf8Test, WellFormedExactlyWhenUtf16GivesItBack) {
  // A fixed seed makes any failing text come back on every run.
  std::mt19937 rng(19);
  // The bytes sit at the edges of the UTF-8 ranges: continuation bytes 0x80 to 0xBF, the overlong
  // leads 0xC0 and 0xC1, the leads 0xE0, 0xED, 0xF0 and 0xF4 with narrower second bytes, and leads
  // from 0xF5 up that start nothing.
  const unsigned char alphabet[] = {'a', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                    0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    // The texts are 0 to 7 bytes long.
    std::string text(rng() % 8, '\0');
    for (char& c : text) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
    ASSERT_EQ(WellFormedUtf8(text), SurvivesUtf16(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace platform
