// Saving a message's attachments from the store as files in a folder, named and kept
// from replacing anything as formats/part_files.h says.
//
// Runs on the caller's thread on |db| (the connection's rules). Failures are a false
// result and a text; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/store/message_parts.h"
#include "desktop/store/sqlite_database.h"
#include "formats/part_files.h"
#include "formats/sms_message.h"

namespace desktop_jobs {

// The name for |part| of |message|: its delivery time (local), the contact (the
// sender's name or address for a received message, the first recipient's for one the
// owner sent) and the part's name (else "part" and its place, from 1).
std::string AttachmentFileName(const formats::SmsMessage& message, const formats::RecipientList& recipients,
                               const desktop_store::StoredPart& part);

// Writes the data of |part| into |folder| under |name|, or the first free suffixed
// name; the file appears whole or not at all. |saved| receives the name used.
bool SaveAttachment(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, const std::string& folder,
                    const std::string& name, std::string& saved, std::u16string& error);

// Writes the data of |part| to |path|, replacing a file there once the new one is
// complete (the caller asked the person first).
bool SaveAttachmentAs(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, const std::string& path,
                      std::u16string& error);

// Saves every attachment (desktop_store::IsAttachment) among |parts|, in their order,
// into |folder| as SaveAttachment does, each under AttachmentFileName with its
// message and recipients read from |db|. |saved_one| (when given) hears each file as
// it is in place: its place among the attachments from 0, their number, the name used.
// |saved| counts the files written, also when a later one fails.
using SavedAttachment = std::function<void(size_t index, size_t total, const std::string& name)>;
bool SaveAttachments(korr::CSqliteDatabase& db, const std::vector<desktop_store::StoredPart>& parts,
                     const std::string& folder, const SavedAttachment& saved_one, size_t& saved,
                     std::u16string& error);

}  // namespace desktop_jobs
