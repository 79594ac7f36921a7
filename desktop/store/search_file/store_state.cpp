/*
 * Reads the store's state as the search file records it: the largest MsgID, the header's change
 * counter, page count and schema cookie, and the device, inode, size and times of the file the
 * connection has open. ReadStoreState expects a transaction to hold these together, and
 * CurrentStoreState opens one with begin and ends it with commit.
 */
#include "desktop/store/search_file/store_state.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "desktop/store/search_file/file_header.h"

namespace desktop_store::search_file {
namespace {

int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

int64_t RealTimeNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// The counters of the header of the store |db| has open: false when the header does not
// say what changed: WAL mode (commits leave the counter), or a writer that left the
// in-header page count stale.
bool ReadCounters(sqlite3* db, StoreState& state) {
  FileHeader header;
  if (!ReadFileHeader(db, header) || !header.has_magic || !header.rollback_journal || !header.current) return false;
  state.counter = header.counter;
  state.pages = header.pages;
  state.schema_cookie = header.schema_cookie;
  return true;
}

}  // namespace

bool IdentityOf(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
        Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
  return true;
}

bool IdentityOfOpen(sqlite3* db, FileIdentity& id) {
  const char* name = sqlite3_db_filename(db, "main");
  if (!name || !*name || !IdentityOf(name, id)) return false;
  int moved = 1;
  // The file control reports whether the path no longer names the open file (renamed or deleted);
  // then the stat above describes another file, so the identity fails.
  return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0;
}

bool LetTheClockPass(const FileIdentity& file) {
  constexpr int64_t kSecond = 1'000'000'000;
  // Both times at whole seconds suggest stamps without sub-second detail, so the longer coarse
  // guard applies.
  const bool coarse = file.modified % kSecond == 0 && file.changed % kSecond == 0;
  const int64_t guard = int64_t{coarse ? kCoarseTimeGuardMs : kTimeGuardMs} * 1'000'000;
  const int64_t until = file.changed + guard;
  int64_t now = RealTimeNs();
  // Here the change time lies more than one guard ahead of the clock; this returns false at once
  // rather than sleeping that long.
  if (until - now > 2 * guard) return false;
  while (now < until) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
    now = RealTimeNs();
  }
  return true;
}

bool ReadStoreState(sqlite3* store, korr::SqliteStatement& probe, StoreState& state) {
  if (!probe.ok() || probe.Step() != 1) return false;
  // max(MsgID) is NULL on an empty table, and max_id then keeps the caller's value.
  if (probe.Type(0) == SQLITE_INTEGER) state.max_id = probe.Int(0);
  return ReadCounters(store, state) && IdentityOfOpen(store, state.file);
}

bool ReadStoreState(sqlite3* store, StoreState& state) {
  korr::SqliteStatement probe(store, "select max(MsgID) from SMSMsg");
  return ReadStoreState(store, probe, state);
}

bool CurrentStoreState(sqlite3* store, StoreState& state) {
  if (!korr::ExecuteScript(store, "begin")) return false;
  const bool ok = ReadStoreState(store, state);
  korr::ExecuteScript(store, "commit");
  return ok;
}

}  // namespace desktop_store::search_file
