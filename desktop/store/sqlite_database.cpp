#include "desktop/store/sqlite_database.h"

#include <algorithm>
#include <memory>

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
  sqlite3_exec(db_, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
  return true;
}

void CSqliteDatabase::Close() {
  plan_cache_.reset();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  depth_ = 0;
}

void CSqliteDatabase::RecordError() {
  const void* message = db_ ? sqlite3_errmsg16(db_) : nullptr;
  last_error_ = message ? std::u16string(static_cast<const char16_t*>(message)) : u"out of memory";
}

sqlite3_stmt* CSqliteDatabase::Prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // The legacy prepare reports every failed step as "SQL logic error"; this one keeps
  // the engine's real reason, which is all a user is shown of a failure.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    RecordError();
    sqlite3_finalize(statement);
    return nullptr;
  }
  return statement;
}

int BindParams(sqlite3_stmt* statement, const CSqliteParams& params) {
  int position = 0;
  for (const CSqliteParam& p : params) {
    ++position;
    int rc = SQLITE_OK;
    switch (p.kind) {
      case CSqliteParamKind::kBlob:
        rc = sqlite3_bind_blob(statement, position, p.value.data, p.length, SQLITE_STATIC);
        break;
      case CSqliteParamKind::kFloat:
        rc = sqlite3_bind_double(statement, position, p.value.f64);
        break;
      case CSqliteParamKind::kInt:
        rc = sqlite3_bind_int(statement, position, p.value.i32);
        break;
      case CSqliteParamKind::kInt64:
        rc = sqlite3_bind_int64(statement, position, p.value.i64);
        break;
      case CSqliteParamKind::kNull:
        rc = sqlite3_bind_null(statement, position);
        break;
      case CSqliteParamKind::kText:
        rc = sqlite3_bind_text(statement, position, static_cast<const char*>(p.value.data), -1, SQLITE_STATIC);
        break;
      case CSqliteParamKind::kWideText:
        rc = sqlite3_bind_text16(statement, position, p.value.data, -1, SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

bool CSqliteDatabase::Bind(sqlite3_stmt* statement, const CSqliteParams& params) {
  if (BindParams(statement, params) == SQLITE_OK) return true;
  RecordError();
  return false;
}

std::shared_ptr<CSqliteMap> ReadRow(sqlite3_stmt* statement, std::shared_ptr<const CSqliteColumns>& columns) {
  const int count = sqlite3_column_count(statement);
  if (!columns) {
    auto names = std::make_shared<CSqliteColumns>();
    for (int i = 0; i < count; ++i) {
      const void* name = sqlite3_column_name16(statement, i);
      names->push_back(LowerAscii(name ? static_cast<const char16_t*>(name) : u""));
    }
    columns = std::move(names);
  }
  auto row = std::make_shared<CSqliteMap>(columns);
  // Each column is asked of the statement once, as every such call takes the
  // connection's lock; the values are read without it, on this connection's thread.
  sqlite3_value* values[64];
  const int asked = std::min(count, 64);
  size_t bytes = 0;
  for (int i = 0; i < asked; ++i) {
    values[i] = sqlite3_column_value(statement, i);
    const int type = sqlite3_value_type(values[i]);
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) bytes += static_cast<size_t>(sqlite3_value_bytes(values[i]));
  }
  row->ReserveBytes(bytes);
  for (int i = 0; i < count; ++i) {
    sqlite3_value* v = i < asked ? values[i] : sqlite3_column_value(statement, i);
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER:
        row->AddInteger(sqlite3_value_int64(v));
        break;
      case SQLITE_FLOAT:
        row->AddFloat(sqlite3_value_double(v));
        break;
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        row->AddText(std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(v))));
        break;
      }
      case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_value_blob(v));
        const int size = sqlite3_value_bytes(v);
        row->AddBlob(std::string_view(blob ? blob : "", static_cast<size_t>(size)));
        break;
      }
      default:
        row->AddNull();
    }
  }
  return row;
}

bool CSqliteDatabase::Query(CSqliteListStruct& sink, std::string_view sql, const CSqliteParams& params) {
  sqlite3_stmt* statement = Prepare(sql);
  if (!statement) return false;
  if (!Bind(statement, params)) {
    sqlite3_finalize(statement);
    return false;
  }
  std::shared_ptr<const CSqliteColumns> columns;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    sink.AddRow(ReadRow(statement, columns));
  }
  // Rows cut short by an error are not all the rows: an export or a count built on them
  // would report a damaged store as a smaller one.
  const bool done = rc == SQLITE_DONE;
  if (!done) RecordError();
  sqlite3_finalize(statement);
  return done;
}

bool CSqliteDatabase::Execute(std::string_view sql, const CSqliteParams& params) {
  sqlite3_stmt* statement = Prepare(sql);
  if (!statement) return false;
  if (!Bind(statement, params)) {
    sqlite3_finalize(statement);
    return false;
  }
  const bool done = sqlite3_step(statement) == SQLITE_DONE;
  if (!done) RecordError();
  sqlite3_finalize(statement);
  return done;
}

int CSqliteDatabase::QueryInt(int64_t* out, std::string_view sql, const CSqliteParams& params) {
  sqlite3_stmt* statement = Prepare(sql);
  if (!statement) return -1;
  if (!Bind(statement, params)) {
    sqlite3_finalize(statement);
    return -1;
  }
  const int result = StepFirstInt(statement, out);
  if (result < 0) RecordError();
  sqlite3_finalize(statement);
  return result;
}

int StepFirstInt(sqlite3_stmt* statement, int64_t* out) {
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return -1;
  // A finished statement reports its columns as NULL.
  if (rc == SQLITE_DONE || sqlite3_column_type(statement, 0) == SQLITE_NULL) return 1;
  *out = sqlite3_column_int64(statement, 0);
  return 0;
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
