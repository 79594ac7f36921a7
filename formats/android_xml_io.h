// The Android XML backup as a message file: read by AndroidXmlReader, written as the
// Android backup apps write it. docs/file-formats.md has the format and the mapping.
#pragma once

#include <memory>

#include "formats/android_xml_reader.h"
#include "formats/program_texts.h"
#include "formats/sms_io_base.h"

namespace formats {

// Keeps its own file from Begin to End (or destruction) and ignores the |file|
// arguments. |texts| must outlive the object.
//
// Reading: ReadValidate reads up to the root element and fails with "File Validation
// Failed." when it is not <smses>; ReadTotal gives the root's `count`, which is only
// a hint: the count is not exact, and the reading loop asks HasNextMessage before
// each message. ReadSms fails with "read xml error, line N: " and the parser's message
// on a fault in the XML.
//
// Writing: one <sms> per message, one per recipient for the phone owner's messages; a
// message with multimedia content one <mms> with its parts, their data streamed; and
// the root's `count` = the elements written, filled in by WriteValidate, which
// also closes the root: a file whose writing stopped early is not well-formed.
class CAndroidXmlIo final : public CSmsIoBase {
 public:
  explicit CAndroidXmlIo(const ProgramTexts& texts = DesktopTexts());
  ~CAndroidXmlIo() override;

  bool BeginRestore(std::u16string path, platform::File& file, std::u16string& error) override;
  bool ReadSms(platform::File& file, SmsMessage& message, RecipientList& recipients,
               std::u16string& error) override;
  bool ReadValidate(platform::File& file, std::u16string& error) override;
  bool ReadTotal(platform::File& file, uint32_t& total, std::u16string& error) override;
  bool EndRestore(platform::File& file, std::u16string& error) override;
  bool CountIsExact() const override { return false; }
  bool HasNextMessage(platform::File& file) override;
  MmsContent* ReadContent() override;
  ReadRemarks Remarks() const override;
  void SalvageBeforeFault(bool on) override;

  bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) override;
  bool ReserveHeader(platform::File& file, std::u16string& error) override;
  bool WriteTotal(platform::File& file, uint32_t total, std::u16string& error) override;
  bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) override;
  bool WriteValidate(platform::File& file, std::u16string& error) override;
  bool PublishBackup(platform::File& file, std::u16string& error) override;
  bool EndBackup(platform::File& file, std::u16string& error) override;
  bool WritesParts() const override { return true; }

 private:
  const ProgramTexts& texts_;
  platform::File file_;
  std::unique_ptr<AndroidXmlReader> reader_;
  uint64_t header_offset_ = 0;   // where the header starts in the file
  uint32_t elements_ = 0;        // <sms> elements written
};

}  // namespace formats
