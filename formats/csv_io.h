// The .csv export: a title line and one row per message, every field quoted, lines
// ended by a line feed, no byte-order mark. Write-only.
#pragma once

#include "formats/encoding.h"
#include "formats/sms_io_base.h"

namespace formats {

// Keeps its own file and ignores the |file| arguments. |encoding| (ANSI or UTF-8)
// must outlive the object. Each row reaches the operating system before WriteSms
// returns, unless messages are held (HoldMessages).
class CCSVIo final : public CWriteOnlyIo, private Utf8MessageWriter {
 public:
  explicit CCSVIo(const EncodingHandler& encoding) : encoding_(encoding) {}
  // The encoding is borrowed, so a temporary one would dangle.
  explicit CCSVIo(const EncodingHandler&& encoding) = delete;

  bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) override;
  bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) override;
  bool PublishBackup(platform::File& file, std::u16string& error) override;
  bool EndBackup(platform::File& file, std::u16string& error) override;
  // With the UTF-8 encoding: rows made from the UTF-8 texts as they are.
  Utf8MessageWriter* Utf8Writer() override;

 private:
  bool WriteUtf8Sms(const Utf8Message& message, std::span<const Utf8Recipient> recipients,
                    std::u16string& error) override;

  const EncodingHandler& encoding_;
  platform::File file_;
  FieldBuffer row_;            // the direct path's row, reused
  int64_t utc_offset_ = 0;     // the offset in force at |offset_second_|
  int64_t offset_second_ = -1;
};

// The title line, "Sender Number" unquoted as the format has it.
inline constexpr std::u16string_view kCsvTitleLine =
    u"\"Class Name\",\"Folder\",\"Modify Time\",\"Delivery Time\",\"Msg Flag\",\"Recipients\","
    u"\"Sender Name\",Sender Number,\"Subject\"\n";

}  // namespace formats
