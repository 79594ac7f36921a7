#include "formats/utf16_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace formats {
namespace {

TEST(Utf16Bytes, TheFirstBytesTellTheEncoding) {
  const struct {
    std::string start;
    ByteEncoding encoding;
  } cases[] = {
      {"<?xm", ByteEncoding::kAsciiCompatible},
      {"\xEF\xBB\xBF<", ByteEncoding::kAsciiCompatible},
      {"", ByteEncoding::kAsciiCompatible},
      {std::string("\xFF\xFE<\0", 4), ByteEncoding::kUtf16Le},
      {std::string("\xFE\xFF\0<", 4), ByteEncoding::kUtf16Be},
      {std::string("<\0?\0", 4), ByteEncoding::kUtf16Le},
      {std::string("\0<\0?", 4), ByteEncoding::kUtf16Be},
      {std::string("<\0", 2), ByteEncoding::kUtf16Le},
      {std::string("\xFF\xFE\0\0", 4), ByteEncoding::kUtf32},
      {std::string("\0\0\xFE\xFF", 4), ByteEncoding::kUtf32},
      {std::string("<\0\0\0", 4), ByteEncoding::kUtf32},
      {std::string("\0\0\0<", 4), ByteEncoding::kUtf32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(DetectByteEncoding(c.start), c.encoding);
  }
}

std::string Converted(std::string_view in, bool big_endian, size_t piece) {
  Utf16Bytes converter(big_endian);
  std::string out;
  for (size_t at = 0; at < in.size(); at += piece) converter.Convert(in.substr(at, piece), false, out);
  converter.Convert({}, true, out);
  return out;
}

// Pieces may end inside a unit or between the halves of a pair; the output is the
// same. The mark goes, line ends stay, lone halves and a last odd byte become U+FFFD.
TEST(Utf16Bytes, ConvertsWhereverThePiecesEnd) {
  // "\uFEFF<a>\u00E9\r\n\u4E2D\U0001F600\uDC00x" and one odd byte, little-endian.
  const std::string le("\xFF\xFE<\0a\0>\0\xE9\0\r\0\n\0\x2D\x4E\x3D\xD8\x00\xDE\x00\xDCx\0!", 25);
  const std::string expected =
      "<a>\xC3\xA9\r\n\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD";
  std::string be = le;
  for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  for (size_t piece = 1; piece <= 5; ++piece) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Converted(le, false, piece), expected);
    EXPECT_EQ(Converted(be, true, piece), expected);
  }
  // A high half at the very end.
  EXPECT_EQ(Converted(std::string("a\0\x3D\xD8", 4), false, 4), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace formats
