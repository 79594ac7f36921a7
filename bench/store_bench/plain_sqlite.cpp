/*
 * Talks to SQLite through its C interface alone. PlainInserter opens a store read-write, begins
 * one transaction and prepares both insert statements in its constructor. Each Insert binds one
 * RowSet and steps the statements. Commit ends the transaction; the destructor only finalizes and
 * closes, so rows last only if Commit ran first. The free functions open stores, count rows, time
 * one full-table LIKE scan, copy and fsync a store file, and fold a search file into one
 * comparable string.
 */
#include "bench/store_bench/plain_sqlite.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "bench/bench_support.h"

namespace store_bench {
namespace {

// The column order fixes the bind indices 1 to 13 used in Insert. MsgID is left for the engine to
// assign, and Insert reads it back for the recipients.
constexpr char kInsertMessage[] =
    "insert into SMSMsg(SendAddress, Sender, Subject, MsgClass, Folder, MTime, DTime, MsgFlag, LWMTime, "
    "HWMTime, LWDTime, HWDTime, msgsize) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// MsgID ties each recipient to the message row stepped just before it.
constexpr char kInsertRecipient[] = "insert into MsgRec(RecAddress, RecName, RecFlag, MsgID) values(?, ?, ?, ?)";

// With SQLITE_STATIC the engine keeps only the pointer, so |text| must stay alive until the step.
// Every parameter is rebound before each step, so a pointer still bound after a reset is never
// read.
void BindText(sqlite3_stmt* s, int at, const std::string& text) {
  if (text.empty()) {
    sqlite3_bind_null(s, at);
  } else {
    sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
}

// Zero binds NULL, as the import stores a zero flag: 5 goes in as 5, 0 as NULL.
void BindIntOrNull(sqlite3_stmt* s, int at, int32_t value) {
  if (value == 0) {
    sqlite3_bind_null(s, at);
  } else {
    sqlite3_bind_int(s, at, value);
  }
}

}  // namespace

// Without SQLITE_OPEN_CREATE a missing store fails at open instead of becoming an empty file. The
// transaction begun here holds every Insert until Commit.
PlainInserter::PlainInserter(const fs::path& store) {
  Check(db_, sqlite3_open_v2(store.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), "open");
  Check(db_, sqlite3_exec(db_, "begin", nullptr, nullptr, nullptr), "begin");
  Check(db_, sqlite3_prepare_v2(db_, kInsertMessage, -1, &message_, nullptr), "prepare");
  Check(db_, sqlite3_prepare_v2(db_, kInsertRecipient, -1, &recipient_, nullptr), "prepare");
}

PlainInserter::~PlainInserter() {
  sqlite3_finalize(message_);
  sqlite3_finalize(recipient_);
  sqlite3_close(db_);
}

void PlainInserter::Insert(const RowSet& rows) {
  const MessageRow& r = rows.message;
  BindText(message_, 1, r.send_address);
  BindText(message_, 2, r.sender);
  BindText(message_, 3, r.subject);
  BindText(message_, 4, r.msg_class);
  BindText(message_, 5, r.folder);
  BindText(message_, 6, r.mtime);
  BindText(message_, 7, r.dtime);
  BindIntOrNull(message_, 8, r.flag);
  // The five words are bound even when zero, unlike the flag. Widening keeps a sign-extended
  // negative word negative.
  sqlite3_bind_int64(message_, 9, r.lwm);
  sqlite3_bind_int64(message_, 10, r.hwm);
  sqlite3_bind_int64(message_, 11, r.lwd);
  sqlite3_bind_int64(message_, 12, r.hwd);
  sqlite3_bind_int64(message_, 13, r.size);
  Step(message_);
  // Read right after the message step and before any recipient insert, which would move the last
  // rowid.
  const int32_t id = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
  for (const RecipientRow& rec : rows.recipients) {
    BindText(recipient_, 1, rec.address);
    BindText(recipient_, 2, rec.name);
    BindIntOrNull(recipient_, 3, rec.flag);
    BindIntOrNull(recipient_, 4, id);
    Step(recipient_);
  }
}

// Ends the constructor's transaction; any later Insert runs in autocommit mode.
void PlainInserter::Commit() { Check(db_, sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr), "commit"); }

// The reset lets the same prepared statement run again with new bindings.
void PlainInserter::Step(sqlite3_stmt* s) {
  Check(db_, sqlite3_step(s), "insert");
  sqlite3_reset(s);
}

sqlite3* OpenPlain(const fs::path& store, int flags) {
  sqlite3* db = nullptr;
  Check(db, sqlite3_open_v2(store.c_str(), &db, flags, nullptr), ("open " + store.string()).c_str());
  return db;
}

// Opens its own read-only connection on each call, so the count sees only committed rows.
int64_t CountRows(const fs::path& store, const char* table) {
  sqlite3* db = OpenPlain(store, SQLITE_OPEN_READONLY);
  sqlite3_stmt* s = nullptr;
  Check(db, sqlite3_prepare_v2(db, (std::string("select count(*) from ") + table).c_str(), -1, &s, nullptr),
        "prepare count");
  Check(db, sqlite3_step(s), "count");
  const int64_t n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

// Out of line, as every measured operation, so that a profile of the bench names it.
[[gnu::noinline]] double OneScan(sqlite3* db) {
  // The timed span includes preparing the statement. The pattern matches no subject, so every
  // SMSMsg row is read and the count is zero.
  const auto start = bench::Clock::now();
  sqlite3_stmt* s = nullptr;
  Check(db, sqlite3_prepare_v2(db, "select count(*) from SMSMsg where Subject like '%zqzq%'", -1, &s, nullptr),
        "prepare scan");
  Check(db, sqlite3_step(s), "scan");
  sqlite3_finalize(s);
  return bench::Seconds(start, bench::Clock::now());
}

// The old target goes first so copy_file, which by default fails on an existing file, can run. The
// fsync writes the copy out before the next measurement starts.
void CopyStore(const fs::path& from, const fs::path& to) {
  bench::RemoveDatabase(to);
  std::error_code ec;
  fs::copy_file(from, to, ec);
  if (ec) bench::Die("copy " + from.string() + ": " + ec.message());
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) bench::Die("sync " + to.string());
  ::close(fd);
}

// Joins the raw ids blob of search_order, the space-separated search_state fields and the row
// count of search_odd. Two files match only if all three agree; with no search_order row the
// digest is empty.
std::string SearchFileDigest(const fs::path& search_file) {
  sqlite3* db = nullptr;
  Check(db, sqlite3_open_v2(search_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), "open search file");
  std::string digest;
  sqlite3_stmt* s = nullptr;
  Check(db,
        sqlite3_prepare_v2(db,
                           "select ids, (select counter || ' ' || pages || ' ' || schema_cookie || ' ' || max_id || "
                           "' ' || messages from search_state), (select count(*) from search_odd) from search_order",
                           -1, &s, nullptr),
        "prepare digest");
  if (sqlite3_step(s) == SQLITE_ROW) {
    digest.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)), size_t(sqlite3_column_bytes(s, 0)));
    digest += reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    digest += std::to_string(sqlite3_column_int64(s, 2));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return digest;
}

}  // namespace store_bench
