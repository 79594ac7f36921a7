// The message-file object a command works with: the format, its encoding where it
// has one, and the file chooser's filter for it. A command creates one for the
// duration of its job. Both programs offer the same formats under the same filters;
// only the string numbers of the formats' texts differ.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/encoding.h"
#include "formats/program_texts.h"
#include "formats/sms_io_base.h"

namespace formats {

enum class FileFormat { kSms, kUsms, kTxtAnsi, kTxtUnicode, kTxtUtf8, kCsvAnsi, kCsvUtf8 };

struct FileFormatInfo {
  FileFormat format;
  const char* cli_name;        // "sms", "txt-utf8", ...
  const char16_t* filter_label;  // "Chatledger File(*.sms)"
  const char16_t* pattern;       // "*.sms"
};

const FileFormatInfo& InfoOf(FileFormat format);
std::optional<FileFormat> FormatNamed(std::string_view cli_name);
const FileFormatInfo* AllFormats(size_t& count);

// The name both programs propose for a new file, without its extension: "Parcelkeep_"
// and the year, month, day, hour and minute of |local_time| without leading zeros, so
// 3 March 2009, 09:07 gives "Parcelkeep_20093397".
std::u16string DefaultMessageFileName(const std::tm& local_time);

// Owns the format object and the encoding it borrows.
class MessageFile final {
 public:
  explicit MessageFile(FileFormat format, const ProgramTexts& texts = DesktopTexts());
  MessageFile(const MessageFile&) = delete;
  MessageFile& operator=(const MessageFile&) = delete;

  CSmsIoBase& io() { return *io_; }
  const FileFormatInfo& info() const { return InfoOf(format_); }

 private:
  FileFormat format_;
  std::unique_ptr<EncodingHandler> encoding_;  // outlives io_, declared first
  std::unique_ptr<CSmsIoBase> io_;
};

}  // namespace formats
