// A message whose texts are UTF-8 already, as the desktop store keeps them, for the
// writers that can turn such texts into their bytes directly: an export of a whole
// store then makes no UTF-16 copy of any text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace formats {

// Views into the caller's buffers. The texts may be any bytes: a sequence that is not
// UTF-8 is written as its UTF-16 form (U+FFFD) would be.
struct Utf8Recipient {
  std::string_view name;
  std::string_view address;
};

struct Utf8Message {
  std::string_view message_class;
  std::string_view folder;
  std::string_view sender_name;
  std::string_view sender_address;
  std::string_view text;
  uint64_t modify_time = 0;    // FILETIME
  uint64_t delivery_time = 0;  // FILETIME
  uint32_t flags = 0;
};

// What a writer offers (CSmsIoBase::Utf8Writer) when it writes a Utf8Message exactly
// as it writes the same message through WriteSms: the same bytes, the same failures.
class Utf8MessageWriter {
 public:
  virtual ~Utf8MessageWriter() = default;
  // WriteSms for |message| with |recipients|, in their order.
  virtual bool WriteUtf8Sms(const Utf8Message& message, std::span<const Utf8Recipient> recipients,
                            std::u16string& error) = 0;
};

// Appends |text| with invalid sequences replaced by EF BF BD, as a trip through
// UTF-16 would; doubles every '"' when |double_quotes|.
void AppendCleanUtf8(std::string_view text, std::string& out, bool double_quotes = false);

}  // namespace formats
