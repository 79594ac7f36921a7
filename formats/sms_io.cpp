/*
 * Reads and writes the .sms backup: an MD5 digest of the file's size in the first 16 bytes, a
 * message total, then each message as two ANSI lines, six little-endian 32-bit numbers, a
 * recipients line, a sender line and a length-prefixed subject. Restoring reads in that order,
 * message by message, after the digest is checked. Backing up skips the digest's bytes, writes the
 * total and the messages, then flushes held bytes, takes the file's size and writes the digest
 * over the head before publishing. Each written field is opened in a FieldBuffer with the text its
 * error would begin with.
 */
#include "formats/sms_io.h"

#include <algorithm>
#include <cstring>

#include "formats/address_lines.h"
#include "formats/address_pattern.h"
#include "formats/crypto.h"
#include "formats/field_buffer.h"
#include "formats/little_endian.h"
#include "formats/validation_constants.h"
#include "platform/code_page.h"
#include "platform/file_time.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

const platform::CodePage& Ansi() { return platform::CodePage::Ansi(); }

// The digest that opens a .sms file of |size| bytes. Sizes are formatted as the
// signed 32-bit value of their low half, as the format has always done.
Md5Digest SmsDigest(uint64_t size) {
  // Only the low 32 bits count, read as signed: a 3 000 000 000-byte file is formatted as
  // "-1294967296" before kSmsValidationText is appended.
  std::string text = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(size)));
  text.append(kSmsValidationText);
  return Md5(text);
}

// A line: bytes up to a line feed or the end of the file, carriage returns dropped.
// Never fails.
std::string ReadLineBytes(platform::File& file) {
  std::string bytes;
  file.ReadUntil('\n', bytes);
  // Every carriage return in the line is removed, not only one before the line feed.
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
  return bytes;
}

// A line as wide text, converted from the ANSI code page up to a zero byte.
std::u16string ReadLine(platform::File& file) { return Ansi().ToWide(ReadLineBytes(file)); }

// A line as the patterns see it: read into wide text and converted back to ANSI.
std::string ReadPatternLine(platform::File& file) { return Ansi().RoundTrip(ReadLineBytes(file)); }

// Joins following lines onto |text|, each behind one space, until |accepts| says yes.
// False when the file ends first.
template <class Scanner>
bool RepairLine(platform::File& file, std::string& text, Scanner& scanner,
                bool (Scanner::*accepts)() const) {
  // The first text is fed before the test, so a line already well formed reads nothing more; each
  // joined piece goes to the scanner and to |text| alike, so both hold the same bytes.
  scanner.Feed(text);
  while (!(scanner.*accepts)()) {
    if (file.AtEnd()) return false;
    const std::string piece = " " + ReadPatternLine(file);
    scanner.Feed(piece);
    text += piece;
  }
  return true;
}

void AppendLine(FieldBuffer& buffer, const char16_t* prefix, std::u16string_view text) {
  buffer.BeginField(prefix);
  Ansi().AppendFromWide(text, buffer.bytes());
  buffer.Append("\n");
}

void AppendU32(FieldBuffer& buffer, const char16_t* prefix, uint32_t value) {
  buffer.BeginField(prefix);
  buffer.AppendU32(value);
}

}  // namespace

bool CSmsIo::BeginRestore(std::u16string path, platform::File& file, std::u16string& error) {
  if (!file.OpenForRead(path)) {
    error = texts_.write_to_file_failed + u", " + platform::SystemMessage();
    return false;
  }
  return true;
}

bool CSmsIo::ReadValidate(platform::File& file, std::u16string& error) {
  Md5Digest stored{};
  if (!file.ReadExactly(stored.data(), stored.size())) {
    error = u"Read validate info error, " + platform::SystemMessage();
    return false;
  }
  uint64_t size = 0;
  file.Size(size);
  // The size is the whole file's, these 16 bytes included, as WriteValidate took it once every
  // message was flushed.
  if (stored != SmsDigest(size)) {
    error = texts_.file_validation_failed;
    return false;
  }
  return true;
}

bool CSmsIo::ReadTotal(platform::File& file, uint32_t& total, std::u16string& error) {
  if (!ReadLE32(file, total)) {
    error = u"get msg total nums error, " + platform::SystemMessage();
    return false;
  }
  return true;
}

