/*
 * Writes one message as .usms fields into a FieldBuffer, and reads one back from any UsmsSource,
 * which is either the file itself or a record in memory. Texts are UTF-16LE units ended by a zero
 * unit, and numbers are 32-bit little-endian. The order used by AppendUsmsFields and
 * AppendUsmsRecipients is the order ReadUsmsMessage reads, so a field moved on one side must move
 * on the other. Both sources find the end of a text with AppendUnitsUntilZero.
 */
#include "formats/usms_record.h"

#include <cstring>

#include "formats/little_endian.h"
#include "platform/file_time.h"
#include "platform/system_message.h"

namespace formats {
namespace {

constexpr const char16_t* kNoPrefix = u"";

std::u16string_view UpToZero(std::u16string_view text) {
  // With no zero unit, find gives npos and the whole text is kept; a text with a zero at index 2
  // keeps its first two units.
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

void AppendUsmsFields(const OutgoingMessage& message, FieldBuffer& buffer) {
  buffer.BeginField(kNoPrefix);
  buffer.AppendText(UpToZero(message.MessageClass()));
  buffer.AppendText(UpToZero(message.FolderPath()));
  const uint64_t modified = message.ModifyTime(), delivered = message.DeliveryTime();
  buffer.AppendU32(platform::FileTimeLow(modified));
  buffer.AppendU32(platform::FileTimeHigh(modified));
  buffer.AppendU32(platform::FileTimeLow(delivered));
  buffer.AppendU32(platform::FileTimeHigh(delivered));
  buffer.AppendU32(message.Flags());
  buffer.AppendU32(message.Size());
  buffer.AppendText(UpToZero(message.SenderName()));
  buffer.AppendText(UpToZero(message.SenderAddress()));
  buffer.AppendText(UpToZero(message.Text()));
}

void AppendUsmsRecipients(const RecipientList& recipients, FieldBuffer& buffer) {
  // The count is the list's size cut to 32 bits.
  buffer.AppendU32(static_cast<uint32_t>(recipients.size()));
  for (const auto& r : recipients) {
    buffer.AppendText(UpToZero(r->RecName));
    buffer.AppendText(UpToZero(r->RecAddress));
    buffer.AppendU32(r->RecFlag);
  }
}

namespace {

// Appends the units of |bytes| up to a zero unit; returns how many bytes that took,
// the zero unit included, or npos when there is none in whole units.
size_t AppendUnitsUntilZero(const unsigned char* bytes, size_t size, std::u16string& out) {
  const size_t units = size / 2;
  size_t n = 0;
  while (n < units && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
  const size_t at = out.size();
  out.resize(at + n);
  for (size_t k = 0; k < n; ++k) {
    out[at + k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  }
  // When no zero unit is found, the units scanned are still appended to out.
  return n < units ? 2 * n + 2 : std::string_view::npos;
}

}  // namespace

bool FileUsmsSource::ReadText(std::u16string& out) {
  for (;;) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!file_.Peek(data, size)) return false;
    if (size < 2) {
      // A unit split across two reads of the file.
      unsigned char unit[2];
      if (!file_.ReadExactly(unit, 2)) return false;
      const char16_t c = static_cast<char16_t>(unit[0] | (unit[1] << 8));
      // A zero unit split across the reads still ends the text, and it is not kept.
      if (c == 0) return true;
      out.push_back(c);
      continue;
    }
    const size_t used = AppendUnitsUntilZero(data, size, out);
    if (used != std::string_view::npos) {
      file_.Consume(used);
      return true;
    }
    // Without a zero unit, every whole unit is consumed and an odd last byte stays, to be joined
    // with the next byte by the branch above.
    file_.Consume(size & ~size_t{1});
  }
}

bool MemoryUsmsSource::Read(void* data, size_t size) {
  // Compared against the remaining size: pos_ never passes bytes_.size(), so a huge size cannot
  // overflow the test.
  if (size > bytes_.size() - pos_) {
    // Moving to the end makes every later read fail too. The end-of-file code set here is the
    // error whose text a caller shows.
    pos_ = bytes_.size();
    platform::SetLastErrorCode(platform::kErrorEndOfFile);
    return false;
  }
  std::memcpy(data, bytes_.data() + pos_, size);
  pos_ += size;
  return true;
}

bool MemoryUsmsSource::ReadText(std::u16string& out) {
  const size_t used = AppendUnitsUntilZero(reinterpret_cast<const unsigned char*>(bytes_.data()) + pos_,
                                           bytes_.size() - pos_, out);
  if (used != std::string_view::npos) {
    pos_ += used;
    return true;
  }
  pos_ = bytes_.size();
  platform::SetLastErrorCode(platform::kErrorEndOfFile);
  return false;
}

bool ReadUsmsMessage(UsmsSource& source, SmsMessage& message, RecipientList& recipients) {
  auto u32 = [&source](uint32_t& value) {
    unsigned char b[4];
    if (!source.Read(b, 4)) return false;
    value = LoadLE32(b);
    return true;
  };
  auto text = [&source](std::u16string& value) {
    value.clear();
    return source.ReadText(value);
  };
  uint32_t count = 0;
  if (!text(message.MsgClass) || !text(message.Folder) || !u32(message.LWMTime) ||
      !u32(message.HWMTime) || !u32(message.LWDTime) || !u32(message.HWDTime) ||
      !u32(message.MsgFlag) || !u32(message.MsgSize) || !text(message.Sender) ||
      !text(message.SendAddress) || !text(message.Subject) || !u32(count)) {
    return false;
  }
  // The count is not trusted: every recipient takes at least 8 bytes, and the loop
  // ends at the first read that finds no data.
  for (uint32_t i = 0; i < count; ++i) {
    // A recipient is appended only once all three of its fields are read, so a cut one is dropped.
    auto recipient = std::make_unique<SmsRecipient>();
    if (!text(recipient->RecName) || !text(recipient->RecAddress) || !u32(recipient->RecFlag)) {
      return false;
    }
    recipients.push_back(std::move(recipient));
  }
  return true;
}

}  // namespace formats
