// The .usms backup file: every text in UTF-16 with a zero unit at its end, framed by a
// 16-byte validation block over the file size and a message count. The format both
// programs exchange. docs/file-formats.md has the layout.
#pragma once

#include "formats/program_texts.h"
#include "formats/sms_io_base.h"

namespace formats {

// Keeps its own file from Begin to End (or destruction) and ignores the |file|
// arguments. |texts| must outlive the object.
class CUSmsIo final : public CSmsIoBase {
 public:
  explicit CUSmsIo(const ProgramTexts& texts = DesktopTexts()) : texts_(texts) {}

  bool BeginRestore(std::u16string path, platform::File& file, std::u16string& error) override;
  bool ReadSms(platform::File& file, SmsMessage& message, RecipientList& recipients,
               std::u16string& error) override;
  bool ReadValidate(platform::File& file, std::u16string& error) override;
  bool ReadTotal(platform::File& file, uint32_t& total, std::u16string& error) override;
  bool EndRestore(platform::File& file, std::u16string& error) override;

  // Each WriteSms hands its message to the operating system before returning.
  bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) override;
  bool ReserveHeader(platform::File& file, std::u16string& error) override;
  bool WriteTotal(platform::File& file, uint32_t total, std::u16string& error) override;
  bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) override;
  bool WriteValidate(platform::File& file, std::u16string& error) override;
  bool PublishBackup(platform::File& file, std::u16string& error) override;
  bool EndBackup(platform::File& file, std::u16string& error) override;

 private:
  const ProgramTexts& texts_;
  platform::File file_;
};

}  // namespace formats
