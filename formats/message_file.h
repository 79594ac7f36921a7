// The message-file object a command works with: the format, its encoding where it
// has one, and the file chooser's filter for it. A command creates one for the
// duration of its job. Both programs offer the same formats under the same filters;
// only the string numbers of the formats' texts differ, and the web page is the desktop
// program's alone.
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

enum class FileFormat { kSms, kUsms, kTxtAnsi, kTxtUnicode, kTxtUtf8, kCsvAnsi, kCsvUtf8, kAndroidXml, kHtml };

enum class Program { kDesktop, kPhone };

struct FileFormatInfo {
  FileFormat format;
  const char* cli_name;        // "sms", "txt-utf8", ...
  const char16_t* filter_label;  // "Chatledger File(*.sms)"
  const char16_t* pattern;       // "*.sms"
  bool desktop_only;             // the phone program does not offer it
};

const FileFormatInfo& InfoOf(FileFormat format);
// The format |program| offers under |cli_name|.
std::optional<FileFormat> FormatNamed(std::string_view cli_name, Program program = Program::kDesktop);
// Every format, those of both programs first.
const FileFormatInfo* AllFormats(size_t& count);

// The name |program| proposes for a new file, without its extension: the program's
// name, the date and the time of |local_time|, each part of fixed width so that the
// names sort by time and no two times share one: 3 March 2009, 09:07 gives
// "Chatledger_20090303_0907" (or "Parcelkeep_…").
std::u16string DefaultMessageFileName(Program program, const std::tm& local_time);

// Owns the format object and the encoding it borrows.
class MessageFile final {
 public:
  explicit MessageFile(FileFormat format, const ProgramTexts& texts = DesktopTexts());
  MessageFile(const MessageFile&) = delete;
  MessageFile& operator=(const MessageFile&) = delete;

  CSmsIoBase& io() { return *io_; }
  // The web page marks every hit of |keyword| (set for a search's export, before the
  // job); the other formats have nothing to mark.
  void MarkKeyword(std::u16string keyword);
  const FileFormatInfo& info() const { return InfoOf(format_); }

 private:
  FileFormat format_;
  std::unique_ptr<EncodingHandler> encoding_;  // outlives io_, declared first
  std::unique_ptr<CSmsIoBase> io_;
};

}  // namespace formats
