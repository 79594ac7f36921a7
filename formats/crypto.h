// MD5 (RFC 1321) and AES-128 in ECB mode without padding (FIPS-197), from libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace formats {

using Md5Digest = std::array<unsigned char, 16>;
using AesKey = std::array<unsigned char, 16>;

Md5Digest Md5(std::string_view bytes);

// Zero bytes pad the input to a multiple of 16; each block is enciphered on its own.
// The key schedule is made afresh for each call.
std::string AesEncryptEcb(const AesKey& key, std::string_view plain);
// |cipher| must be a multiple of 16 bytes long; the result is as long.
std::string AesDecryptEcb(const AesKey& key, std::string_view cipher);

}  // namespace formats
