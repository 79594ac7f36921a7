#include "desktop/store/sqlite_database.h"

#include <memory>

#include "desktop/store/sqlite_statement.h"
#include "platform/wide_text.h"

namespace korr {

std::string ToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::u16string FromUtf8(std::string_view text) { return platform::Utf8ToUtf16(text); }

std::string QuoteSqlText(std::u16string_view text) {
  const std::string utf8 = ToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + 8);
  for (const char c : utf8) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out;
}

bool CSqliteDatabase::Open(std::u16string_view path) {
  Close();
  const std::u16string terminated(path);
  if (sqlite3_open16(terminated.c_str(), &db_) != SQLITE_OK) {
    RecordError();
    return false;
  }
  sqlite3_busy_handler(db_, platform::LockWaitHandler, nullptr);
  // The engine's own default keeps 2 MB of pages; the indexes a click reads on a large
  // store are tens of MB, and each page not kept is a read from the system again.
  ExecuteScript(db_, "PRAGMA cache_size = -65536");
  return true;
}

void CSqliteDatabase::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  depth_ = 0;
}

void CSqliteDatabase::RecordError() {
  const void* message = db_ ? sqlite3_errmsg16(db_) : nullptr;
  last_error_ = message ? std::u16string(static_cast<const char16_t*>(message)) : u"out of memory";
}

bool CSqliteDatabase::Query(CSqliteListStruct& sink, std::string_view sql, const CSqliteParams& params) {
  SqliteStatement statement(*this, sql);
  if (!statement.ok() || !statement.BindParams(params)) return false;
  std::shared_ptr<const CSqliteColumns> columns;
  int rc;
  while ((rc = statement.Step()) == 1) sink.AddRow(statement.Row(columns));
  // Rows cut short by an error are not all the rows: an export or a count built on them
  // would report a damaged store as a smaller one.
  return rc == 0;
}

bool CSqliteDatabase::Execute(std::string_view sql, const CSqliteParams& params) {
  SqliteStatement statement(*this, sql);
  return statement.ok() && statement.BindParams(params) && statement.Run();
}

int CSqliteDatabase::QueryInt(int64_t* out, std::string_view sql, const CSqliteParams& params) {
  SqliteStatement statement(*this, sql);
  if (!statement.ok() || !statement.BindParams(params)) return -1;
  return statement.StepFirstInt(out);
}

int32_t CSqliteDatabase::Changes() const { return db_ ? sqlite3_changes(db_) : 0; }

bool CSqliteDatabase::BeginTransaction() {
  // A deferred transaction that has read cannot wait for the write lock (the engine
  // refuses, to avoid a deadlock), so a second writer would fail at its first write.
  if (depth_ == 0) {
    if (!Execute("BEGIN IMMEDIATE TRANSACTION")) return false;
    changes_at_begin_ = sqlite3_total_changes64(db_);
  }
  ++depth_;
  return true;
}

bool CSqliteDatabase::TransactionHasWritten() const {
  return depth_ == 0 || !db_ || sqlite3_total_changes64(db_) != changes_at_begin_;
}

bool CSqliteDatabase::CommitTransaction() {
  if (depth_ <= 0) return false;
  if (depth_ > 1) {
    --depth_;
    return true;
  }
  if (!Execute("COMMIT TRANSACTION")) return false;
  depth_ = 0;
  return true;
}

bool CSqliteDatabase::CommitOrRollback() {
  if (CommitTransaction()) return true;
  RollbackTransaction();
  return false;
}

bool CSqliteDatabase::RollbackTransaction() {
  if (depth_ == 0) return false;
  // After a full disk or an I/O error the engine may have rolled back already; a
  // ROLLBACK then fails with "no transaction is active" and would hide the cause.
  if (sqlite3_get_autocommit(db_)) {
    depth_ = 0;
    return true;
  }
  const std::u16string cause = last_error_;
  if (!Execute("ROLLBACK TRANSACTION")) {
    if (!cause.empty()) last_error_ = cause + u" (rollback: " + last_error_ + u")";
    return false;
  }
  depth_ = 0;
  return true;
}

}  // namespace korr
