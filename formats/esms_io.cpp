/*
 * Reads and writes the encrypted backup through its own file_ and ignores the File arguments. The
 * constructor derives key_ once, from the MD5 of the passphrase's per-unit UTF-8. A restore runs
 * BeginRestore, ReadValidate, ReadTotal, ReadSms for each message, then EndRestore. A backup runs
 * BeginBackup, ReserveHeader, WriteTotal, WriteSms for each message, PublishBackup and EndBackup.
 * Most failures give the step's prefix followed by the system message. A validation mismatch and a
 * malformed record get texts of their own.
 */
#include "formats/esms_io.h"

#include <cstdlib>

#include "formats/encoding.h"
#include "formats/field_buffer.h"
#include "formats/little_endian.h"
#include "formats/usms_record.h"
#include "formats/validation_constants.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

// The passphrase used when the environment variable is not set; the tests expect this same value.
constexpr char16_t kDefaultPassphrase[] = u"tqv";

// Returns false, so a caller can return its result directly.
bool Fail(std::u16string& error, const char16_t* prefix) {
  error = prefix + platform::SystemMessage();
  return false;
}

}  // namespace

std::u16string EsmsPassphraseSetting() {
  // The variable's value is converted from UTF-8. A variable that is set but empty still wins over
  // the default.
  if (const char* env = std::getenv("PARCELKEEP_ESMS_PASSPHRASE")) return platform::Utf8ToUtf16(env);
  return kDefaultPassphrase;
}

CESmsIo::CESmsIo(std::u16string_view passphrase, const ProgramTexts& texts) : texts_(texts) {
  std::string key_text;
  AppendPerUnitUtf8(passphrase, key_text);
  key_ = Md5(key_text);
}

bool CESmsIo::BeginRestore(std::u16string path, platform::File&, std::u16string& error) {
  if (!file_.OpenForRead(path)) return Fail(error, u"open file to read error, ");
  return true;
}

bool CESmsIo::ReadValidate(platform::File&, std::u16string& error) {
  char block[32];
  // A different passphrase decrypts to other bytes than the validation text. That case is reported
  // with the program's own text, not a system message.
  if (!file_.ReadExactly(block, sizeof block)) return Fail(error, u"read validate info error, ");
  if (AesDecryptEcb(key_, std::string_view(block, sizeof block)) != kEsmsValidationText) {
    error = texts_.file_validation_failed;
    return false;
  }
  return true;
}

bool CESmsIo::ReadTotal(platform::File&, uint32_t& total, std::u16string& error) {
  // The count is unsigned, so 0x80000000 stays a large positive total, and reading fails only at
  // the first missing message.
  if (!ReadLE32(file_, total)) return Fail(error, u"read total error, ");
  return true;
}

bool CESmsIo::ReadSms(platform::File&, SmsMessage& message, RecipientList& recipients,
                      std::u16string& error) {
  constexpr const char16_t* kPrefix = u"read sms error(get ecryption), ";
  uint32_t length = 0;
  if (!ReadLE32(file_, length)) return Fail(error, kPrefix);
  // A damaged length must not decide how much memory is taken.
  if (length > file_.Remaining()) {
    platform::SetLastErrorCode(platform::kErrorEndOfFile);
    return Fail(error, kPrefix);
  }
  std::string cipher(length, '\0');
  if (!file_.ReadExactly(cipher.data(), length)) return Fail(error, kPrefix);
  // This is checked after the read because ECB works on whole 16-byte blocks. A length of 15 is
  // still read, then rejected with this text.
  if (length % 16 != 0) {
    error = std::u16string(kPrefix) + u"the record length is not a multiple of 16.";
    return false;
  }
  const std::string plain = AesDecryptEcb(key_, cipher);
  // The plaintext is parsed as a .usms record. A record cut short fails with its own text, not a
  // system message.
  MemoryUsmsSource source(plain);
  if (!ReadUsmsMessage(source, message, recipients)) {
    error = std::u16string(kPrefix) + u"the record ended before its last field.";
    return false;
  }
  return true;
}

bool CESmsIo::EndRestore(platform::File&, std::u16string&) {
  file_.Close();
  return true;
}

bool CESmsIo::BeginBackup(std::u16string path, platform::File&, std::u16string& error) {
  if (!CreateBackupFile(path, file_)) return Fail(error, u"open file to write error, ");
  return true;
}

bool CESmsIo::ReserveHeader(platform::File&, std::u16string& error) {
  FieldBuffer buffer;
  buffer.BeginField(u"write validate error, ");
  // The block depends only on the key, so it can be written before the messages.
  buffer.Append(AesEncryptEcb(key_, kEsmsValidationText));
  return buffer.WriteTo(file_, error);
}

bool CESmsIo::WriteTotal(platform::File&, uint32_t total, std::u16string& error) {
  FieldBuffer buffer;
  buffer.BeginField(u"write total error, ");
  buffer.AppendU32(total);
  return buffer.WriteTo(file_, error);
}

// The whole record, recipients included, is built and encrypted before anything is written. A
// recipient failure therefore leaves nothing of this message in the file.
bool CESmsIo::WriteSms(platform::File&, const OutgoingMessage& message, std::u16string& error) {
  FieldBuffer record;
  AppendUsmsFields(message, record);
  RecipientList recipients;
  if (!message.Recipients(recipients, error)) return false;
  AppendUsmsRecipients(recipients, record);
  const std::string cipher = AesEncryptEcb(key_, record.bytes());

  FieldBuffer buffer;
  buffer.BeginField(u"write sms error, ");
  // The length prefix and the ciphertext form one field, reported as "write sms error, ".
  buffer.AppendU32(static_cast<uint32_t>(cipher.size()));
  buffer.Append(cipher);
  return EmitMessage(buffer, file_, error);
}

// Writes nothing, because ReserveHeader already wrote the validation block.
bool CESmsIo::WriteValidate(platform::File&, std::u16string&) { return true; }

bool CESmsIo::PublishBackup(platform::File&, std::u16string& error) { return PublishBackupFile(file_, error); }

bool CESmsIo::EndBackup(platform::File&, std::u16string&) {
  file_.Close();
  return true;
}

}  // namespace formats
