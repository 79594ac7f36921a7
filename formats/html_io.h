// The web-page export: one UTF-8 HTML page (no scripts) that shows the messages as a
// transcript, in the order the job writes them: a heading for each new day, and over
// each text its sender, recipients, time and folder; the owner's messages set apart on
// the right. A multimedia message shows its parts in their order: text parts as text,
// pictures in place, other parts as links with name, type and size; the presentation
// part (application/smil) is left out. The parts' bytes go into files in the folder
// beside the page, "NAME_files/", which the export replaces with the page
// (page_files.h); a page without parts has no folder. Every text from the messages is
// escaped. A print style sheet drops the background colours and keeps each message on
// one page where it fits. Write-only. docs/file-formats.md shows the page's structure.
#pragma once

#include <string>

#include "formats/page_files.h"
#include "formats/program_texts.h"
#include "formats/sms_io_base.h"

namespace formats {

// Keeps its own file and ignores the |file| arguments. |texts| must outlive the
// object. The page is complete once WriteValidate has written its end; PublishBackup
// puts it and its files in place together, EndBackup without it removes the files
// this export wrote. The parts' bytes are streamed from the message's part data
// source into their files, never held whole.
class CHtmlIo final : public CWriteOnlyIo {
 public:
  explicit CHtmlIo(const ProgramTexts& texts = DesktopTexts()) : texts_(texts) {}

  // Every hit of |keyword| in the texts is marked, letter case ignored; empty marks
  // nothing. Set before BeginBackup (a search's export sets its keyword).
  void SetKeyword(std::u16string keyword) { keyword_ = std::move(keyword); }

  bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) override;
  bool WriteTotal(platform::File& file, uint32_t total, std::u16string& error) override;
  bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) override;
  bool WriteValidate(platform::File& file, std::u16string& error) override;
  bool PublishBackup(platform::File& file, std::u16string& error) override;
  bool EndBackup(platform::File& file, std::u16string& error) override;
  bool WritesParts() const override { return true; }

 private:
  void AppendText(std::u16string_view text, std::string& html) const;
  // The parts of |mms| as the page shows them, each part's bytes saved into its file.
  bool AppendParts(const OutgoingMessage& message, const OutgoingMms& mms, const std::u16string& time,
                   const RecipientList& recipients, std::string& html, std::u16string& error);

  const ProgramTexts& texts_;
  std::u16string keyword_;
  platform::File file_;
  PageFiles files_;
  bool published_ = false;  // the page in place names this export's files
  std::u16string day_;        // the day heading written last
  bool first_ = true;         // no message written yet
};

// The text of |text| as HTML, every hit of |keyword| (letter case ignored, one
// UTF-16 unit folded to one) in <mark>.
std::string MarkedHtmlText(std::u16string_view text, std::u16string_view keyword);

}  // namespace formats
