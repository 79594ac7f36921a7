#include "formats/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace formats {
namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

std::string Hex(const Md5Digest& d) {
  return Hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

TEST(CryptoTest, Md5MatchesRfc1321) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Md5(c.input)), c.digest) << c.input;
}

TEST(CryptoTest, AesMatchesFips197AndPadsWithZeros) {
  AesKey key;
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i);
  const std::string plain("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  const std::string cipher = AesEncryptEcb(key, std::string_view(plain.data(), 16));
  EXPECT_EQ(Hex(cipher), "69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(AesDecryptEcb(key, cipher), std::string(plain.data(), 16));

  // ECB: equal blocks encrypt equally; a short tail is padded with zeros.
  const std::string two = AesEncryptEcb(key, std::string(plain.data(), 16) + std::string(plain.data(), 16) + "x");
  ASSERT_EQ(two.size(), 48u);
  EXPECT_EQ(two.substr(0, 16), two.substr(16, 16));
  EXPECT_EQ(AesDecryptEcb(key, two).substr(32), std::string("x") + std::string(15, '\0'));
  EXPECT_EQ(AesEncryptEcb(key, ""), "");
}

}  // namespace
}  // namespace formats
