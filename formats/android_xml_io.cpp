/*
 * Adapts the Android XML backup to the message-file interface, using the object's own file_ rather
 * than the |file| arguments. Restoring opens the path, builds an AndroidXmlReader over it, and
 * forwards each read call to that reader. Backing up creates the file, writes a header with a
 * count of 0, and streams one or more elements per message through FieldBuffers. WriteValidate
 * then closes the root and seeks back to overwrite the count with elements_. Calls must come in
 * the order Begin, ReserveHeader, WriteSms, WriteValidate, because header_offset_ and elements_
 * carry state between them.
 */
#include "formats/android_xml_io.h"

#include "formats/android_xml_writer.h"
#include "formats/field_buffer.h"
#include "platform/system_message.h"

namespace formats {
namespace {

// Sets |error| to |prefix| followed by the platform's message for the last system error and
// returns false, so a caller can fail in a single return statement.
bool Fail(std::u16string& error, const char16_t* prefix) {
  error = prefix + platform::SystemMessage();
  return false;
}

}  // namespace

CAndroidXmlIo::CAndroidXmlIo(const ProgramTexts& texts) : texts_(texts) {}

CAndroidXmlIo::~CAndroidXmlIo() = default;

bool CAndroidXmlIo::BeginRestore(std::u16string path, platform::File&, std::u16string& error) {
  // Drops the reader of any earlier restore first, so a failed open leaves no reader: the read
  // calls then fail, give a total of 0 or report no next message.
  reader_.reset();
  if (!file_.OpenForRead(path)) return Fail(error, u"open file to read error, ");
  reader_ = std::make_unique<AndroidXmlReader>(file_);
  return true;
}

bool CAndroidXmlIo::ReadValidate(platform::File&, std::u16string& error) {
  // A missing reader fails without touching |error|; a reader that cannot get through the root
  // fails with its own message.
  if (!reader_ || !reader_->ReadRoot(error)) return false;
  if (!reader_->IsBackup()) {
    error = texts_.file_validation_failed;
    return false;
  }
  return true;
}

bool CAndroidXmlIo::ReadTotal(platform::File&, uint32_t& total, std::u16string&) {
  // The declared count is only a hint (CountIsExact is false); without a reader the total is 0 and
  // the call still succeeds.
  total = reader_ ? reader_->DeclaredCount() : 0;
  return true;
}

bool CAndroidXmlIo::ReadSms(platform::File&, SmsMessage& message, RecipientList& recipients,
                            std::u16string& error) {
  if (!reader_) return Fail(error, u"read sms error, ");
  return reader_->Next(message, recipients, error);
}

bool CAndroidXmlIo::HasNextMessage(platform::File&) { return reader_ && reader_->HasNext(); }

MmsContent* CAndroidXmlIo::ReadContent() { return reader_ ? reader_->Content() : nullptr; }

ReadRemarks CAndroidXmlIo::Remarks() const { return reader_ ? reader_->Remarks() : ReadRemarks(); }

void CAndroidXmlIo::SalvageBeforeFault(bool on) {
  if (reader_) reader_->SalvageBeforeFault(on);
}

bool CAndroidXmlIo::EndRestore(platform::File&, std::u16string&) {
  // The reader is destroyed before the file it was reading is closed.
  reader_.reset();
  file_.Close();
  return true;
}

bool CAndroidXmlIo::BeginBackup(std::u16string path, platform::File&, std::u16string& error) {
  // Reset so that a reused object counts only this backup's elements.
  elements_ = 0;
  if (!CreateBackupFile(path, file_)) return Fail(error, u"begin backup error, ");
  return true;
}

bool CAndroidXmlIo::ReserveHeader(platform::File&, std::u16string& error) {
  // Records the current offset as header_offset_, which WriteValidate later seeks back to when it
  // fills in the count.
  if (!file_.Position(header_offset_)) return Fail(error, u"write header error, ");
  FieldBuffer buffer;
  buffer.BeginField(u"write header error, ");
  // The count starts as 0, a placeholder that WriteValidate overwrites in place once the number of
  // elements is known.
  buffer.Append(android_xml::Header(0));
  return buffer.WriteTo(file_, error);
}

bool CAndroidXmlIo::WriteTotal(platform::File&, uint32_t, std::u16string&) {
  // The count is of elements, known only at the end (WriteValidate).
  return true;
}

bool CAndroidXmlIo::WriteSms(platform::File&, const OutgoingMessage& message, std::u16string& error) {
  if (const OutgoingMms* mms = message.Mms()) {
    FieldBuffer buffer;
    buffer.BeginField(u"write sms error, ");
    bool first = true;
    // AppendMmsElement hands bytes out through |flush| as it goes; the first flush starts the
    // message with EmitMessage, later ones continue it with EmitMoreOfMessage, and BeginField
    // restarts the buffer for the next piece.
    const android_xml::FlushBytes flush = [&](std::u16string& flush_error) {
      const bool ok = first ? EmitMessage(buffer, file_, flush_error) : EmitMoreOfMessage(buffer, file_, flush_error);
      first = false;
      buffer.BeginField(u"write sms error, ");
      return ok;
    };
    // The final flush(error) sends whatever the append left in the buffer.
    if (!android_xml::AppendMmsElement(message, *mms, buffer.bytes(), flush, error) || !flush(error)) return false;
    // An <mms> is one element, however many flushes it took.
    ++elements_;
    return true;
  }
  RecipientList recipients;
  if (!message.Recipients(recipients, error)) return false;
  FieldBuffer buffer;
  buffer.BeginField(u"write sms error, ");
  // A plain message can become several <sms> elements, one per recipient, so the returned count is
  // added rather than 1.
  const uint32_t written = android_xml::AppendSmsElements(message, recipients, buffer.bytes());
  if (!EmitMessage(buffer, file_, error)) return false;
  elements_ += written;
  return true;
}

bool CAndroidXmlIo::WriteValidate(platform::File&, std::u16string& error) {
  if (!FlushHeld(error)) return false;
  FieldBuffer footer;
  footer.BeginField(u"write footer error, ");
  footer.Append(android_xml::kFooter);
  if (!footer.WriteTo(file_, error)) return false;
  // Seeks to the count field inside the header that ReserveHeader wrote; for example, a sent
  // message with two recipients plus one received message give a count of 3.
  if (!file_.Seek(header_offset_ + android_xml::CountFieldOffset())) return Fail(error, u"write count error, ");
  FieldBuffer count;
  count.BeginField(u"write count error, ");
  count.Append(android_xml::CountField(elements_));
  return count.WriteTo(file_, error);
}

bool CAndroidXmlIo::PublishBackup(platform::File&, std::u16string& error) {
  return PublishBackupFile(file_, error);
}

bool CAndroidXmlIo::EndBackup(platform::File&, std::u16string&) {
  file_.Close();
  return true;
}

}  // namespace formats
