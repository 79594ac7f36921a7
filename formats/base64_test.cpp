#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "formats/base64_decoder.h"
#include "formats/base64_encoder.h"

namespace formats {
namespace {

// |in| decoded in pieces of |piece| bytes (0: whole); nullopt when it is invalid.
std::optional<std::string> Decode(std::string_view in, size_t piece) {
  Base64Decoder decoder;
  std::string out;
  const size_t step = piece == 0 ? std::max<size_t>(in.size(), 1) : piece;
  for (size_t at = 0; at < in.size(); at += step) {
    if (!decoder.Feed(in.substr(at, step), out)) return std::nullopt;
  }
  if (!decoder.Finish(out)) return std::nullopt;
  return out;
}

std::string Encode(std::string_view bytes, size_t piece) {
  Base64Encoder encoder;
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += piece) encoder.Feed(bytes.substr(at, piece), out);
  encoder.Finish(out);
  return out;
}

// Every length of random bytes, encoded in pieces, comes back whole however the text is
// cut and whatever spaces, line breaks and their references lie between its characters.
TEST(Base64Test, RandomBytesComeBackThroughEveryCutAndSpacing) {
  std::mt19937 rng(7);
  constexpr std::string_view kSpaces[] = {"\n", "\r\n", " ", "\t", "&#10;", "&#13;&#10;", "&#x0A;", "&#X9;", "&#32;"};
  for (size_t length = 0; length < 80; ++length) {
    std::string bytes(length, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    const std::string plain = Encode(bytes, 1 + length % 5);
    ASSERT_EQ(plain.size(), (length + 2) / 3 * 4);
    std::string spaced;
    for (size_t i = 0; i < plain.size(); ++i) {
      if (rng() % 7 == 0) spaced += kSpaces[rng() % std::size(kSpaces)];
      spaced += plain[i];
    }
    std::string unpadded = plain;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    for (const std::string& text : {plain, spaced, unpadded}) {
      for (const size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{64}}) {
        EXPECT_EQ(Decode(text, piece), bytes) << "length " << length << ", piece " << piece << ": " << text;
      }
    }
  }
}

TEST(Base64Test, AnythingElseMakesTheValueInvalid) {
  const char* const cases[] = {
      "QUJD*",          // a byte outside the alphabet
      "QUJDRA==QQ",     // data after the padding
      "QUJDR",          // a last group of one character
      "Q===",           // padding after one character
      "QUJD=",          // padding at a group's start
      "QU&#65;JD",      // a reference to a letter
      "QU&amp;JD",      // a named reference
      "QUJD&#10",       // a reference never closed
      "QU&#1000000000000;JD",  // a number beyond any character
  };
  for (const char* text : cases) {
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{3}}) {
      EXPECT_EQ(Decode(text, piece), std::nullopt) << text << ", piece " << piece;
    }
  }
  // Once invalid, always: a later good piece changes nothing.
  Base64Decoder decoder;
  std::string out;
  EXPECT_FALSE(decoder.Feed("QU*", out));
  EXPECT_FALSE(decoder.Feed("QUJD", out));
  EXPECT_FALSE(decoder.Finish(out));
}

}  // namespace
}  // namespace formats
