// The encrypted backup file: a 32-byte encrypted validation text, a message count,
// then each message as a length and its .usms record enciphered with AES-128 (ECB)
// under the MD5 digest of the passphrase's UTF-8 bytes. docs/file-formats.md has
// the layout.
#pragma once

#include "formats/crypto.h"
#include "formats/program_texts.h"
#include "formats/sms_io_base.h"

namespace formats {

// The passphrase setting of the phone program: the environment variable
// PARCELKEEP_ESMS_PASSPHRASE when set, otherwise its default value.
std::u16string EsmsPassphraseSetting();

// Keeps its own file and ignores the |file| arguments. |texts| must outlive it.
class CESmsIo final : public CSmsIoBase {
 public:
  explicit CESmsIo(std::u16string_view passphrase, const ProgramTexts& texts = DeviceTexts());

  bool BeginRestore(std::u16string path, platform::File& file, std::u16string& error) override;
  bool ReadSms(platform::File& file, SmsMessage& message, RecipientList& recipients,
               std::u16string& error) override;
  bool ReadValidate(platform::File& file, std::u16string& error) override;
  bool ReadTotal(platform::File& file, uint32_t& total, std::u16string& error) override;
  bool EndRestore(platform::File& file, std::u16string& error) override;

  bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) override;
  // Writes the encrypted validation text: the block does not depend on the content.
  bool ReserveHeader(platform::File& file, std::u16string& error) override;
  bool WriteTotal(platform::File& file, uint32_t total, std::u16string& error) override;
  bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) override;
  bool WriteValidate(platform::File& file, std::u16string& error) override;
  bool PublishBackup(platform::File& file, std::u16string& error) override;
  bool EndBackup(platform::File& file, std::u16string& error) override;

 private:
  const ProgramTexts& texts_;
  AesKey key_{};
  platform::File file_;
};

}  // namespace formats
