#include "desktop/jobs/attachment_files.h"

#include <cerrno>

#include "desktop/store/message_queries.h"
#include "formats/time_text.h"
#include "platform/file.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace desktop_jobs {
namespace {

// Names tried before giving up: far more copies of one name than anyone saves.
constexpr int kMaxSuffix = 10000;

// "name (n).ext" for n >= 2; the extension is what follows the last '.' of the name.
std::string Suffixed(const std::string& name, int n) {
  if (n < 2) return name;
  const size_t dot = name.rfind('.');
  const size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, at) + " (" + std::to_string(n) + ")" + name.substr(at);
}

// Streams the data of |part| into |file|, opened for |path|; false with |error| set.
bool WriteData(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, platform::File& file,
               const std::u16string& path, std::u16string& error) {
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
  if (part.state == formats::PartDataState::kDecoded) return true;
  error = u"save attachment error, the part has no data";
  return false;
}

}  // namespace

std::string SafeFileNamePiece(std::string_view text, std::string_view fallback) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    out += b < 0x20 || b == 0x7F || c == '/' || c == '\\' ? '_' : c;
  }
  while (!out.empty() && out.front() == '.') out.erase(0, 1);
  if (out.size() > kMaxNamePieceBytes) {
    size_t cut = kMaxNamePieceBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out.empty() ? std::string(fallback) : out;
}

std::string AttachmentFileName(const formats::SmsMessage& message, const formats::RecipientList& recipients,
                               const desktop_store::StoredPart& part) {
  // "2024-03-01 12:29:55" becomes "2024-03-01_122955".
  std::string time;
  for (const char c : platform::Utf16ToUtf8(formats::TimeText(message.LWDTime, message.HWDTime))) {
    if (c == ' ') time += '_';
    else if (c != ':') time += c;
  }
  std::u16string contact = !message.Sender.empty() ? message.Sender : message.SendAddress;
  if (contact.empty() && !recipients.empty()) {
    contact = !recipients.front()->RecName.empty() ? recipients.front()->RecName : recipients.front()->RecAddress;
  }
  return SafeFileNamePiece(time, "undated") + "_" + SafeFileNamePiece(platform::Utf16ToUtf8(contact), "unknown") +
         "_" + SafeFileNamePiece(part.name, "part" + std::to_string(part.ord + 1));
}

bool SaveAttachment(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, const std::string& folder,
                    const std::string& name, std::string& saved, std::u16string& error) {
  if (!HasData(part, error)) return false;
  for (int n = 1; n <= kMaxSuffix; ++n) {
    saved = Suffixed(name, n);
    const std::u16string path = platform::Utf8ToUtf16(folder + "/" + saved);
    platform::File file;
    // A name taken now, or by another program before the file is in place, is passed over.
    if (!file.CreateNew(path)) {
      if (platform::LastErrorCode() == EEXIST) continue;
      error = u"create file error, " + path + u", " + platform::SystemMessage();
      return false;
    }
    if (!WriteData(db, part, file, path, error)) return false;
    if (file.Publish()) return true;
    if (platform::LastErrorCode() == EEXIST) continue;
    error = u"save file error, " + path + u", " + platform::SystemMessage();
    return false;
  }
  error = u"save attachment error, every name like " + platform::Utf8ToUtf16(name) + u" is taken";
  return false;
}

bool SaveAttachmentAs(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, const std::string& path,
                      std::u16string& error) {
  if (!HasData(part, error)) return false;
  const std::u16string wide = platform::Utf8ToUtf16(path);
  platform::File file;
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
  saved = 0;
  std::vector<const desktop_store::StoredPart*> attachments;
  for (const desktop_store::StoredPart& part : parts) {
    if (desktop_store::IsAttachment(part)) attachments.push_back(&part);
  }
  formats::SmsMessage message;
  formats::RecipientList recipients;
  for (size_t i = 0; i < attachments.size(); ++i) {
    const desktop_store::StoredPart& part = *attachments[i];
    if (i == 0 || part.msg_id != attachments[i - 1]->msg_id) {
      korr::CSqliteVector rows;
      recipients.clear();
      if (!db.Query(rows, "select * from SMSMsg where MsgID = ?", {korr::MakeInt64(part.msg_id)}) ||
          !desktop_store::LoadRecipients(db, part.msg_id, recipients)) {
        error = db.LastError();
        return false;
      }
      message = rows.size() > 0 ? desktop_store::ReadMessageRow(rows[0]) : formats::SmsMessage();
    }
    std::string name;
    if (!SaveAttachment(db, part, folder, AttachmentFileName(message, recipients, part), name, error)) return false;
    ++saved;
    if (saved_one) saved_one(i, attachments.size(), name);
  }
  return true;
}

}  // namespace desktop_jobs
