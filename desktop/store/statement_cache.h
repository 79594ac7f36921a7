// Statements kept prepared across calls, for the import's few statements that run once
// or more per message. Same contract as korr::CSqliteDatabase's Execute and QueryInt
// (same binding, same results, failures leave the engine's text in db.LastError()),
// only without preparing the text again on every call.
//
// Borrows the connection, which must outlive the object; the statements are finalized
// when it is destroyed, so destroy it before closing the connection. Every statement
// is reset and its bindings cleared before a call returns, so none is left pending
// across a commit or rollback. One thread, like the connection.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

class StatementCache final {
 public:
  explicit StatementCache(korr::CSqliteDatabase& db) : db_(db) {}
  ~StatementCache() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  korr::CSqliteDatabase& db() const { return db_; }

  bool Execute(std::string_view sql, const korr::CSqliteParams& params = {}) {
    sqlite3_stmt* statement = Prepared(sql, params);
    if (!statement) return false;
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    if (!done) db_.RecordError();
    Release(statement);
    return done;
  }

  int QueryInt(int64_t* out, std::string_view sql, const korr::CSqliteParams& params = {}) {
    sqlite3_stmt* statement = Prepared(sql, params);
    if (!statement) return -1;
    const int result = korr::StepFirstInt(statement, out);
    if (result < 0) db_.RecordError();
    Release(statement);
    return result;
  }

 private:
  sqlite3_stmt* Prepared(std::string_view sql, const korr::CSqliteParams& params) {
    sqlite3_stmt*& statement = statements_[std::string(sql)];
    if (!statement &&
        sqlite3_prepare_v2(db_.handle(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
            SQLITE_OK) {
      db_.RecordError();
      sqlite3_finalize(statement);
      statement = nullptr;
      return nullptr;
    }
    if (!Bind(statement, params)) {
      Release(statement);
      return nullptr;
    }
    return statement;
  }

  // Texts are bound without a copy, so the bindings must not outlive the call.
  static void Release(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }

  bool Bind(sqlite3_stmt* statement, const korr::CSqliteParams& params) {
    if (korr::BindParams(statement, params) == SQLITE_OK) return true;
    db_.RecordError();
    return false;
  }

  korr::CSqliteDatabase& db_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// Runs a statement through the cache when there is one, else through the connection's
// own prepare-per-call path; both give the same results.
class StatementRunner final {
 public:
  explicit StatementRunner(korr::CSqliteDatabase& db, StatementCache* cache = nullptr)
      : db_(db), cache_(cache) {}
  korr::CSqliteDatabase& db() const { return db_; }
  bool Execute(std::string_view sql, const korr::CSqliteParams& params = {}) {
    return cache_ ? cache_->Execute(sql, params) : db_.Execute(sql, params);
  }
  int QueryInt(int64_t* out, std::string_view sql, const korr::CSqliteParams& params = {}) {
    return cache_ ? cache_->QueryInt(out, sql, params) : db_.QueryInt(out, sql, params);
  }

 private:
  korr::CSqliteDatabase& db_;
  StatementCache* cache_;
};

}  // namespace desktop_store
