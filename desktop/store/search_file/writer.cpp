/*
 * Stages what the search file holds of each message. Start probes the store's engine and prepares
 * inserts on the file's connection. ReadRow turns a store row into a Read. AddText writes its text
 * to the text table, or only its id to the odd table, and AddKey collects every delivery time in
 * temp.search_keys. Order then sorts those keys on the file's connection and packs the ids.
 * PutOrderAndState replaces the file's order and state rows and records the page count that
 * CommittedPages checks after the commit.
 */
#include "desktop/store/search_file/writer.h"

#include <cstring>
#include <limits>

#include "desktop/store/list_order.h"
#include "desktop/store/search_file/connection.h"
#include "desktop/store/search_file/format.h"
#include "desktop/store/search_file/keyword.h"
#include "platform/utf8.h"

namespace desktop_store::search_file {

bool Writer::Start(sqlite3* store, sqlite3* out, const char* text_table, const char* odd_table,
                   std::u16string& error) {
  out_ = out;
  // Whether LIKE reads a blob as text, as some builds of the engine do.
  {
    korr::SqliteStatement s(store, "select x'616263' like '%b%'");
    // A statement that fails to prepare or step counts as no, and blobs are then left unindexed.
    blobs_match_ = s.ok() && s.Step() == 1 && s.Int(0) == 1;
  }
  // The list order is sorted here, from the delivery times as read, so that the store
  // is never held for the length of a sort: by the engine, in the column's collation.
  const char* collation = nullptr;
  // The sort runs on |out|, where a collation registered only on the store's connection would be
  // unknown, so only the three built-in ones are accepted; unreadable metadata also fails Start.
  if (sqlite3_table_column_metadata(store, "main", "SMSMsg", "DTime", nullptr, &collation, nullptr, nullptr,
                                    nullptr) != SQLITE_OK ||
      !collation || (sqlite3_stricmp(collation, "BINARY") != 0 && sqlite3_stricmp(collation, "NOCASE") != 0 &&
                     sqlite3_stricmp(collation, "RTRIM") != 0)) {
    error = EngineText(store, "cannot read the store's delivery times");
    return false;
  }
  sort_ = "select id from temp.search_keys " + ListOrderBy("t", "id", collation);
  if (!korr::ExecuteScript(out, "create temp table search_keys(id integer, t)")) {
    error = EngineText(out, "cannot build the search file");
    return false;
  }
  text_.Prepare(out, std::string("insert into ") + text_table + "(rowid, t) values(?1, ?2)");
  odd_.Prepare(out, std::string("insert into ") + odd_table + "(MsgID) values(?1)");
  key_.Prepare(out, "insert into temp.search_keys(id, t) values(?1, ?2)");
  if (!text_.ok() || !odd_.ok() || !key_.ok()) {
    error = EngineText(out, "cannot build the search file");
    return false;
  }
  return true;
}

bool Writer::ReadRow(const korr::SqliteStatement& s, Read& r) const {
  r.id = s.Int(0);
  // The time is duplicated because the statement's value lasts only until its next step; a null
  // duplicate means the allocation failed.
  r.time.reset(sqlite3_value_dup(s.Value(2)));
  if (!r.time) return false;
  r.indexed = r.odd = false;
  r.text.clear();
  const int type = s.Type(1);
  // NULL, and blobs where LIKE skips them, stay unindexed, so AddText writes nothing for them.
  if (type != SQLITE_NULL && (type != SQLITE_BLOB || blobs_match_)) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
    // The text is cut at its first NUL byte, as LIKE reads it: the five bytes a, b, NUL, c, d give
    // n = 2.
    const size_t n = p ? ::strnlen(p, size_t(sqlite3_column_bytes(s.get(), 1))) : 0;
    r.indexed = true;
    // Text that is not well-formed UTF-8 keeps no text, and AddText records only its id, in the
    // odd table.
    r.odd = !platform::WellFormedUtf8(std::string_view(p, n));
    if (!r.odd) r.text.assign(p, n);
  }
  return true;
}

