/*
 * Writes stored message parts out as files. SaveAttachment and SaveAttachmentAs first check that
 * the part holds decoded data, then stream that data from the database into a file through
 * WriteData. SaveAttachment leaves the choice of a free name and the opening of the file to
 * formats::SaveUnderFreeName. SaveAttachmentAs writes to a replacement file at the given path and
 * publishes it only after every piece is written. SaveAttachments picks the attachments out of a
 * list of parts and saves them in order, loading a message row and its recipients to name each
 * file.
 */
#include "desktop/jobs/attachment_files.h"

#include "desktop/store/message_queries.h"
#include "formats/time_text.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace desktop_jobs {
namespace {

// Streams the data of |part| into |file|, opened for |path|; false with |error| set.
bool WriteData(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, platform::File& file,
               const std::u16string& path, std::u16string& error) {
  // When the callback stops the read after a failed write, write_error is set and takes precedence
  // over db.LastError() below; an empty write_error means the read itself failed.
  std::u16string write_error;
  const bool read = desktop_store::ReadPartData(db, part.data_id, [&](std::string_view piece) {
    if (file.WriteAll(piece.data(), piece.size())) return true;
    write_error = u"write file error, " + path + u", " + platform::SystemMessage();
    return false;
  });
  if (read) return true;
  error = !write_error.empty() ? write_error : u"read attachment error, " + db.LastError();
  return false;
}

bool HasData(const desktop_store::StoredPart& part, std::u16string& error) {
  // Only decoded parts have data to stream; any other state fails before a name is chosen or a
  // file is created.
  if (part.state == formats::PartDataState::kDecoded) return true;
  error = u"save attachment error, the part has no data";
  return false;
}

}  // namespace

std::string AttachmentFileName(const formats::SmsMessage& message, const formats::RecipientList& recipients,
                               const desktop_store::StoredPart& part) {
  return formats::AttachmentFileName(formats::TimeText(message.LWDTime, message.HWDTime), message.Sender,
                                     message.SendAddress, recipients, part.name, part.ord);
}

bool SaveAttachment(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, const std::string& folder,
                    const std::string& name, std::string& saved, std::u16string& error) {
  if (!HasData(part, error)) return false;
  // Adapts WriteData to the writer that SaveUnderFreeName calls with the file it opened and the
  // path it chose.
  const auto write = [&](platform::File& file, const std::u16string& path, std::u16string& write_error) {
    return WriteData(db, part, file, path, write_error);
  };
  return formats::SaveUnderFreeName(folder, name, write, saved, error);
}

bool SaveAttachmentAs(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, const std::string& path,
                      std::u16string& error) {
  if (!HasData(part, error)) return false;
  const std::u16string wide = platform::Utf8ToUtf16(path);
  platform::File file;
  // The data goes into a replacement file, and Publish is what puts it at the path, so a failed
  // write or read never reaches the existing file there.
  if (!file.CreateReplacement(wide)) {
    error = u"create file error, " + wide + u", " + platform::SystemMessage();
    return false;
  }
  if (!WriteData(db, part, file, wide, error)) return false;
  if (file.Publish()) return true;
  error = u"save file error, " + wide + u", " + platform::SystemMessage();
  return false;
}

bool SaveAttachments(korr::CSqliteDatabase& db, const std::vector<desktop_store::StoredPart>& parts,
                     const std::string& folder, const SavedAttachment& saved_one, size_t& saved,
                     std::u16string& error) {
  // Reset first and raised after each written file, so on a failure it still tells how many files
  // were made.
  saved = 0;
  std::vector<const desktop_store::StoredPart*> attachments;
  for (const desktop_store::StoredPart& part : parts) {
    if (desktop_store::IsAttachment(part)) attachments.push_back(&part);
  }
  formats::SmsMessage message;
  formats::RecipientList recipients;
  for (size_t i = 0; i < attachments.size(); ++i) {
    const desktop_store::StoredPart& part = *attachments[i];
    // The message and recipients are reloaded only when msg_id differs from the previous
    // attachment's: ids 5, 5, 7 query twice, but 5, 7, 5 query three times.
    if (i == 0 || part.msg_id != attachments[i - 1]->msg_id) {
      korr::CSqliteVector rows;
      recipients.clear();
      if (!db.Query(rows, "select * from SMSMsg where MsgID = ?", {korr::MakeInt64(part.msg_id)}) ||
          !desktop_store::LoadRecipients(db, part.msg_id, recipients)) {
        error = db.LastError();
        return false;
      }
      // A missing message row yields a default SmsMessage, so the name is still built from the
      // recipients and the part.
      message = rows.size() > 0 ? desktop_store::ReadMessageRow(rows[0]) : formats::SmsMessage();
    }
    std::string name;
    if (!SaveAttachment(db, part, folder, AttachmentFileName(message, recipients, part), name, error)) return false;
    ++saved;
    // The index counts only attachments, not all parts: with parts [body, image, image], the
    // second image reports index 1 of total 2.
    if (saved_one) saved_one(i, attachments.size(), name);
  }
  return true;
}

}  // namespace desktop_jobs
