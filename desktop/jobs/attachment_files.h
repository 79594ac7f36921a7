// Saving a message's attachments from the store as files in a folder, named and kept
// from replacing anything as formats/part_files.h says.
//
// Runs on the caller's thread on |db| (the connection's rules). Failures are a false
// result and a text; nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/store/message_parts.h"
#include "desktop/store/sqlite_database.h"
#include "formats/part_files.h"
#include "formats/sms_message.h"

namespace desktop_jobs {

// The naming rule lives with the formats (formats/part_files.h), which write part
// files too.
using formats::kMaxNamePieceBytes;
using formats::SafeFileNamePiece;

// The name for |part| of |message|: its delivery time (local), the contact (the
// sender's name or address for a received message, the first recipient's for one the
// owner sent) and the part's name (else "part" and its place, from 1).
std::string AttachmentFileName(const formats::SmsMessage& message, const formats::RecipientList& recipients,
                               const desktop_store::StoredPart& part);

// Writes the data of |part| into |folder| under |name|, or the first free suffixed
// name; the file appears whole or not at all. |saved| receives the name used.
bool SaveAttachment(korr::CSqliteDatabase& db, const desktop_store::StoredPart& part, const std::string& folder,
                    const std::string& name, std::string& saved, std::u16string& error);

}  // namespace desktop_jobs
