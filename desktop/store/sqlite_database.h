// The store's one connection to its SQLite file, and the only way statements run: here
// or through korr::SqliteStatement (sqlite_statement.h) on this connection.
//
// Query, Execute and QueryInt prepare their statement for every call and finalize it
// before they return. Failures return false (QueryInt: -1) and leave the engine's
// message in LastError, which keeps it until the next failure, so callers may show it
// after a rollback. The connection is used by one thread at a time: the user-interface
// thread, or a job's worker while the user-interface thread waits for it.
//
// Other processes may use the same file (a second chatledger-cli, the window): a
// statement that finds the file locked waits for it, charging the wait to the budget
// of the command that runs it (platform/wait_budget.h: kBusyTimeoutMs for a whole
// command, window action or job, whatever its statements and connections), and a
// transaction takes the write lock when it begins, so that two writers queue instead
// of failing at their first write.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/store/sqlite_param.h"
#include "desktop/store/sqlite_row.h"
#include "platform/wait_budget.h"

namespace korr {

// How long a command waits, in all, for other connections' locks before its statement
// fails with "database is locked".
inline constexpr int kBusyTimeoutMs = platform::kBusyTimeoutMs;

class CSqliteDatabase final {
 public:
  CSqliteDatabase() = default;
  ~CSqliteDatabase() { Close(); }
  CSqliteDatabase(const CSqliteDatabase&) = delete;
  CSqliteDatabase& operator=(const CSqliteDatabase&) = delete;

  // Opens read-write, creating the file when missing. On failure the engine's
  // handle is kept (and closed later) and LastError holds its message.
  bool Open(std::u16string_view path);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // Prepares, binds and steps, handing each row to |sink|. True when every row was
  // delivered; an error while stepping (a damaged file, a pattern too long for LIKE)
  // ends the rows early, keeps those delivered in |sink| and gives false.
  bool Query(CSqliteListStruct& sink, std::string_view sql, const CSqliteParams& params = {});
  // True only when the statement ran to completion.
  bool Execute(std::string_view sql, const CSqliteParams& params = {});
  // 0: the first column of the first row was read into |out|, all 64 bits of it (a
  // message id may be any of the engine's integers); 1: no row or NULL (|out|
  // untouched); -1: failure.
  int QueryInt(int64_t* out, std::string_view sql, const CSqliteParams& params = {});

  // Rows changed by the last INSERT, UPDATE or DELETE that ran to completion.
  int32_t Changes() const;

  // Nesting transactions: only the outermost Begin and Commit run statements, and a
  // rollback at any depth ends the whole transaction. The outermost Begin takes the
  // write lock at once (waiting as any statement does). A rollback after the engine
  // has already ended the transaction on its own (a full disk, an I/O error) just
  // resets the depth; a rollback never replaces the text of the failure that led to
  // it, only adds its own reason when it fails itself.
  bool BeginTransaction();
  bool CommitTransaction();
  bool RollbackTransaction();
  // A commit that fails leaves the transaction open: this one ends it, so that the store
  // stays as it was, and keeps the commit's failure as the last error.
  bool CommitOrRollback();
  int32_t TransactionDepth() const { return depth_; }
  // Whether the open transaction has changed any row yet; true when unknown.
  bool TransactionHasWritten() const;

  const std::u16string& LastError() const { return last_error_; }

  // For the store's own statements (sqlite_statement.h) and fast paths; the
  // connection stays owned here.
  sqlite3* handle() const { return db_; }
  // Records the engine's text of the connection's last failure.
  void RecordError();
  // Records a message taken from the engine earlier, before cleanup replaced it.
  void RecordError(std::u16string message) { last_error_ = std::move(message); }

 private:
  sqlite3* db_ = nullptr;
  std::u16string last_error_;
  int32_t depth_ = 0;
  int64_t changes_at_begin_ = 0;  // the connection's total changes when the transaction began
};

// UTF-16 and UTF-8 in both directions, as the store's text columns hold UTF-8.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// UTF-8 with every single quote doubled: safe inside a single-quoted SQL literal.
std::string QuoteSqlText(std::u16string_view text);

}  // namespace korr
