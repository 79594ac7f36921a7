// The fixed values that bind backup files to the programs. Every reader and writer of
// both programs uses these, so a file from any build reads everywhere.
#pragma once

#include <cstdint>
#include <string_view>

namespace formats {

// .sms: the MD5 digest of the file size in decimal followed by this text.
inline constexpr std::string_view kSmsValidationText = "ChatledgerOK";
static_assert(kSmsValidationText.size() == 12);

// .usms: the MD5 digest of the little-endian bytes of (file size + this), mod 2^32.
inline constexpr uint32_t kUsmsValidationAddend = 0x2F6B5A19;

// .esms: this text, encrypted, opens the file.
inline constexpr std::string_view kEsmsValidationText = "Parcelkeep encrypted backup 3.1.";
static_assert(kEsmsValidationText.size() == 32);

}  // namespace formats
