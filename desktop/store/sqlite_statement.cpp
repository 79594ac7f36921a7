/*
 * Wraps one prepared statement. Prepare compiles SQL on a connection, the Bind methods and
 * BindParams fill its placeholders, Step, Run and StepFirstInt advance it, and Row copies the
 * current row into a CSqliteMap. Failures reach the owning CSqliteDatabase through RecordError
 * only when the statement was prepared from one. When it was prepared from a raw handle, db_ stays
 * null and nothing is recorded. Step turns engine codes into 1 for a row, 0 for done and -1 for an
 * error, which the database's Query and QueryInt test. Moving leaves the source holding no
 * statement.
 */
#include "desktop/store/sqlite_statement.h"

#include <algorithm>
#include <utility>

#include "desktop/store/sqlite_database.h"

namespace korr {

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalized before the other's is taken. sqlite3_finalize accepts
    // null as a no-op.
    sqlite3_finalize(statement_);
    db_ = other.db_;
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

bool SqliteStatement::Prepare(CSqliteDatabase& db, std::string_view sql) {
  // The raw-handle overload clears db_, so db_ is set only after it has run.
  const bool prepared = Prepare(db.handle(), sql);
  db_ = &db;
  if (!prepared) RecordError();
  return prepared;
}

bool SqliteStatement::Prepare(sqlite3* connection, std::string_view sql) {
  // Finalizing first lets one object be prepared again.
  sqlite3_finalize(statement_);
  statement_ = nullptr;
  db_ = nullptr;
  // The legacy prepare reports every failed step as "SQL logic error"; this one keeps
  // the engine's real reason, which is all a user is shown of a failure.
  if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return false;
  }
  return true;
}

void SqliteStatement::RecordError() {
  if (db_) db_->RecordError();
}

bool SqliteStatement::Bound(int rc) {
  if (rc == SQLITE_OK) return true;
  RecordError();
  return false;
}

int SqliteStatement::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return 1;
  if (rc == SQLITE_DONE) return 0;
  RecordError();
  return -1;
}

bool SqliteStatement::Run() {
  const int rc = Step();
  // Run takes a single step. A row means the statement has not finished, so the result is false.
  if (rc == 1) RecordError();
  return rc == 0;
}

int SqliteStatement::StepFirstInt(int64_t* out) {
  const int rc = Step();
  if (rc < 0) return -1;
  // A finished statement reports its columns as NULL.
  if (rc == 0 || Type(0) == SQLITE_NULL) return 1;
  *out = Int(0);
  return 0;
}

bool SqliteStatement::BindInt(int i, int64_t value) { return Bound(sqlite3_bind_int64(statement_, i, value)); }

bool SqliteStatement::BindValue(int i, const sqlite3_value* value) {
  return Bound(sqlite3_bind_value(statement_, i, value));
}

bool SqliteStatement::BindNull(int i) { return Bound(sqlite3_bind_null(statement_, i)); }

bool SqliteStatement::BindText(int i, std::string_view utf8) {
  // SQLITE_TRANSIENT makes the engine copy the bytes, so utf8 may go away at once. The Static
  // variants below need their bytes alive while the statement uses them.
  return Bound(sqlite3_bind_text(statement_, i, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

bool SqliteStatement::BindStaticText(int i, std::string_view utf8) {
  return Bound(sqlite3_bind_text(statement_, i, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC));
}

bool SqliteStatement::BindStaticBlob(int i, std::string_view bytes) {
  return Bound(sqlite3_bind_blob(statement_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC));
}

bool SqliteStatement::BindParams(const CSqliteParams& params) {
  // Positions follow the list's order, starting at 1.
  int position = 0;
  for (const CSqliteParam& p : params) {
    ++position;
    int rc = SQLITE_OK;
    switch (p.kind) {
      case CSqliteParamKind::kBlob:
        rc = sqlite3_bind_blob(statement_, position, p.value.data, p.length, SQLITE_STATIC);
        break;
      case CSqliteParamKind::kFloat:
        rc = sqlite3_bind_double(statement_, position, p.value.f64);
        break;
      case CSqliteParamKind::kInt:
        rc = sqlite3_bind_int(statement_, position, p.value.i32);
        break;
      case CSqliteParamKind::kInt64:
        rc = sqlite3_bind_int64(statement_, position, p.value.i64);
        break;
      case CSqliteParamKind::kNull:
        rc = sqlite3_bind_null(statement_, position);
        break;
      case CSqliteParamKind::kText:
        // A length of -1 reads up to the terminating zero. SQLITE_STATIC leaves the bytes with the
        // caller, as sqlite_param.h requires.
        rc = sqlite3_bind_text(statement_, position, static_cast<const char*>(p.value.data), -1, SQLITE_STATIC);
        break;
      case CSqliteParamKind::kWideText:
        rc = sqlite3_bind_text16(statement_, position, p.value.data, -1, SQLITE_STATIC);
        break;
    }
    // Binding stops at the first failure; earlier bindings stay on the statement.
    if (!Bound(rc)) return false;
  }
  return true;
}

std::shared_ptr<CSqliteMap> SqliteStatement::Row(std::shared_ptr<const CSqliteColumns>& columns) const {
  const int count = sqlite3_column_count(statement_);
  // The name table is built on the first row only. Query passes the same pointer for every row, so
  // all rows of one statement share it.
  if (!columns) {
    auto names = std::make_shared<CSqliteColumns>();
    for (int i = 0; i < count; ++i) {
      const void* name = sqlite3_column_name16(statement_, i);
      // A null name is stored as an empty name.
      names->push_back(LowerAscii(name ? static_cast<const char16_t*>(name) : u""));
    }
    columns = std::move(names);
  }
  auto row = std::make_shared<CSqliteMap>(columns);
  // Each column is asked of the statement once, as every such call takes the
  // connection's lock; the values are read without it, on this connection's thread.
  sqlite3_value* values[64];
  // At most 64 values are held in the local array. Later columns are fetched again in the second
  // loop.
  const int asked = std::min(count, 64);
  size_t bytes = 0;
  for (int i = 0; i < asked; ++i) {
    values[i] = sqlite3_column_value(statement_, i);
    const int type = sqlite3_value_type(values[i]);
    // The byte sizes of texts and blobs are summed so the row's buffer is reserved once, at its
    // exact size.
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) bytes += static_cast<size_t>(sqlite3_value_bytes(values[i]));
  }
  row->ReserveBytes(bytes);
  for (int i = 0; i < count; ++i) {
    sqlite3_value* v = i < asked ? values[i] : sqlite3_column_value(statement_, i);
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
        // An empty blob may come back as a null pointer; it is read as zero bytes.
        row->AddBlob(std::string_view(blob ? blob : "", static_cast<size_t>(size)));
        break;
      }
      default:
        row->AddNull();
    }
  }
  return row;
}

// Runs every statement of the script in turn. It reports only success, and does not record
// LastError.
bool ExecuteScript(sqlite3* connection, const char* script) {
  return sqlite3_exec(connection, script, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace korr
