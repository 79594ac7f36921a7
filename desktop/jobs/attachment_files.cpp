#include "desktop/jobs/attachment_files.h"

#include "formats/time_text.h"
#include "platform/system_message.h"

namespace desktop_jobs {

std::string AttachmentFileName(const formats::SmsMessage& message, const formats::RecipientList& recipients,
                               const desktop_store::StoredPart& part) {
  return formats::AttachmentFileName(formats::TimeText(message.LWDTime, message.HWDTime), message.Sender,
                                     message.SendAddress, recipients, part.name, part.ord);
}

bool SaveAttachment(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, const std::string& folder,
                    const std::string& name, std::string& saved, std::u16string& error) {
  if (part.state != formats::PartDataState::kDecoded) {
    error = u"save attachment error, the part has no data";
    return false;
  }
  const auto write = [&](platform::File& file, const std::u16string& path, std::u16string& write_error) {
    bool written = true;
    const bool read = desktop_store::ReadPartData(db, part.data_id, [&](std::string_view piece) {
      if (file.WriteAll(piece.data(), piece.size())) return true;
      write_error = u"write file error, " + path + u", " + platform::SystemMessage();
      written = false;
      return false;
    });
    if (!read && written) write_error = u"read attachment error, " + db.LastError();
    return read;
  };
  return formats::SaveUnderFreeName(folder, name, write, saved, error);
}

}  // namespace desktop_jobs
