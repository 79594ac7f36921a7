/*
 * Writes the CSV export through its own file_ and ignores the File arguments. BeginBackup creates
 * the file and writes the title line. WriteSms builds each row in UTF-16, encodes it with the
 * borrowed encoding, and hands it to EmitMessage as a single field. When the encoding is the UTF-8
 * one, Utf8Writer exposes WriteUtf8Sms, which builds the same row bytes straight from UTF-8 texts
 * in the reused row_ and caches the UTC offset for each second. PublishBackup goes through
 * PublishBackupFile, and EndBackup closes the file.
 */
#include "formats/csv_io.h"

#include <charconv>
#include <ctime>

#include "formats/address_lines.h"
#include "formats/field_buffer.h"
#include "formats/time_text.h"
#include "platform/file_time.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

// Wraps field in double quotes and doubles every quote inside it. Tracing say "hi": the first pass
// appends `say "` and one more quote, the second appends `hi"` and one more, and the closing quote
// follows, giving "say ""hi""". An empty field gives two quotes.
void AppendQuoted(std::u16string& row, std::u16string_view field) {
  row.push_back(u'"');
  // Each search starts at the front of the view, because the part up to and including the previous
  // quote has already been removed.
  for (size_t quote = field.find(u'"'); quote != std::u16string_view::npos; quote = field.find(u'"')) {
    row.append(field.substr(0, quote + 1)).push_back(u'"');
    field.remove_prefix(quote + 1);
  }
  row.append(field).push_back(u'"');
}

// Splits the 64-bit file time into its low and high halves, the form TimeText takes.
std::u16string TimeField(uint64_t file_time) {
  return TimeText(platform::FileTimeLow(file_time), platform::FileTimeHigh(file_time));
}

}  // namespace

bool CCSVIo::BeginBackup(std::u16string path, platform::File&, std::u16string& error) {
  if (!CreateBackupFile(path, file_)) {
    error = u"open file to write error, " + platform::SystemMessage();
    return false;
  }
  // The title is encoded like the rows, so with ANSI it goes through the code page. WriteBom is
  // never called, so no byte-order mark precedes it.
  if (!encoding_.WriteString(file_, kCsvTitleLine)) {
    error = u"write title error, " + platform::SystemMessage();
    return false;
  }
  return true;
}

// Fields are appended in the order of the title line. The flags are cast to int32_t, so a value
// with the top bit set prints negative: 0x80000001 gives -2147483647.
bool CCSVIo::WriteSms(platform::File&, const OutgoingMessage& message, std::u16string& error) {
  std::u16string row;
  AppendQuoted(row, message.MessageClass());
  row += u',';
  AppendQuoted(row, message.FolderPath());
  row += u',';
  AppendQuoted(row, TimeField(message.ModifyTime()));
  row += u',';
  AppendQuoted(row, TimeField(message.DeliveryTime()));
  row += u',';
  AppendQuoted(row, platform::DecimalText(static_cast<int32_t>(message.Flags())));
  row += u',';

  // Nothing of this row has been written yet, so a recipient failure leaves the file ending at the
  // previous row.
  RecipientList recipients;
  if (!message.Recipients(recipients, error)) return false;
  AppendQuoted(row, RecipientsFieldWithoutFlags(recipients));
  row += u',';

  std::u16string name, number;
  // The message splits its own sender into name and number, instead of the writer taking
  // SenderName and SenderAddress.
  message.CsvSender(name, number);
  AppendQuoted(row, name);
  row += u',';
  AppendQuoted(row, number);
  row += u',';
  AppendQuoted(row, message.Text());
  row += u'\n';

  // The whole encoded row is one field, so a write failure anywhere in it reports "write msg
  // error, ".
  FieldBuffer buffer;
  buffer.BeginField(u"write msg error, ");
  encoding_.EncodeAppend(row, buffer.bytes());
  return EmitMessage(buffer, file_, error);
}

Utf8MessageWriter* CCSVIo::Utf8Writer() {
  // The direct path is offered only when encoding_ is a UTF8Encoding. For ANSI the cast yields
  // null, and rows go through WriteSms.
  return dynamic_cast<const UTF8Encoding*>(&encoding_) ? this : nullptr;
}

// The bytes WriteSms gives with the UTF-8 encoding: each text quoted as it is, since
// UTF-8 text makes the same UTF-8 again, with any bad sequence cleaned as the trip
// through UTF-16 would clean it.
bool CCSVIo::WriteUtf8Sms(const Utf8Message& message, std::span<const Utf8Recipient> recipients,
                          std::u16string& error) {
  // The offset in force is asked for once a second, not twice a row: the same answer.
  const int64_t second = static_cast<int64_t>(std::time(nullptr));
  // offset_second_ starts at -1, and time() never returns -1 for a current date, so the first row
  // always reads the offset.
  if (second != offset_second_) {
    utc_offset_ = platform::CurrentUtcOffsetSeconds();
    offset_second_ = second;
  }
  // One field covers the whole row, matching WriteSms's failure text.
  row_.BeginField(u"write msg error, ");
  std::string& row = row_.bytes();
  const auto quoted = [&row](std::string_view text) {
    row.push_back('"');
    AppendCleanUtf8(text, row, true);
    row.push_back('"');
  };
  quoted(message.message_class);
  row.push_back(',');
  quoted(message.folder);
  // The time fields get literal quotes around AppendTimeText's output, which uses the cached
  // offset.
  row.append(",\"");
  AppendTimeText(message.modify_time, utc_offset_, row);
  row.append("\",\"");
  AppendTimeText(message.delivery_time, utc_offset_, row);
  row.append("\",\"");
  // A 32-bit signed value needs at most 11 characters, so 16 always fits; ptr marks where to_chars
  // stopped.
  char flag[16];
  row.append(flag, std::to_chars(flag, flag + sizeof flag, static_cast<int32_t>(message.flags)).ptr);
  row.append("\",\"");
  // RecipientsFieldWithoutFlags, quoted: ;"name" <address> for each, the first ';' dropped.
  for (size_t i = 0; i < recipients.size(); ++i) {
    // The recipients sit inside one quoted field, so the quotes around each name are written
    // doubled. Bob at +4930123456 gives ""Bob"" <+4930123456>. No recipients leaves the field as
    // "".
    row.append(i == 0 ? "\"\"" : ";\"\"");
    AppendCleanUtf8(recipients[i].name, row, true);
    row.append("\"\" <");
    AppendCleanUtf8(recipients[i].address, row, true);
    row.push_back('>');
  }
  // Closes the recipients field and starts the sender fields.
  row.append("\",");
  quoted(message.sender_name);
  row.push_back(',');
  quoted(message.sender_address);
  row.push_back(',');
  quoted(message.text);
  row.push_back('\n');
  return EmitMessage(row_, file_, error);
}

bool CCSVIo::PublishBackup(platform::File&, std::u16string& error) { return PublishBackupFile(file_, error); }

// Only closes the file and always succeeds.
bool CCSVIo::EndBackup(platform::File&, std::u16string&) {
  file_.Close();
  return true;
}

}  // namespace formats
