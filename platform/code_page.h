// The system's ANSI code page, as the message files and the address patterns use it.
//
// Linux has no ANSI code page, so the programs choose one: Windows-1252 unless the
// environment variable SMSKEEP_ANSI_CODEPAGE names another Windows code page number
// (1250 to 1258, 874, or the double-byte 932, 936, 949 and 950). The tables are read
// once from the C library's converters.
//
// Conversions follow the Windows rules the files were made with:
//  - to the code page: a character it cannot hold becomes the default character '?',
//    never a look-alike; a surrogate pair counts as one character;
//  - from the code page: every byte becomes a character; a byte the code page leaves
//    undefined becomes the character with the same number (0x81 gives U+0081, as
//    Windows-1252 does), an undefined double-byte pair becomes '?'.
// Objects are immutable after loading and may be used from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CodePage final {
 public:
  // The code page chosen for this process (see above). An unknown number in the
  // environment falls back to 1252.
  static const CodePage& Ansi();
  // Replaces the process's choice; null restores it. For tests; not thread-safe
  // against conversions running at the same time.
  static void OverrideAnsiForTesting(const CodePage* page);

  // Null when the C library has no converter for that code page.
  static std::unique_ptr<CodePage> Load(unsigned number);

  unsigned Number() const { return number_; }
  bool IsDoubleByte() const { return double_byte_; }

  std::string FromWide(std::u16string_view text) const;
  void AppendFromWide(std::u16string_view text, std::string& out) const;
  // Stops at the first zero byte, as the Windows conversion of a C string does.
  std::u16string ToWide(std::string_view bytes) const;
  // FromWide(ToWide(bytes)), cheaply where every byte survives the round trip.
  std::string RoundTrip(std::string_view bytes) const;

 private:
  CodePage() = default;
  bool Build(unsigned number);

  unsigned number_ = 0;
  bool double_byte_ = false;
  bool bytes_round_trip_ = false;   // every byte but zero reads and writes back unchanged
  std::vector<char16_t> single_;    // 256 entries: byte -> character
  std::vector<bool> lead_;          // 256 entries: byte starts a pair
  std::vector<char16_t> pair_;      // lead << 8 | trail -> character, 0 when undefined
  std::vector<uint16_t> encode_;    // character -> byte, or lead << 8 | trail; 0 when none
};

}  // namespace platform
