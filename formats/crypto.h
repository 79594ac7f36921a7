// MD5 (RFC 1321), SHA-256 (FIPS 180-4) and AES-128 in ECB mode without padding
// (FIPS-197), from libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace formats {

using Md5Digest = std::array<unsigned char, 16>;
using AesKey = std::array<unsigned char, 16>;

Md5Digest Md5(std::string_view bytes);

using Sha256Digest = std::array<unsigned char, 32>;

// SHA-256 of bytes that arrive in pieces: Update as often as needed, then Final, after
// which the object starts afresh. One thread at a time.
class Sha256 final {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  Sha256Digest Final();

 private:
  struct ContextFree {
    void operator()(void* ctx) const;
  };
  std::unique_ptr<void, ContextFree> ctx_;
};

Sha256Digest Sha256Of(std::string_view bytes);

// Zero bytes pad the input to a multiple of 16; each block is enciphered on its own.
// The key schedule is made afresh for each call.
std::string AesEncryptEcb(const AesKey& key, std::string_view plain);
// |cipher| must be a multiple of 16 bytes long; the result is as long.
std::string AesDecryptEcb(const AesKey& key, std::string_view cipher);

}  // namespace formats
