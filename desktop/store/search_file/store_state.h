// Which store a search file describes: the store's state as the file records it, and
// how it is read.
//
// The file is used only while the store is in exactly the state it was built from:
//   - the header's change counter (every writer in rollback-journal mode bumps it), page
//     count and schema cookie, and the highest message id: another connection's writes;
//   - the store file's device, inode, size, modification and change times to the
//     nanosecond: what the counters cannot tell apart, a copy of the store restored or
//     copied over it that diverged from it by as many writes. The change time is set by
//     the system on every write to the file, by whichever program, and no program can
//     set it back, so a copy written over the store, or a store renamed into its place,
//     never shows the recorded times again.
// (A digest of the contents would tell as much, but only by reading the whole store at
// every check; these are read in microseconds.) Both are read inside one read
// transaction of the store, after the engine's shared lock is taken: in rollback-journal
// mode no writer changes the file while it is held, so the counters and the times
// describe the same bytes (a store in WAL mode is never described: its commits leave
// the header's counter alone). A program that writes over the file without the engine
// heeds no lock, but a build reads the state again with every slice of the store, and a
// write meanwhile moves the times and fails the build. The path is the one the
// connection reads only while the engine says the file has not moved
// (SQLITE_FCNTL_HAS_MOVED), so a store replaced by a rename under an open connection
// has no state. One hole is left, a write within the same tick of the system's clock as
// the recorded change time, which would carry the same time: whoever records a state
// holds the read transaction until the real-time clock has passed the change time by a
// guard (kTimeGuardMs; kCoarseTimeGuardMs on a file system whose times have no
// nanoseconds), so that any later write carries a later time. That assumes a clock that
// is not set back meanwhile. A copy taken together with its search file describes
// another file and is built anew.
//
// Pure reads of the connection and the system; any thread, one connection at a time.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <string>

#include "desktop/store/sqlite_statement.h"

namespace desktop_store {

// A file as the system knows it: which one it is, and when its bytes last changed.
struct FileIdentity {
  int64_t device = -1, inode = -1, bytes = -1;
  int64_t modified = -1, changed = -1;  // st_mtim and st_ctim, nanoseconds since 1970
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A store's state as the search file records it.
struct StoreState {
  int64_t counter = -1, pages = -1, schema_cookie = -1;
  int64_t max_id = std::numeric_limits<int64_t>::min();  // the lowest value: no messages
  FileIdentity file;  // the store file's
  friend bool operator==(const StoreState&, const StoreState&) = default;
};

// The real-time clock must pass a recorded change time by this much before the state is
// let go; on a file system whose times carry no nanoseconds, by kCoarseTimeGuardMs.
inline constexpr int kTimeGuardMs = 20;
inline constexpr int kCoarseTimeGuardMs = 2000;

namespace search_file {

// The identity of the file at |path|; false when there is none.
bool IdentityOf(const std::string& path, FileIdentity& id);

// The identity of the file |db|'s main database is open on, as its path shows it: false
// when the path no longer leads to that file (replaced or removed since it was opened).
bool IdentityOfOpen(sqlite3* db, FileIdentity& id);

// Returns once the real-time clock has passed |file|'s change time by the guard, while
// the caller holds its read transaction: a write after that carries a later change
// time, even where the system takes file times from a clock that ticks coarsely. False
// when the change time lies further ahead of the clock than a guard (a clock set back,
// or a file system that keeps a clock of its own): then nothing tells a later write.
bool LetTheClockPass(const FileIdentity& file);

// Starts the read of the store's state on |probe|, a stepped "select max(MsgID), ..."
// of |store| that keeps the read transaction open until it is reset. The file's
// identity is read once the engine holds its shared lock. False when the header does
// not say what changed (WAL mode, a stale page count) or anything is unreadable.
bool ReadStoreState(sqlite3* store, korr::SqliteStatement& probe, StoreState& state);

// The same inside a transaction the caller holds open.
bool ReadStoreState(sqlite3* store, StoreState& state);

// The store's state now, in a read transaction of its own on |store|.
bool CurrentStoreState(sqlite3* store, StoreState& state);

}  // namespace search_file
}  // namespace desktop_store
