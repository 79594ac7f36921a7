#include "formats/encoding.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

TEST(EncodingTest, EachEncodingsBytes) {
  const std::u16string text = u"a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(ANSIEncoding().Encode(text), "a\xe9\x80?");
  EXPECT_EQ(UnicodeEncoding().Encode(text),
            std::string("a\0\xe9\0\xac\x20\x3d\xd8\x00\xde", 10));
  // Each UTF-16 unit on its own: the pair's halves become two three-byte sequences.
  EXPECT_EQ(UTF8Encoding().Encode(text), "a\xc3\xa9\xe2\x82\xac\xed\xa0\xbd\xed\xb8\x80");
  EXPECT_EQ(UTF8Encoding().Encode(u"\u007f\u0080\u07ff\u0800"), "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80");
}

}  // namespace
}  // namespace formats
