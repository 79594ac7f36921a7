/*
 * Supplies the times, recipients and sender forms of a stored record; the other fields come
 * straight from the record.
 */
#include "formats/record_message.h"

#include "formats/address_lines.h"
#include "platform/file_time.h"

namespace formats {

uint64_t RecordMessage::ModifyTime() const {
  // Joins the record's low and high 32-bit words into the one 64-bit file time.
  return platform::JoinFileTime(record_.LWMTime, record_.HWMTime);
}

uint64_t RecordMessage::DeliveryTime() const {
  return platform::JoinFileTime(record_.LWDTime, record_.HWDTime);
}

bool RecordMessage::Recipients(RecipientList& out, std::u16string& error) const {
  std::u16string store_error;
  if (!source_.LoadRecipients(record_.MsgID, out, store_error)) {
    error = u"get msg rcps error, " + store_error;
    return false;
  }
  return true;
}

std::u16string RecordMessage::TextExportSender() const {
  // A sender with a name but no address gives an empty sender rather than SenderLine.
  if (record_.SendAddress.empty() && !record_.Sender.empty()) return {};
  return SenderLine(record_);
}

void RecordMessage::CsvSender(std::u16string& name, std::u16string& number) const {
  name = record_.Sender;
  number = record_.SendAddress;
}

}  // namespace formats
