// Storing what a multimedia message holds beyond its record (formats/mms_content.h)
// in the part tables (part_tables.h), as the import adds the message.
//
// Runs on the caller's thread and in the caller's transaction (the import's), on the
// connection of |runner|; the part tables must exist. Data is copied from the reader's
// spool into the store in pieces, never whole in memory.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/statement_cache.h"
#include "formats/mms_content.h"
#include "formats/sms_message.h"

namespace desktop_store {

// The parts key: what, beyond the eight values of the duplicate rule, makes two
// messages with parts the same. SHA-256 over the recipients (address and kind, sorted,
// names left out: they differ between backups) and, in file order, each part's `ct`,
// `name`, `text` and data (none, undecodable, or the SHA-256 of its bytes). Other
// attributes are left out, as apps differ in what they write. Empty for a message
// without parts, which the rule without a key decides.
std::string PartsKeyOf(const formats::MmsContent& content, const formats::RecipientList& recipients);

// What storing the parts of the messages an import added came to. An attachment is a
// part with data, other than the presentation (application/smil).
struct StoredParts {
  int64_t attachments = 0;  // kept, with their data
  int64_t bytes = 0;        // the size of their data
  int64_t undecodable = 0;  // parts whose data was no base64
};

// Stores the content of message |msg_id| with |parts_key| and adds to |stored|. Data
// already stored (the same SHA-256) is shared, not stored again. False with |error|.
bool StoreMessageParts(StatementRunner& runner, int64_t msg_id, const formats::MmsContent& content,
                       const std::string& parts_key, StoredParts& stored, std::u16string& error);

}  // namespace desktop_store
