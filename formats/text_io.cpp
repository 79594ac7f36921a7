/*
 * Writes the .txt export. BeginBackup creates the replacement file and writes the byte-order mark.
 * WriteSms builds each message's Sender, Recipients, Time and Content block in a FieldBuffer and
 * passes it to the base class's holding.
 */
#include "formats/text_io.h"

#include "formats/address_lines.h"
#include "formats/field_buffer.h"
#include "formats/time_text.h"
#include "platform/file_time.h"
#include "platform/system_message.h"

namespace formats {

bool CTextIO::BeginBackup(std::u16string path, platform::File& file, std::u16string& error) {
  if (!CreateBackupFile(path, file)) {
    error = texts_.write_to_file_failed + u"," + platform::SystemMessage();
    return false;
  }
  if (!encoding_.WriteBom(file)) {
    error = u"write file header error, " + platform::SystemMessage();
    // Closed here because the job calls EndBackup only after a successful BeginBackup.
    file.Close();
    return false;
  }
  return true;
}

bool CTextIO::WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) {
  FieldBuffer buffer;
  auto part = [&](const char16_t* prefix, std::u16string_view text) {
    buffer.BeginField(prefix);
    encoding_.EncodeAppend(text, buffer.bytes());
  };
  part(u"write sender info error, ", u"Sender: " + message.TextExportSender() + u"\r\n");

  RecipientList recipients;
  std::u16string recipients_error;
  if (!message.Recipients(recipients, recipients_error)) {
    // The sender field already built is still emitted and flushed. Only when that succeeds is the
    // store's error reported instead of a write error.
    if (EmitMessage(buffer, file, error) && FlushHeld(error)) error = recipients_error;
    return false;
  }
  part(u"write rcps error, ", u"Recipients: " + RecipientsFieldWithoutFlags(recipients) + u"\r\n");
  const uint64_t delivered = message.DeliveryTime();
  part(u"write time error, ",
       u"Time: " + TimeText(platform::FileTimeLow(delivered), platform::FileTimeHigh(delivered)) + u"\r\n");
  part(u"write subject error, ", u"Content:\r\n");
  // The text and the closing blank line join the Content field, so a failed write of them reports
  // the subject error.
  encoding_.EncodeAppend(message.Text(), buffer.bytes());
  encoding_.EncodeAppend(u"\r\n\r\n", buffer.bytes());
  return EmitMessage(buffer, file, error);
}

bool CTextIO::PublishBackup(platform::File& file, std::u16string& error) { return PublishBackupFile(file, error); }

bool CTextIO::EndBackup(platform::File& file, std::u16string&) {
  file.Close();
  return true;
}

}  // namespace formats