bool CSmsIo::ReadSms(platform::File& file, SmsMessage& message, RecipientList& recipients,
                     std::u16string& error) {
  message.MsgClass = ReadLine(file);
  message.Folder = ReadLine(file);

  struct {
    uint32_t* field;
    const char16_t* prefix;
  } const numbers[] = {
      {&message.LWMTime, u"read m-time-low error, "},  {&message.HWMTime, u"read m-time-hight error, "},
      {&message.LWDTime, u"read d-time-low error, "},  {&message.HWDTime, u"read d-time-hight error, "},
      {&message.MsgFlag, u"read msg status error, "},  {&message.MsgSize, u"read msg size error, "},
  };
  // The six numbers come in file order (modify time low and high, delivery time low and high,
  // flags, size); the first that cannot be read ends the message with its own prefix.
  for (const auto& n : numbers) {
    if (!ReadLE32(file, *n.field)) {
      error = n.prefix + platform::SystemMessage();
      return false;
    }
  }

  // A line break inside a name or address split its line in two; join the pieces
  // until the text has its form again.
  std::string recipients_text = ReadPatternLine(file);
  // An empty line means no recipients; otherwise a name broken by a line feed arrives as two
  // lines, joined with one space until the scanner finds the recipients text well formed.
  if (!recipients_text.empty()) {
    RecipientsScanner scanner;
    if (!RepairLine(file, recipients_text, scanner, &RecipientsScanner::WellFormed)) {
      error = u"fix rcp error.";
      return false;
    }
    SplitRecipientsAnsi(recipients_text, recipients);
  }

  std::string sender_text = ReadPatternLine(file);
  // A sender line is repaired the same way, against the sender pattern, before being split into
  // name and address.
  if (!sender_text.empty()) {
    AddressScanner scanner(AddressScanner::Pattern::kSender);
    if (!RepairLine(file, sender_text, scanner, &AddressScanner::Matched)) {
      error = u"fix sender error.";
      return false;
    }
    ParseSenderFieldAnsi(sender_text, message.Sender, message.SendAddress);
  }

  uint32_t length = 0;
  if (!ReadLE32(file, length)) {
    error = u"read subject len error, " + platform::SystemMessage();
    return false;
  }
  // A damaged length must not decide how much memory is taken.
  if (length > file.Remaining()) {
    // No read failed here, so the error code is set by hand to make SystemMessage report end of
    // file.
    platform::SetLastErrorCode(platform::kErrorEndOfFile);
    error = u"read subject error, " + platform::SystemMessage();
    return false;
  }
  std::string subject(length, '\0');
  if (!file.ReadExactly(subject.data(), length)) {
    error = u"read subject error, " + platform::SystemMessage();
    return false;
  }
  message.Subject = Ansi().ToWide(subject);
  return true;
}

bool CSmsIo::EndRestore(platform::File& file, std::u16string&) {
  file.Close();
  return true;
}

bool CSmsIo::BeginBackup(std::u16string path, platform::File& file, std::u16string& error) {
  if (!CreateBackupFile(path, file)) {
    error = texts_.write_to_file_failed + u"," + platform::SystemMessage();
    return false;
  }
  return true;
}

bool CSmsIo::ReserveHeader(platform::File& file, std::u16string& error) {
  // Skips the 16 bytes the digest will fill, so the total and the messages follow them and
  // WriteValidate can come back later.
  if (!file.Seek(16)) {
    error = u"Seek file error, " + platform::SystemMessage();
    return false;
  }
  return true;
}

bool CSmsIo::WriteTotal(platform::File& file, uint32_t total, std::u16string& error) {
  FieldBuffer buffer;
  AppendU32(buffer, u"write sms total numbers error, ", total);
  return buffer.WriteTo(file, error);
}

bool CSmsIo::WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) {
  FieldBuffer buffer;
  AppendLine(buffer, u"write msg class error, ", message.MessageClass());
  AppendLine(buffer, u"write folder name error, ", message.FolderPath());
  // Each 64-bit time is written as its low word, then its high word, the order ReadSms reads them
  // in.
  const uint64_t modified = message.ModifyTime(), delivered = message.DeliveryTime();
  AppendU32(buffer, u"write ModifyTime LowDateTime error, ", platform::FileTimeLow(modified));
  AppendU32(buffer, u"write ModifyTime dwHighDateTime error, ", platform::FileTimeHigh(modified));
  AppendU32(buffer, u"write DeliveryTime LowDateTime error, ", platform::FileTimeLow(delivered));
  AppendU32(buffer, u"write DeliveryTime dwHighDateTime error, ", platform::FileTimeHigh(delivered));
  AppendU32(buffer, u"write flag error, ", message.Flags());
  AppendU32(buffer, u"write msg size error, ", message.Size());

  RecipientList recipients;
  std::u16string recipients_error;
  if (!message.Recipients(recipients, recipients_error)) {
    // The fields before the recipients are in the file either way.
    if (EmitMessage(buffer, file, error) && FlushHeld(error)) error = recipients_error;
    return false;
  }
  AppendLine(buffer, u"write rcps error, ", RecipientsField(recipients));
  AppendLine(buffer, u"write sender info error, ", SenderField(message.SenderName(), message.SenderAddress()));

  std::string subject = Ansi().FromWide(message.Text());
  // Cuts the converted subject at its first zero byte, so the length written counts only the bytes
  // before it.
  subject.resize(std::strlen(subject.c_str()));
  AppendU32(buffer, u"write subject len error, ", static_cast<uint32_t>(subject.size()));
  buffer.BeginField(u"write subject error, ");
  buffer.Append(subject);
  return EmitMessage(buffer, file, error);
}

bool CSmsIo::WriteValidate(platform::File& file, std::u16string& error) {
  // Held message bytes must reach the file first, or the size digested would leave them out.
  if (!FlushHeld(error)) return false;
  uint64_t size = 0;
  // Seeking back to 0 makes the digest overwrite exactly the 16 bytes ReserveHeader skipped.
  if (!file.Size(size) || !file.Seek(0)) {
    error = u"Write validate info(seekFile) error, " + platform::SystemMessage();
    return false;
  }
  const Md5Digest digest = SmsDigest(size);
  FieldBuffer buffer;
  buffer.BeginField(u"Write validate info(write file) error, ");
  buffer.Append(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  return buffer.WriteTo(file, error);
}

bool CSmsIo::PublishBackup(platform::File& file, std::u16string& error) { return PublishBackupFile(file, error); }

bool CSmsIo::EndBackup(platform::File& file, std::u16string&) {
  file.Close();
  return true;
}

}  // namespace formats
