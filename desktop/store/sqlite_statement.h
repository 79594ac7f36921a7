// One prepared statement of the store's access layer: every statement the desktop
// program runs on a store, its search file or a second connection is one of these, so
// that preparing, binding, stepping and the recording of failures are written once.
//
// Prepared on a korr::CSqliteDatabase, a statement records the engine's text of every
// failure (prepare, bind, step) as the connection's LastError, as the connection's own
// Query and Execute do. Prepared on a bare engine connection (the search file's own
// connections, a scan's second reader), it records nothing: the caller reads the
// engine's text from that connection when it wants it.
//
// Owns its statement, finalized when the object goes or is prepared anew; borrows the
// connection, which must outlive it. Used on the connection's thread only. A statement
// standing on a row keeps its read transaction open until it is reset or finalized.
// Texts and blobs bound without a copy must stay alive until the statement is reset.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "desktop/store/sqlite_param.h"
#include "desktop/store/sqlite_row.h"

namespace korr {

class CSqliteDatabase;

class SqliteStatement final {
 public:
  SqliteStatement() = default;
  SqliteStatement(CSqliteDatabase& db, std::string_view sql) { Prepare(db, sql); }
  SqliteStatement(sqlite3* connection, std::string_view sql) { Prepare(connection, sql); }
  ~SqliteStatement() { sqlite3_finalize(statement_); }
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Prepares |sql| (its first statement) in place of any statement held before. False
  // when the engine refuses it; ok() then stays false.
  bool Prepare(CSqliteDatabase& db, std::string_view sql);
  bool Prepare(sqlite3* connection, std::string_view sql);

  bool ok() const { return statement_ != nullptr; }
  // For the engine's own calls on the statement (columns, status); stays owned here.
  sqlite3_stmt* get() const { return statement_; }

  // 1: on a row; 0: done; -1: failed (recorded).
  int Step();
  // Steps a statement that gives no rows: true when it ran to completion; a row, as a
  // failure, is recorded too.
  bool Run();
  // Steps once and reads the first column: 0 with all 64 bits of it in |out|; 1 for no
  // row or NULL (|out| untouched); -1 when the step failed (recorded).
  int StepFirstInt(int64_t* out);
  // Back to before the first step; the bindings stay.
  void Reset() { sqlite3_reset(statement_); }
  // Back to before the first step with every parameter NULL again.
  void ResetBindings() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  // Binding parameter |i| (from 1): false when the engine refuses (recorded).
  bool BindInt(int i, int64_t value);
  bool BindValue(int i, const sqlite3_value* value);
  bool BindNull(int i);
  // Copied by the engine.
  bool BindText(int i, std::string_view utf8);
  // Not copied: |utf8| or |bytes| must outlive the statement's steps.
  bool BindStaticText(int i, std::string_view utf8);
  bool BindStaticBlob(int i, std::string_view bytes);
  // |params| to positions 1, 2, ..., texts and blobs not copied.
  bool BindParams(const CSqliteParams& params);

  // The row the statement stands on.
  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  int Type(int column) const { return sqlite3_column_type(statement_, column); }
  sqlite3_value* Value(int column) const { return sqlite3_column_value(statement_, column); }
  // As CSqliteDatabase::Query delivers it. |columns| is read from the statement when
  // empty and shared by the rows after, which must come from the same statement.
  std::shared_ptr<CSqliteMap> Row(std::shared_ptr<const CSqliteColumns>& columns) const;

 private:
  bool Bound(int rc);
  void RecordError();

  CSqliteDatabase* db_ = nullptr;  // where failures are recorded; null for a bare connection
  sqlite3_stmt* statement_ = nullptr;
};

// Runs every statement of |script| on a bare connection, recording nothing: the search
// file's schema and transactions. False when one fails; the rest are not run.
bool ExecuteScript(sqlite3* connection, const char* script);

}  // namespace korr
