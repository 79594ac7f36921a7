// One message in the .usms layout, which the encrypted format reuses inside each
// encrypted record: texts as UTF-16LE ended by a zero unit, 32-bit values
// little-endian, then the recipient count and the recipients.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/field_buffer.h"
#include "formats/outgoing_message.h"
#include "formats/sms_message.h"
#include "platform/file.h"

namespace formats {

// Fields 1 to 11: class, folder, the four time halves, flags, size, sender name,
// sender address, text. A text is written up to its first zero unit, if any.
void AppendUsmsFields(const OutgoingMessage& message, FieldBuffer& buffer);
// Fields 12 and 13: the count, then each recipient's name, address and flag.
void AppendUsmsRecipients(const RecipientList& recipients, FieldBuffer& buffer);

// Where a message is read from: the file itself, or a decrypted record in memory.
class UsmsSource {
 public:
  virtual ~UsmsSource() = default;
  // Exactly |size| bytes, or false.
  virtual bool Read(void* data, size_t size) = 0;
  // Appends 2-byte units up to a zero unit (consumed, not kept); false when the
  // data ends first, with the units read so far appended.
  virtual bool ReadText(std::u16string& out) = 0;
};

class FileUsmsSource final : public UsmsSource {
 public:
  explicit FileUsmsSource(platform::File& file) : file_(file) {}
  bool Read(void* data, size_t size) override { return file_.ReadExactly(data, size); }
  bool ReadText(std::u16string& out) override;

 private:
  platform::File& file_;
};

class MemoryUsmsSource final : public UsmsSource {
 public:
  explicit MemoryUsmsSource(std::string_view bytes) : bytes_(bytes) {}
  bool Read(void* data, size_t size) override;
  bool ReadText(std::u16string& out) override;

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Reads one message into |message| and appends its recipients. Stops at the first
// failed read and returns false; recipients read completely before it stay appended.
bool ReadUsmsMessage(UsmsSource& source, SmsMessage& message, RecipientList& recipients);

}  // namespace formats
