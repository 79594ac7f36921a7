// Importing a message file into the store: every message the store does not hold yet,
// with its recipients and, for a multimedia message, its parts (part_writer.h), in one
// transaction.
//
// All operations run on the caller's thread on |db|, which the caller keeps open and
// uses for nothing else meanwhile. Failures are a false result and a text; nothing
// throws.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "desktop/store/search_file/update.h"
#include "desktop/store/sqlite_database.h"
#include "formats/sms_io_base.h"
#include "formats/sms_message.h"
#include "platform/file.h"

namespace desktop_store {

class DuplicateIndex;
class StatementCache;

// Shared between an import running on a job's worker and the thread that shows it.
// The worker writes current and total as it goes, and |result| before it sets |done|
// with release ordering; the reader may read |result| only after it has seen |done|
// with acquire ordering.
struct ImportProgress {
  std::atomic<int32_t> current{0}, total{0};
  // Of the messages read: how many were stored, and how many were already stored and
  // skipped. Final once the import has succeeded; both 0 after a failure.
  std::atomic<int32_t> added{0}, skipped{0};
  // Of the messages stored: their attachments kept (parts with data, other than the
  // presentation), the bytes of those, and parts whose data could not be decoded
  // (kept without it). Final, as above.
  std::atomic<int64_t> attachments_kept{0}, attachment_bytes{0}, attachments_undecodable{0};
  std::atomic<bool> done{false};
  std::u16string result;
  // After a failure at a fault in the file's bytes: the complete messages before it,
  // which a salvaging import stores; 0 otherwise. Written and read as |result| is.
  int32_t salvageable = 0;
  // After a successful import: what it saw of the store and its search file before it
  // wrote and right after it committed, for SearchFileBuilder::Imported. Never current
  // after a failure.
  SearchFileBefore search_file;
};

// Reads |file| through |io| (BeginRestore already done by the caller, EndRestore left
// to it) and stores every message not already stored. A format whose count is only a
// hint is read to its end; on success progress.total is the number of messages read. All or nothing: on failure the
// transaction is rolled back, the store is as it was and progress.result says why
// ("No.7:insert sms error, ..." for a failure at message 7; the reader's own text when
// the header fails). Does not set |done|.
bool ImportMessages(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, platform::File& file,
                    ImportProgress& progress);

// Reads the next message into |message| and stores it unless it is already stored. On
// failure |result| is replaced by the reason. Runs in the caller's transaction, if any.
// |added|, when given, tells whether the message was stored (false: a duplicate).
// The plain form tests duplicates with FindDuplicate; ImportMessages uses the other,
// which needs |index| built on this transaction (see DuplicateIndex).
bool ImportMessage(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, platform::File& file,
                   formats::SmsMessage& message, std::u16string& result, bool* added = nullptr);
bool ImportMessage(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, platform::File& file,
                   formats::SmsMessage& message, std::u16string& result, DuplicateIndex& index,
                   StatementCache* cache, bool* added = nullptr);

// One SMSMsg row; MsgID is left to the store. Empty texts and a zero flag are NULL.
bool InsertMessage(korr::CSqliteDatabase& db, const formats::SmsMessage& message);
// The highest MsgID (which is the row just inserted); untouched when the table is empty.
bool ReadNewestMessageId(korr::CSqliteDatabase& db, int64_t& id);
// One MsgRec row. Empty texts and a zero flag or MsgID are NULL.
bool InsertRecipient(korr::CSqliteDatabase& db, const formats::SmsRecipient& recipient);

}  // namespace desktop_store
