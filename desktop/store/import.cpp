#include "desktop/store/import.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "desktop/store/duplicate_index.h"
#include "desktop/store/message_binding.h"
#include "desktop/store/part_tables.h"
#include "desktop/store/part_digests.h"
#include "desktop/store/part_writer.h"
#include "desktop/store/scoped_pragma.h"
#include "desktop/store/statement_cache.h"
#include "formats/time_text.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

constexpr char kInsertMessage[] =
    "insert into SMSMsg(SendAddress, Sender, Subject, MsgClass, Folder, MTime, DTime, MsgFlag, LWMTime, "
    "HWMTime, LWDTime, HWDTime, msgsize) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kNewestMessageId[] = "select MsgID from SMSMsg order by MsgID desc limit 0, 1";
constexpr char kInsertRecipient[] = "insert into MsgRec(RecAddress, RecName, RecFlag, MsgID) values(?, ?, ?, ?)";

// The import's page cache. Each imported message updates every index at a page of its
// own, all over a large store's indexes; with the connection's small default cache the
// transaction would write those pages out and read them back many times over. The
// cache grows only as pages are used, and shrinks to the old size after the import.
constexpr int64_t kImportCacheKib = 256 * 1024;
// Once pictures come in, the cache would fill with their pages, which the transaction
// keeps until the cache is full: memory would grow with the attachments up to the size
// above. A smaller cache writes them out sooner and keeps the import's memory small.
constexpr int64_t kPartsImportCacheKib = 32 * 1024;

// Gives back, once the import is over, the memory its page cache took: the connection
// keeps its pages for later reads only up to its usual cache size, and pages freed
// from the heap go back to the system instead of staying with the process (the window
// keeps running after an import, and the cache reached hundreds of MB on a large store).
class ImportMemory {
 public:
  explicit ImportMemory(sqlite3* db) : db_(db) {}
  ~ImportMemory() {
    sqlite3_db_release_memory(db_);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  }
  ImportMemory(const ImportMemory&) = delete;
  ImportMemory& operator=(const ImportMemory&) = delete;

 private:
  sqlite3* db_;
};

// The progress counters are signed 32-bit; a larger count shows as the largest value.
// No file holds that many messages: such a count fails at its first missing one.
int32_t ProgressCount(uint64_t count) { return static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX)); }

korr::CSqliteParam IntOrNull(int32_t value) { return value == 0 ? korr::MakeNull() : korr::MakeInt(value); }
korr::CSqliteParam IdOrNull(int64_t id) { return id == 0 ? korr::MakeNull() : korr::MakeInt64(id); }

bool InsertMessage(StatementRunner& runner, const MessageBinding& bound) {
  const formats::SmsMessage& m = bound.message;
  const std::string mtime = korr::ToUtf8(formats::TimeText(m.LWMTime, m.HWMTime));
  const std::string dtime = korr::ToUtf8(formats::TimeText(m.LWDTime, m.HWDTime));
  return runner.Execute(kInsertMessage,
                        {TextOrNull(bound.send_address), TextOrNull(bound.sender), TextOrNull(bound.subject),
                         TextOrNull(bound.msg_class), TextOrNull(bound.folder), TextOrNull(mtime),
                         TextOrNull(dtime), bound.FlagParam(), korr::MakeInt64(static_cast<int32_t>(m.LWMTime)),
                         korr::MakeInt64(static_cast<int32_t>(m.HWMTime)),
                         korr::MakeInt64(static_cast<int32_t>(m.LWDTime)),
                         korr::MakeInt64(static_cast<int32_t>(m.HWDTime)),
                         korr::MakeInt64(static_cast<int32_t>(m.MsgSize))});
}

bool ReadNewestMessageId(StatementRunner& runner, int64_t& id) {
  return runner.QueryInt(&id, kNewestMessageId) >= 0;
}

bool InsertRecipient(StatementRunner& runner, const formats::SmsRecipient& r) {
  const std::string address = korr::ToUtf8(r.RecAddress);
  const std::string name = korr::ToUtf8(r.RecName);
  return runner.Execute(kInsertRecipient, {TextOrNull(address), TextOrNull(name),
                                           IntOrNull(static_cast<int32_t>(r.RecFlag)), IdOrNull(r.MsgID)});
}

// What an import keeps for the parts of the messages it stores.
struct ImportParts {
  bool tables_ready = false;  // the part tables are known to exist
  bool cache_narrowed = true;  // or left alone: only a whole import sets it back
  StoredParts stored;
};

