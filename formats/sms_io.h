// The .sms backup file: texts in the ANSI code page, one line each, framed by a
// 16-byte validation block and a message count. docs/file-formats.md has the layout.
#pragma once

#include "formats/program_texts.h"
#include "formats/sms_io_base.h"

namespace formats {

// Keeps no state of its own: it works on the file its Begin operations open.
// |texts| must outlive the object.
class CSmsIo final : public CSmsIoBase {
 public:
  explicit CSmsIo(const ProgramTexts& texts = DesktopTexts()) : texts_(texts) {}

  bool BeginRestore(std::u16string path, platform::File& file, std::u16string& error) override;
  bool ReadSms(platform::File& file, SmsMessage& message, RecipientList& recipients,
               std::u16string& error) override;
  bool ReadValidate(platform::File& file, std::u16string& error) override;
  bool ReadTotal(platform::File& file, uint32_t& total, std::u16string& error) override;
  bool EndRestore(platform::File& file, std::u16string& error) override;

  bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) override;
  bool ReserveHeader(platform::File& file, std::u16string& error) override;
  bool WriteTotal(platform::File& file, uint32_t total, std::u16string& error) override;
  bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) override;
  bool WriteValidate(platform::File& file, std::u16string& error) override;
  bool PublishBackup(platform::File& file, std::u16string& error) override;
  bool EndBackup(platform::File& file, std::u16string& error) override;

 private:
  const ProgramTexts& texts_;
};

}  // namespace formats
