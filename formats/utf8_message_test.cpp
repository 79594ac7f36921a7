#include "formats/utf8_message.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/wide_text.h"

namespace formats {
namespace {

// The reference: the trip through UTF-16 that a text made of these bytes takes on the
// general path, quotes doubled afterwards as the CSV writer does.
std::string ThroughUtf16(std::string_view text, bool double_quotes) {
  const std::string clean = platform::Utf16ToUtf8(platform::Utf8ToUtf16(text));
  if (!double_quotes) return clean;
  std::string out;
  for (const char c : clean) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out;
}

std::string Cleaned(std::string_view text, bool double_quotes) {
  std::string out = "kept";
  AppendCleanUtf8(text, out, double_quotes);
  return out.substr(4);
}

TEST(AppendCleanUtf8Test, GivesTheBytesOfTheTripThroughUtf16) {
  const std::string cases[] = {
      "",
      "plain \"quoted\", text",
      "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD \xF0\x9F\x98\x80",  // two-, three- and four-byte sequences
      std::string("nul\0inside", 10),
      "\xE4\xB8",                     // cut short at the end
      "\xE4\xB8\"x",                  // cut short by a quote
      "\xED\xA0\x80\xED\xB0\x80",     // surrogates written as UTF-8
      "\xC0\xAF\xE0\x80\xAF",         // overlong
      "\xF4\x90\x80\x80\xF8\x88",     // beyond U+10FFFF, no such lead byte
      "\x80\xBF lone continuations",
      "\xFF\"\xFE",
  };
  for (const std::string& text : cases) {
    for (const bool quotes : {false, true}) {
      EXPECT_EQ(Cleaned(text, quotes), ThroughUtf16(text, quotes)) << ::testing::PrintToString(text);
    }
  }
  // Random bytes, weighted towards the ones that start and continue sequences.
  std::mt19937 rng(7);
  const unsigned char alphabet[] = {'a', 'b', 'c', 'd', '"', 0x00, 0x80, 0xBF, 0xC2, 0xC0, 0xE0, 0xED, 0xEF,
                                    0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x90, 0x8F, 0x9F, 0xB8, 0xE4};
  for (int round = 0; round < 20000; ++round) {
    std::string text(rng() % 30, '\0');
    // Every other text mostly letters, so that long plain runs meet the odd bytes.
    for (char& c : text) {
      c = static_cast<char>(round % 2 && rng() % 10 ? 'a' + rng() % 26 : alphabet[rng() % sizeof alphabet]);
    }
    for (const bool quotes : {false, true}) {
      ASSERT_EQ(Cleaned(text, quotes), ThroughUtf16(text, quotes)) << ::testing::PrintToString(text);
    }
  }
}

}  // namespace
}  // namespace formats
