/*
 * Reads and writes .usms backups through CUSmsIo. A backup runs BeginBackup, then ReserveHeader,
 * which skips 16 bytes, WriteTotal, WriteSms for each message, then WriteValidate, which writes
 * the digest into those 16 bytes, PublishBackup and EndBackup. A restore runs BeginRestore,
 * ReadValidate, ReadTotal, ReadSms for each message and EndRestore. Message fields are written and
 * read by the usms_record functions. A failure gives the step's prefix followed by the system text
 * of the last error.
 */
#include "formats/usms_io.h"

#include "formats/crypto.h"
#include "formats/field_buffer.h"
#include "formats/little_endian.h"
#include "formats/usms_record.h"
#include "formats/validation_constants.h"
#include "platform/system_message.h"

namespace formats {
namespace {

// The digest is the MD5 of four bytes: the file size cut to 32 bits plus kUsmsValidationAddend,
// stored little-endian. Both sides take the size of the whole file, the 16 digest bytes included.
Md5Digest UsmsDigest(uint64_t size) {
  const uint32_t sum = static_cast<uint32_t>(size) + kUsmsValidationAddend;
  char bytes[4];
  StoreLE32(sum, bytes);
  return Md5(std::string_view(bytes, 4));
}

constexpr char16_t kContentError[] = u"write sms content error, ";

// The system text describes the last error set, e.g. the end-of-file text when a read ran out of
// data.
bool Fail(std::u16string& error, const char16_t* prefix) {
  error = prefix + platform::SystemMessage();
  return false;
}

}  // namespace

bool CUSmsIo::BeginRestore(std::u16string path, platform::File&, std::u16string& error) {
  if (!file_.OpenForRead(path)) return Fail(error, u"begin restore error, ");
  return true;
}

bool CUSmsIo::ReadValidate(platform::File&, std::u16string& error) {
  Md5Digest stored{};
  // A byte that cannot be read counts as zero; the comparison then fails.
  for (auto& byte : stored) {
    if (!file_.ReadExactly(&byte, 1)) byte = 0;
  }
  uint64_t size = 0;
  file_.Size(size);
  if (stored != UsmsDigest(size)) {
    error = texts_.file_validation_failed;
    return false;
  }
  return true;
}

bool CUSmsIo::ReadTotal(platform::File&, uint32_t& total, std::u16string& error) {
  if (!ReadLE32(file_, total)) return Fail(error, u"read total error, ");
  return true;
}

bool CUSmsIo::ReadSms(platform::File&, SmsMessage& message, RecipientList& recipients,
                      std::u16string& error) {
  FileUsmsSource source(file_);
  if (!ReadUsmsMessage(source, message, recipients)) return Fail(error, u"read sms error, ");
  return true;
}

bool CUSmsIo::EndRestore(platform::File&, std::u16string&) {
  file_.Close();
  return true;
}

bool CUSmsIo::BeginBackup(std::u16string path, platform::File&, std::u16string& error) {
  if (!CreateBackupFile(path, file_)) return Fail(error, u"begin backup error, ");
  return true;
}

bool CUSmsIo::ReserveHeader(platform::File&, std::u16string& error) {
  if (!file_.Seek(16)) return Fail(error, u"seek file(16) error, ");
  return true;
}

bool CUSmsIo::WriteTotal(platform::File&, uint32_t total, std::u16string& error) {
  FieldBuffer buffer;
  buffer.BeginField(u"write total error, ");
  buffer.AppendU32(total);
  return buffer.WriteTo(file_, error);
}

bool CUSmsIo::WriteSms(platform::File&, const OutgoingMessage& message, std::u16string& error) {
  FieldBuffer buffer;
  AppendUsmsFields(message, buffer);
  RecipientList recipients;
  std::u16string recipients_error;
  if (!message.Recipients(recipients, recipients_error)) {
    // The fields written before the recipients stay in the file.
    std::u16string ignored;
    // The ignored text keeps the recipients' error as the one reported, even if emitting the
    // fields fails too.
    buffer.Relabel(kContentError);
    if (EmitMessage(buffer, file_, ignored)) FlushHeld(ignored);
    error = recipients_error;
    return false;
  }
  AppendUsmsRecipients(recipients, buffer);
  // Any field that fails is reported as the message's content.
  buffer.Relabel(kContentError);
  return EmitMessage(buffer, file_, error);
}

bool CUSmsIo::WriteValidate(platform::File&, std::u16string& error) {
  // Held output is flushed first, so the size read below counts every message.
  if (!FlushHeld(error)) return false;
  uint64_t size = 0;
  // Seek(0) makes the digest land on the 16 bytes that ReserveHeader skipped.
  if (!file_.Seek(0) || !file_.Size(size)) return Fail(error, u"seek file(0) error, ");
  const Md5Digest digest = UsmsDigest(size);
  FieldBuffer buffer;
  buffer.BeginField(u"write validate error, ");
  buffer.Append(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  return buffer.WriteTo(file_, error);
}

bool CUSmsIo::PublishBackup(platform::File&, std::u16string& error) { return PublishBackupFile(file_, error); }

bool CUSmsIo::EndBackup(platform::File&, std::u16string&) {
  file_.Close();
  return true;
}

}  // namespace formats
