#include "formats/address_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace formats {
namespace {

struct Case {
  const char* text;
  bool matches;
  const char* name;
  const char* address;
  const char* digits;
};

TEST(AddressPatternTest, FlagPattern) {
  const Case cases[] = {
      {"\"Anna\" <+123> 1", true, "Anna", "+123", "1"},
      {"\"\" <> ", true, "", "", ""},
      {"junk \"Anna\" <+123> 17 tail", true, "Anna", "+123", "17"},
      // The name runs to the last `" <` that leaves a match, the address to the last `> `.
      {"\"A\" <B\" <C> 2", true, "A\" <B", "C", "2"},
      {"\"A\" <B> 1 \" <C> 2", true, "A\" <B> 1 ", "C", "2"},
      {"\"A\" <B> x> 3", true, "A", "B> x", "3"},
      {"\"A\" <B>", false, "", "", ""},     // no space after the bracket
      {"\"A\" <B>1", false, "", "", ""},
      {"\" <B> 1", false, "", "", ""},      // one quote cannot open and close the name
      {"A\" <B> 1", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    AddressMatch m;
    ASSERT_EQ(MatchFlagPattern(c.text, m), c.matches) << c.text;
    if (!c.matches) continue;
    EXPECT_EQ(m.name, c.name) << c.text;
    EXPECT_EQ(m.address, c.address) << c.text;
    EXPECT_EQ(m.digits, c.digits) << c.text;
  }
}

TEST(AddressPatternTest, SenderPattern) {
  const Case cases[] = {
      {"\"Anna\" <+123>", true, "Anna", "+123", ""},
      {"\"\" <+123>", true, "", "+123", ""},
      {"\"Anna\" <+123> 5 >x", true, "Anna", "+123> 5 ", ""},
      {"\"Anna\"<+123>", false, "", "", ""},
      {"+123", false, "", "", ""},
  };
  for (const Case& c : cases) {
    AddressMatch m;
    ASSERT_EQ(MatchSenderPattern(c.text, m), c.matches) << c.text;
    if (!c.matches) continue;
    EXPECT_EQ(m.name, c.name) << c.text;
    EXPECT_EQ(m.address, c.address) << c.text;
  }
}

// The hand-written matcher must agree with a backtracking engine running the
// patterns themselves, and the streaming scanner with both.
TEST(AddressPatternTest, AgreesWithARegexEngineOnRandomTexts) {
  const std::regex flag("\"((\\w|\\W)*)\" <((\\w|\\W)*)> (\\d*)");
  const std::regex sender("\"((\\w|\\W)*)\" <((\\w|\\W)*)>");
  std::mt19937 rng(7);
  const char alphabet[] = {'"', ' ', '<', '>', 'a', '1', '\n'};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 14);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % sizeof alphabet];

    std::smatch expected;
    AddressMatch got;
    const bool flag_expected = std::regex_search(text, expected, flag);
    ASSERT_EQ(MatchFlagPattern(text, got), flag_expected) << text;
    if (flag_expected) {
      EXPECT_EQ(got.name, expected.str(1)) << text;
      EXPECT_EQ(got.address, expected.str(3)) << text;
      EXPECT_EQ(got.digits, expected.str(5)) << text;
    }
    const bool sender_expected = std::regex_search(text, expected, sender);
    ASSERT_EQ(MatchSenderPattern(text, got), sender_expected) << text;
    if (sender_expected) {
      EXPECT_EQ(got.name, expected.str(1)) << text;
      EXPECT_EQ(got.address, expected.str(3)) << text;
    }

    // Fed in two pieces split anywhere, the scanners see the same answer.
    const size_t cut = text.empty() ? 0 : rng() % text.size();
    AddressScanner flag_scan(AddressScanner::Pattern::kFlag);
    AddressScanner sender_scan(AddressScanner::Pattern::kSender);
    for (auto* scan : {&flag_scan, &sender_scan}) {
      scan->Feed(std::string_view(text).substr(0, cut));
      scan->Feed(std::string_view(text).substr(cut));
    }
    EXPECT_EQ(flag_scan.Matched(), flag_expected) << text;
    EXPECT_EQ(sender_scan.Matched(), sender_expected) << text;
  }
}

TEST(AddressPatternTest, RecipientsScannerNeedsEverySegmentToMatch) {
  const struct {
    const char* text;
    bool well_formed;
  } cases[] = {
      {"", true},
      {"\"A\" <1> 1", true},
      {"\"A\" <1> 1;\"B\" <2> 2", true},
      {"\"A\" <1> 1;", false},                 // empty last segment
      {"\"A;B\" <1> 1", false},                // the semicolon splits the name
      {"\"A\" <1>;\"B\" <2> 2", false},        // the export form has no flag
  };
  for (const auto& c : cases) {
    RecipientsScanner scanner;
    scanner.Feed(c.text);
    EXPECT_EQ(scanner.WellFormed(), c.well_formed) << c.text;
  }
  // Pieces may end anywhere, also inside a segment or right at a semicolon.
  RecipientsScanner pieces;
  for (const char* piece : {"\"A\" <1", "> 1;", "\"B\" <", "2> 2"}) pieces.Feed(piece);
  EXPECT_TRUE(pieces.WellFormed());
}

// A damaged file can hold one line of many megabytes; matching stays linear.
TEST(AddressPatternTest, HugeDamagedLinesAreMatchedInLinearTime) {
  const size_t size = 10 * 1024 * 1024;
  std::string quotes(size, '"');
  std::string almost;
  while (almost.size() < size) almost += "\" <x>";
  AddressMatch m;
  EXPECT_FALSE(MatchFlagPattern(quotes, m));
  EXPECT_FALSE(MatchFlagPattern(almost, m));
  EXPECT_TRUE(MatchSenderPattern(almost, m));
  EXPECT_EQ(m.address.size(), 1u);
  RecipientsScanner scanner;
  scanner.Feed(almost);
  EXPECT_FALSE(scanner.WellFormed());
}

}  // namespace
}  // namespace formats
