#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CodePageTest, Windows1252RoundTripsItsOwnCharactersAndReplacesOthers) {
  const auto page = CodePage::Load(1252);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->IsDoubleByte());
  EXPECT_EQ(page->FromWide(u"Caf\u00e9 \u20ac"), "Caf\xe9 \x80");
  EXPECT_EQ(page->ToWide("Caf\xe9 \x80"), u"Caf\u00e9 \u20ac");
  // No best fit: a character 1252 lacks is the default character, even where a
  // look-alike exists (U+0101 would best-fit to 'a').
  EXPECT_EQ(page->FromWide(u"\u4e2d\u0101"), "??");
  // A surrogate pair is one character and one default character; a lone half is too.
  EXPECT_EQ(page->FromWide(u"\U0001F600x\xD800"), "?x?");
}

TEST(CodePageTest, UndefinedBytesStillBecomeCharacters) {
  const auto page = CodePage::Load(1252);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->ToWide("\x81\x8d\x8f\x90\x9d"), u"\u0081\u008d\u008f\u0090\u009d");
  EXPECT_EQ(page->FromWide(u"\u0081\u009d"), "\x81\x9d");
}

TEST(CodePageTest, ConversionFromBytesStopsAtZero) {
  EXPECT_EQ(CodePage::Load(1252)->ToWide(std::string_view("ab\0cd", 5)), u"ab");
}

TEST(CodePageTest, DoubleByteCodePage936) {
  const auto page = CodePage::Load(936);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->IsDoubleByte());
  const std::string bytes = page->FromWide(u"\u4e2d\u6587 ok \u20ac");
  EXPECT_EQ(bytes, "\xd6\xd0\xce\xc4 ok \x80");
  EXPECT_EQ(page->ToWide(bytes), u"\u4e2d\u6587 ok \u20ac");
  // A lead byte without its trail, or with an impossible one, still reads as a character.
  EXPECT_EQ(page->ToWide("a\xd6"), u"a?");
  EXPECT_EQ(page->ToWide("\xd6 a"), u"? a");
  EXPECT_EQ(page->FromWide(u"\u0e01"), "?");  // Thai is not in 936
}

TEST(CodePageTest, RoundTripIsFromWideOfToWide) {
  for (const unsigned number : {1252u, 936u}) {
    const auto page = CodePage::Load(number);
    ASSERT_TRUE(page);
    for (const std::string_view bytes : {std::string_view("plain \x81\xe9"), std::string_view("a\0b", 3),
                                         std::string_view("\xd6\xd0\xd6 x\xd6")}) {
      EXPECT_EQ(page->RoundTrip(bytes), page->FromWide(page->ToWide(bytes))) << number;
    }
  }
}

TEST(CodePageTest, UnknownCodePageIsRefused) { EXPECT_EQ(CodePage::Load(12345), nullptr); }

TEST(CodePageTest, AnsiDefaultsTo1252) {
  if (std::getenv("SMSKEEP_ANSI_CODEPAGE")) GTEST_SKIP() << "code page chosen by the environment";
  EXPECT_EQ(CodePage::Ansi().Number(), 1252u);
}

}  // namespace
}  // namespace platform
