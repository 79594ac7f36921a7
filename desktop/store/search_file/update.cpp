#include "desktop/store/search_file/update.h"

#include <sqlite3.h>

#include <limits>

#include "desktop/store/search_file/connection.h"
#include "desktop/store/search_file/format.h"
#include "desktop/store/search_file/opened_file.h"
#include "desktop/store/search_file/verdicts.h"
#include "desktop/store/search_file/writer.h"
#include "desktop/store/sqlite_statement.h"

namespace desktop_store {

using namespace search_file;

namespace {

// Of an update: the file named |name|, |opened| when it was opened, is still the file at
// that name (no build has replaced it meanwhile).
bool SameFile(const std::string& name, const FileIdentity& opened) {
  FileIdentity now;
  return IdentityOf(name, now) && now.device == opened.device && now.inode == opened.inode;
}

// Whether the store went from |before|'s state to its state after the import by the
// import's commit alone: the same file, and every commit in rollback-journal mode moves
// the counter by one (an import that wrote nothing leaves everything as it was). Any
// other writer between the import's first write and the reading of |after| moved the
// counter too. A program that writes over the file without the engine after that
// reading cannot carry its change time; one that did so in the instant between the
// commit and the reading, leaving exactly the counter the commit left, is not told apart.
bool OnlyTheImportWrote(const SearchFileBefore& before) {
  const StoreState& was = before.state;
  const StoreState& after = before.after;
  if (!before.wrote) return after == was;
  return after.counter == ((was.counter + 1) & 0xFFFFFFFF) && after.schema_cookie == was.schema_cookie &&
         after.file.device == was.file.device && after.file.inode == was.file.inode;
}

// Reads, in one read transaction on |store|, what an update after an import needs, and
// leaves it in |writer|'s temporary tables: the texts of the messages after
// |before|'s highest id and the delivery times of all of them. False, with the reason,
// when the store did not change by the import's commit alone, or changed since. |unchanged|:
// the import wrote nothing and nothing else did either.
bool ReadUpdate(sqlite3* store, Writer& writer, const SearchFileBefore& before, int64_t messages_before,
                const std::atomic<bool>* stop, StoreState& now, bool& unchanged, std::u16string& error) {
  unchanged = false;
  const StoreState& was = before.state;
  if (!ReadStoreState(store, now)) {
    error = EngineText(store, "cannot read the store's state");
    return false;
  }
  if (!OnlyTheImportWrote(before) || !(now == before.after)) {
    error = u"the store changed by another writer";
    return false;
  }
  if (!before.wrote) {
    unchanged = true;
    return true;
  }
  // The import only appends: its messages are those after the highest id before it.
  const bool none_before = was.max_id == std::numeric_limits<int64_t>::min();
  korr::SqliteStatement added(store, none_before
                                         ? "select MsgID, Subject, DTime from SMSMsg where MsgID >= ?1 order by MsgID"
                                         : "select MsgID, Subject, DTime from SMSMsg where MsgID > ?1 order by MsgID");
  korr::SqliteStatement keys(store, "select MsgID, DTime from SMSMsg");
  if (!added.ok() || !keys.ok()) {
    error = EngineText(store, "cannot read the store");
    return false;
  }
  added.BindInt(1, was.max_id);
  int64_t new_messages = 0, messages = 0;
  int rc;
  Read r;
  while ((rc = added.Step()) == 1) {
    if (++new_messages % kSliceRows == 0 && Stopped(stop)) {
      error = u"stopped";
      return false;
    }
    if (!writer.ReadRow(added, r)) {
      rc = -1;
      break;
    }
    if (!writer.AddText(r, error)) return false;
  }
  if (rc == 0) {
    while ((rc = keys.Step()) == 1) {
      if (++messages % kSliceRows == 0 && Stopped(stop)) {
        error = u"stopped";
        return false;
      }
      if (!writer.AddKey(keys.Int(0), keys.Value(1), error)) return false;
    }
  }
  if (rc != 0) {
    error = EngineText(store, "cannot read the store");
    return false;
  }
  // A new message below the highest id (the engine's choice when the highest id is
  // taken) would be missed: the counts tell.
  if (messages != messages_before + new_messages) {
    error = u"the import stored messages the search file cannot add";
    return false;
  }
  return true;
}

}  // namespace

SearchFileBefore ReadSearchFileBefore(korr::CSqliteDatabase& db) {
  SearchFileBefore before;
  sqlite3* store = db.handle();
  if (!store || sqlite3_txn_state(store, "main") != SQLITE_TXN_WRITE) return before;
  if (!ReadStoreState(store, before.state)) return before;
  const std::string name = SearchFileOf(store);
  OpenedFile file;
  before.file_current = !name.empty() && OpenSearchFile(name, SQLITE_OPEN_READONLY, file) && file.built == before.state;
  return before;
}

void ReadSearchFileAfter(korr::CSqliteDatabase& db, bool wrote, SearchFileBefore& before) {
  before.wrote = wrote;
  before.after = StoreState{};
  sqlite3* store = db.handle();
  if (!before.file_current || !store || !sqlite3_get_autocommit(store) || !korr::ExecuteScript(store, "begin")) return;
  StoreState after;
  if (ReadStoreState(store, after) && LetTheClockPass(after.file)) before.after = after;
  korr::ExecuteScript(store, "commit");
}

bool UpdateSearchFile(const std::u16string& store_path, const SearchFileBefore& before,
                      const std::atomic<bool>* stop, std::u16string& error) {
  if (!before.file_current) {
    error = u"the search file did not match the store before the import";
    return false;
  }
  Connection store = OpenFile(Narrow(store_path), SQLITE_OPEN_READONLY);
  if (!store) {
    error = u"cannot open the store";
    return false;
  }
  const std::string file_name = SearchFileOf(store.get());
  OpenedFile opened;
  if (file_name.empty() || !OpenSearchFile(file_name, SQLITE_OPEN_READWRITE, opened)) {
    error = u"the search file is gone or damaged";
    return false;
  }
  sqlite3* const search = opened.db.get();
  if (!korr::ExecuteScript(search, "pragma cache_size = -65536")) {
    error = u"cannot open the store and its search file";
    return false;
  }
  StoreState recorded;
  int64_t messages = 0, file_pages = 0;
  const auto file_moved_on = [&] {
    if (ReadFileState(search, recorded, messages, file_pages) && recorded == before.state) return false;
    error = u"the search file changed since the import began";
    return true;
  };
  if (file_moved_on()) return false;

  // What the store holds now, staged in temporary tables of the file's connection
  // while the store is read, so that the store is never held for the file's writes.
  Writer writer;
  if (!korr::ExecuteScript(search,
                           "create temp table search_new_text(t); "
                           "create temp table search_new_odd(MsgID integer primary key)") ||
      !writer.Start(store.get(), search, "temp.search_new_text", "temp.search_new_odd", error)) {
    if (error.empty()) error = EngineText(search, "cannot write the search file");
    return false;
  }
  StoreState now;
  std::string order;
  bool unchanged = false;
  if (!korr::ExecuteScript(search, "begin")) {
    error = EngineText(search, "cannot write the search file");
    return false;
  }
  if (!korr::ExecuteScript(store.get(), "begin")) {
    error = EngineText(store.get(), "cannot read the store");
    korr::ExecuteScript(search, "rollback");
    return false;
  }
  bool read = ReadUpdate(store.get(), writer, before, messages, stop, now, unchanged, error);
  korr::ExecuteScript(store.get(), "commit");
  // Sorted once the store is free again.
  int64_t ordered = 0;
  read = read && (unchanged || writer.Order(order, ordered, error));
  if (!read || !korr::ExecuteScript(search, "commit")) {
    if (read) error = EngineText(search, "cannot write the search file");
    korr::ExecuteScript(search, "rollback");
    return false;
  }
  if (unchanged) return true;  // the file still matches
  if (Stopped(stop)) {
    error = u"stopped";
    return false;
  }

  // One transaction of the file, on the file a build has not replaced since: it still
  // answers for the store before the import, and then for the store after it.
  if (!korr::ExecuteScript(search, "begin immediate")) {
    error = EngineText(search, "cannot write the search file");
    return false;
  }
  bool ok = SameFile(file_name, opened.id);
  if (!ok) error = u"the search file was replaced since the import";
  ok = ok && !file_moved_on();
  if (ok &&
      !(korr::ExecuteScript(search, "insert into search_text(rowid, t) select rowid, t from temp.search_new_text") &&
        korr::ExecuteScript(search, "insert into search_odd(MsgID) select MsgID from temp.search_new_odd"))) {
    error = EngineText(search, "cannot write the search file");
    ok = false;
  }
  int64_t pages = 0;
  ok = ok && PutOrderAndState(search, order, now, ordered, pages, error);
  if (ok && !korr::ExecuteScript(search, "commit")) {
    error = EngineText(search, "cannot write the search file");
    ok = false;
  }
  // Committed, the file must show what it records; else it is no longer used.
  if (ok && !CommittedPages(search, pages, error)) return false;
  if (!ok) {
    if (SaysDamaged(search)) Known().Set(file_name, opened.id, Verdicts::kDamaged);
    korr::ExecuteScript(search, "rollback");
    return false;
  }
  // Written by this process from a file it trusted: still trusted.
  FileIdentity written;
  if (IdentityOfOpen(search, written)) Known().Carry(file_name, opened.id, written);
  return true;
}

}  // namespace desktop_store
