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

#include <string>
#include <string_view>
#include <unordered_map>

#include "desktop/store/sqlite_database.h"
#include "desktop/store/sqlite_statement.h"

namespace desktop_store {

class StatementCache final {
 public:
  explicit StatementCache(korr::CSqliteDatabase& db) : db_(db) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  korr::CSqliteDatabase& db() const { return db_; }

  bool Execute(std::string_view sql, const korr::CSqliteParams& params = {}) {
    korr::SqliteStatement* statement = Prepared(sql, params);
    if (!statement) return false;
    const bool done = statement->Run();
    statement->ResetBindings();
    return done;
  }

  int QueryInt(int64_t* out, std::string_view sql, const korr::CSqliteParams& params = {}) {
    korr::SqliteStatement* statement = Prepared(sql, params);
    if (!statement) return -1;
    const int result = statement->StepFirstInt(out);
    statement->ResetBindings();
    return result;
  }

 private:
  // The statement of |sql|, prepared on first use, with |params| bound; null on a
  // failure (recorded), which leaves nothing bound. Texts are bound without a copy,
  // so every call resets the bindings before it returns.
  korr::SqliteStatement* Prepared(std::string_view sql, const korr::CSqliteParams& params) {
    korr::SqliteStatement& statement = statements_[std::string(sql)];
    if (!statement.ok() && !statement.Prepare(db_, sql)) return nullptr;
    if (!statement.BindParams(params)) {
      statement.ResetBindings();
      return nullptr;
    }
    return &statement;
  }

  korr::CSqliteDatabase& db_;
  std::unordered_map<std::string, korr::SqliteStatement> statements_;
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