// |index| null: the plain statement decides what is stored already.
bool ImportOne(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, platform::File& file,
               formats::SmsMessage& message, std::u16string& result, DuplicateIndex* index,
               StatementCache* cache, bool* added, ImportParts& parts) {
  if (added) *added = false;
  formats::RecipientList recipients;
  if (!io.ReadSms(file, message, recipients, result)) return false;
  formats::MmsContent* content = io.ReadContent();
  // A store from an earlier build gains the part tables with its first such message.
  if (content && !parts.tables_ready) {
    bool present = false;
    if (!ReadPartTablesPresent(db, present) || (!present && !CreatePartTables(db))) {
      result = u"create part tables error, " + db.LastError();
      return false;
    }
    parts.tables_ready = true;
  }
  if (content && !parts.cache_narrowed && !content->parts.empty()) {
    // Back to the connection's own size with the import's ScopedPragma.
    korr::ExecuteScript(db.handle(), ("PRAGMA cache_size = " + std::to_string(-kPartsImportCacheKib)).c_str());
    parts.cache_narrowed = true;
  }
  const MessageBinding bound(message);
  int64_t existing = 0;
  if (content && !content->parts.empty()) {
    // The row with the same eight values, if any, is likely the same message imported
    // before: its parts give their digests for equal bytes.
    int64_t twin = 0;
    const int twin_found = index ? index->Find(db, bound, twin, cache) : FindDuplicate(db, message, twin);
    if (twin_found < 0) {
      result = u"check isex error, " + db.LastError();
      return false;
    }
    if (!DigestParts(db, twin_found == 1 ? twin : 0, *content, result)) return false;
  }
  const std::string parts_key = content ? PartsKeyOf(*content, recipients) : std::string();

  StatementRunner runner(db, cache);
  const int found =
      index ? index->Find(db, bound, parts_key, existing, cache) : FindDuplicate(db, message, parts_key, existing);
  if (found < 0) {
    result = u"check isex error, " + db.LastError();
    return false;
  }
  if (found == 1) return true;

  if (!InsertMessage(runner, bound)) {
    result = u"insert sms error, " + db.LastError();
    return false;
  }
  if (!ReadNewestMessageId(runner, message.MsgID)) {
    result = u"get last insert id error, " + db.LastError();
    return false;
  }
  if (index) index->Add(bound, message.MsgID);
  for (const auto& recipient : recipients) {
    recipient->MsgID = message.MsgID;
    if (!InsertRecipient(runner, *recipient)) {
      result = u"insert rcp error, " + db.LastError();
      return false;
    }
  }
  if (content && !StoreMessageParts(runner, message.MsgID, *content, parts_key, parts.stored, result)) return false;
  if (added) *added = true;
  return true;
}

}  // namespace

bool ImportMessages(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, platform::File& file,
                    ImportProgress& progress) {
  if (!io.ReadValidate(file, progress.result)) return false;
  uint32_t total = 0;
  if (!io.ReadTotal(file, total, progress.result)) return false;
  progress.total = ProgressCount(total);
  progress.added = 0;
  progress.skipped = 0;
  progress.attachments_kept = 0;
  progress.attachment_bytes = 0;
  progress.attachments_undecodable = 0;
  progress.search_file = {};
  // Declared first, so that it goes last, after the cache's old size is back.
  const ImportMemory give_back(db.handle());
  const ScopedPragma cache_size(db.handle(), "cache_size", -kImportCacheKib);
  // Only a transaction of its own commits the import alone.
  const bool own_transaction = sqlite3_get_autocommit(db.handle()) != 0;
  if (!db.BeginTransaction()) {
    progress.result = db.LastError();
    return false;
  }
  // Before the first write, while no other connection can commit.
  const SearchFileBefore search_file = own_transaction ? ReadSearchFileBefore(db) : SearchFileBefore{};
  // Both live exactly as long as the transaction: the index knows only the rows this
  // transaction sees, and the statements must be gone before anyone closes the store.
  DuplicateIndex index;
  ImportParts parts;
  parts.cache_narrowed = false;
  bool ok = true;
  int32_t added = 0;
  uint64_t read = 0;
  {
    StatementCache cache(db);
    // A hinted count is a guess: the file's end decides, and the total shown grows
    // with the messages read past it.
    const bool exact = io.CountIsExact();
    for (uint64_t n = 1; exact ? n <= total : io.HasNextMessage(file); ++n) {
      if (n > total) progress.total = ProgressCount(n);
      progress.current = ProgressCount(n);
      formats::SmsMessage message;
      std::u16string text;
      bool stored = false;
      if (!ImportOne(db, io, file, message, text, &index, &cache, &stored, parts)) {
        progress.result = u"No." + platform::DecimalText(n) + u":" + text;
        ok = false;
        break;
      }
      read = n;
      if (stored) ++added;
    }
  }
  if (!ok) {
    db.RollbackTransaction();
    return false;
  }
  const bool wrote = db.TransactionHasWritten();
  if (!db.CommitOrRollback()) {
    progress.result = db.LastError();
    return false;
  }
  progress.search_file = search_file;
  ReadSearchFileAfter(db, wrote, progress.search_file);
  progress.total = ProgressCount(read);
  progress.added = added;
  progress.skipped = ProgressCount(read - static_cast<uint64_t>(added));
  progress.attachments_kept = parts.stored.attachments;
  progress.attachment_bytes = parts.stored.bytes;
  progress.attachments_undecodable = parts.stored.undecodable;
  return true;
}

bool ImportMessage(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, platform::File& file,
                   formats::SmsMessage& message, std::u16string& result, bool* added) {
  ImportParts parts;
  return ImportOne(db, io, file, message, result, nullptr, nullptr, added, parts);
}

bool ImportMessage(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, platform::File& file,
                   formats::SmsMessage& message, std::u16string& result, DuplicateIndex& index,
                   StatementCache* cache, bool* added) {
  ImportParts parts;
  return ImportOne(db, io, file, message, result, &index, cache, added, parts);
}

bool InsertMessage(korr::CSqliteDatabase& db, const formats::SmsMessage& message) {
  StatementRunner runner(db);
  return InsertMessage(runner, MessageBinding(message));
}

bool ReadNewestMessageId(korr::CSqliteDatabase& db, int64_t& id) {
  StatementRunner runner(db);
  return ReadNewestMessageId(runner, id);
}

bool InsertRecipient(korr::CSqliteDatabase& db, const formats::SmsRecipient& recipient) {
  StatementRunner runner(db);
  return InsertRecipient(runner, recipient);
}

}  // namespace desktop_store
