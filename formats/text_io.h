// The .txt export: a block per message for people to read, in the borrowed encoding.
// Write-only.
#pragma once

#include "formats/encoding.h"
#include "formats/program_texts.h"
#include "formats/sms_io_base.h"

namespace formats {

// Works on the file BeginBackup opens into |file|. |encoding| and |texts| must
// outlive the object.
class CTextIO final : public CWriteOnlyIo {
 public:
  explicit CTextIO(const EncodingHandler& encoding, const ProgramTexts& texts = DesktopTexts())
      : encoding_(encoding), texts_(texts) {}
  // The encoding is borrowed, so a temporary one would dangle.
  explicit CTextIO(const EncodingHandler&& encoding, const ProgramTexts& texts = DesktopTexts()) = delete;

  bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) override;
  bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) override;
  bool PublishBackup(platform::File& file, std::u16string& error) override;
  bool EndBackup(platform::File& file, std::u16string& error) override;

 private:
  const EncodingHandler& encoding_;
  const ProgramTexts& texts_;
};

}  // namespace formats
