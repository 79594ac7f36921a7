// Wide text is UTF-16 (std::u16string), as the message files and records carry it.
// These conversions serve the host side: file names, console output and the store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Unpaired surrogates become U+FFFD; a pair becomes one four-byte sequence.
std::string Utf16ToUtf8(std::u16string_view text);
void AppendUtf8(std::u16string_view text, std::string& out);
// One code point (at most U+10FFFF) as one to four bytes.
void AppendCodePointUtf8(char32_t c, std::string& out);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Plain ASCII text widened unit by unit.
std::u16string AsciiToUtf16(std::string_view text);

// Decimal forms of the C formats "%d" and "%u" in wide text.
std::u16string DecimalText(int64_t value);

}  // namespace platform
