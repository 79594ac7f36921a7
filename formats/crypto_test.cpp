/*
 * Checks the crypto wrappers against fixed digests and ciphertexts, comparing them as lowercase
 * hex. It also checks that one Sha256 object gives the whole-input digest however the input is
 * split and restarts after Final. The AES test shows the zero padding and ECB's equal blocks.
 */
#include "formats/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace formats {
namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // The high nibble comes first: the byte 0xA5 becomes "a5".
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

std::string Hex(const Sha256Digest& d) {
  return Hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// Pieces of any size give the digest of the whole, and Final starts afresh.
TEST(CryptoTest, Sha256MatchesFips180InPieces) {
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Hex(Sha256Of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 hash;
  // The same object is reused for each piece size. The expected digest holds only because Final
  // restarts the hash, otherwise earlier input would still be counted. A piece of 64 exceeds the
  // 56-byte input, so that pass is a single Update.
  for (const size_t piece : {1, 7, 64}) {
    for (size_t at = 0; at < two_blocks.size(); at += piece) hash.Update(std::string_view(two_blocks).substr(at, piece));
    EXPECT_EQ(Hex(hash.Final()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1") << piece;
  }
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
  // Decryption does not strip padding, so the third block comes back as the byte x followed by
  // fifteen zero bytes.
  EXPECT_EQ(AesDecryptEcb(key, two).substr(32), std::string("x") + std::string(15, '\0'));
  EXPECT_EQ(AesEncryptEcb(key, ""), "");
}

}  // namespace
}  // namespace formats
