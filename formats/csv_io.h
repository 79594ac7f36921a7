// The .csv export: a title line and one row per message, every field quoted, lines
// ended by a line feed, no byte-order mark. Write-only.
#pragma once

#include "formats/encoding.h"
#include "formats/sms_io_base.h"

namespace formats {

// Keeps its own file and ignores the |file| arguments. |encoding| (ANSI or UTF-8)
// must outlive the object. Each row reaches the operating system before WriteSms
// returns, unless messages are held (HoldMessages).
class CCSVIo final : public CWriteOnlyIo {
 public:
  explicit CCSVIo(const EncodingHandler& encoding) : encoding_(encoding) {}
  // The encoding is borrowed, so a temporary one would dangle.
  explicit CCSVIo(const EncodingHandler&& encoding) = delete;

  bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) override;
  bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) override;
  bool PublishBackup(platform::File& file, std::u16string& error) override;
  bool EndBackup(platform::File& file, std::u16string& error) override;

 private:
  const EncodingHandler& encoding_;
  platform::File file_;
};

// The title line, "Sender Number" unquoted as the format has it.
inline constexpr std::u16string_view kCsvTitleLine =
    u"\"Class Name\",\"Folder\",\"Modify Time\",\"Delivery Time\",\"Msg Flag\",\"Recipients\","
    u"\"Sender Name\",Sender Number,\"Subject\"\n";

}  // namespace formats