bool Writer::AddKey(int64_t id, sqlite3_value* time, std::u16string& error) {
  // The one prepared insert is reused for every key, so it is reset before each new binding.
  key_.Reset();
  key_.BindInt(1, id);
  key_.BindValue(2, time);
  // Step gives 0 once the insert is done and 1 for a row, so anything but 0 is a failure.
  return Written(key_.Step() == 0, error);
}

bool Writer::AddText(Read& r, std::u16string& error) {
  if (!r.indexed) return true;
  korr::SqliteStatement& s = r.odd ? odd_ : text_;
  s.Reset();
  s.BindInt(1, r.id);
  if (!r.odd) {
    FoldAscii(r.text);
    s.BindStaticText(2, r.text);
  }
  return Written(s.Step() == 0, error);
}

bool Writer::Order(std::string& order, int64_t& messages, std::u16string& error) {
  order.clear();
  messages = 0;
  korr::SqliteStatement s(out_, sort_);
  // rc starts at 0 when the statement is ready, so an empty key table gives success with zero
  // messages.
  int rc = s.ok() ? 0 : -1;
  while (s.ok() && (rc = s.Step()) == 1) {
    uint64_t v = static_cast<uint64_t>(s.Int(0));
    // Each id becomes eight bytes, lowest first: id 258 (0x102) gives 02 01 00 00 00 00 00 00, and
    // a negative id keeps its two's-complement bits.
    for (int b = 0; b < 8; ++b, v >>= 8) order.push_back(static_cast<char>(v & 0xFF));
    ++messages;
  }
  if (rc != 0) error = EngineText(out_, "cannot build the search file");
  return rc == 0;
}

bool Writer::Written(bool ok, std::u16string& error) const {
  if (!ok) error = EngineText(out_, "cannot write the search file");
  return ok;
}

int64_t PageCount(sqlite3* db) {
  korr::SqliteStatement s(db, "pragma page_count");
  return s.ok() && s.Step() == 1 ? s.Int(0) : -1;
}

bool PutOrderAndState(sqlite3* out, const std::string& order, const StoreState& state, int64_t messages,
                      int64_t& pages, std::u16string& error) {
  korr::SqliteStatement put_order(out, "insert into search_order(ids) values(?1)");
  korr::SqliteStatement put_state(
      out,
      "insert into search_state(format, counter, pages, schema_cookie, max_id, messages, device, inode, bytes, "
      "modified, changed, file_pages) values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  // Both tables are emptied first, so each holds exactly one row after this call.
  if (!korr::ExecuteScript(out, "delete from search_order; delete from search_state") || !put_order.ok() ||
      !put_state.ok()) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  put_order.BindStaticBlob(1, order);
  // The full-text index writes what it holds in memory at a savepoint, as at the commit.
  if (put_order.Step() != 0 || !korr::ExecuteScript(out, "savepoint flush; release flush") ||
      (pages = PageCount(out)) < 0) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  put_state.BindInt(1, kFormat);
  put_state.BindInt(2, state.counter);
  put_state.BindInt(3, state.pages);
  put_state.BindInt(4, state.schema_cookie);
  // With no messages, parameter 5 stays unbound and the column stores NULL.
  if (state.max_id != std::numeric_limits<int64_t>::min()) put_state.BindInt(5, state.max_id);
  put_state.BindInt(6, messages);
  const FileIdentity& file = state.file;
  int at = 7;
  // Parameters 7 to 12 are, in order, device, inode, bytes, modified, changed and the file's own
  // page count.
  for (const int64_t v : {file.device, file.inode, file.bytes, file.modified, file.changed, pages}) {
    put_state.BindInt(at++, v);
  }
  // If writing the state row had grown the file, the count just recorded would be wrong, so that
  // fails.
  if (put_state.Step() != 0 || PageCount(out) != pages) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  return true;
}

bool CommittedPages(sqlite3* out, int64_t pages, std::u16string& error) {
  // Run after the commit, so the count comes from the file's header rather than from an open
  // transaction.
  if (PageCount(out) == pages) return true;
  error = u"the search file's length differs from what it records";
  return false;
}

}  // namespace desktop_store::search_file
