#include "formats/encoding.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

TEST(EncodingTest, EachEncodingsBytes) {
  const std::u16string text = u"a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(ANSIEncoding().Encode(text), "a\xe9\x80?");
  EXPECT_EQ(UnicodeEncoding().Encode(text),
            std::string("a\0\xe9\0\xac\x20\x3d\xd8\x00\xde", 10));
  EXPECT_EQ(UTF8Encoding().Encode(text), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(UTF8Encoding().Encode(u"\u007f\u0080\u07ff\u0800\uffff"), "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf");
}

// Every export in UTF-8 must be valid UTF-8: pairs join, lone halves become U+FFFD.
TEST(EncodingTest, Utf8ExportJoinsSurrogatePairsAndReplacesLoneHalves) {
  const struct {
    const char* name;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"pair", u"x\xD83D\xDE00y", "x\xf0\x9f\x98\x80y"},
      {"highest pair", u"\xDBFF\xDFFF", "\xf4\x8f\xbf\xbf"},
      {"lone high", u"x\xD83Dy", "x\xef\xbf\xbdy"},
      {"lone low", u"x\xDE00y", "x\xef\xbf\xbdy"},
      {"high at the end", u"x\xD83D", "x\xef\xbf\xbd"},
      {"reversed pair", u"\xDE00\xD83D", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"two highs then a low", u"\xD83D\xD83D\xDE00", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF8Encoding().Encode(c.text), c.bytes) << c.name;
}

// The encrypted format's key keeps converting unit by unit: keys of stored files depend on it.
TEST(EncodingTest, PassphraseBytesStayPerUnit) {
  std::string key_text;
  AppendPerUnitUtf8(u"k\U0001F511\xD800", key_text);
  EXPECT_EQ(key_text, "k\xed\xa0\xbd\xed\xb4\x91\xed\xa0\x80");
}

}  // namespace
}  // namespace formats
