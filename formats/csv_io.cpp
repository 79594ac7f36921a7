#include "formats/csv_io.h"

#include "formats/address_lines.h"
#include "formats/field_buffer.h"
#include "formats/time_text.h"
#include "platform/file_time.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

void AppendQuoted(std::u16string& row, std::u16string_view field) {
  row.push_back(u'"');
  for (size_t quote = field.find(u'"'); quote != std::u16string_view::npos; quote = field.find(u'"')) {
    row.append(field.substr(0, quote + 1)).push_back(u'"');
    field.remove_prefix(quote + 1);
  }
  row.append(field).push_back(u'"');
}

std::u16string TimeField(uint64_t file_time) {
  return TimeText(platform::FileTimeLow(file_time), platform::FileTimeHigh(file_time));
}

}  // namespace

bool CCSVIo::BeginBackup(std::u16string path, platform::File&, std::u16string& error) {
  if (!CreateBackupFile(path, file_)) {
    error = u"open file to write error, " + platform::SystemMessage();
    return false;
  }
  if (!encoding_.WriteString(file_, kCsvTitleLine)) {
    error = u"write title error, " + platform::SystemMessage();
    return false;
  }
  return true;
}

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

  RecipientList recipients;
  if (!message.Recipients(recipients, error)) return false;
  AppendQuoted(row, RecipientsFieldWithoutFlags(recipients));
  row += u',';

  std::u16string name, number;
  message.CsvSender(name, number);
  AppendQuoted(row, name);
  row += u',';
  AppendQuoted(row, number);
  row += u',';
  AppendQuoted(row, message.Text());
  row += u'\n';

  FieldBuffer buffer;
  buffer.BeginField(u"write msg error, ");
  encoding_.EncodeAppend(row, buffer.bytes());
  return EmitMessage(buffer, file_, error);
}

bool CCSVIo::PublishBackup(platform::File&, std::u16string& error) { return PublishBackupFile(file_, error); }

bool CCSVIo::EndBackup(platform::File&, std::u16string&) {
  file_.Close();
  return true;
}

}  // namespace formats
