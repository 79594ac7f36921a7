// The search file: a full-text index of the message texts, kept in its own SQLite file
// beside the store ("db2.smsdb2" has "db2.smsdb2-search"), so that a keyword search
// reads the messages that hold the keyword instead of every message.
//
// The store itself never changes for it. It can be deleted at any time. A file that is
// missing, stale, damaged or unreadable is never an error: the caller scans the table as
// it would without it, with the same answers.
//
// Which store it describes. The file records the store state it was built from, and is
// used only while the store is in exactly that state:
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
// Which file it is. The search file reserves the last bytes of each of its pages for a
// checksum, written and checked by its own layer (checked_pages.h): every page an answer
// reads is checked, and a damaged page fails the search, which then scans. On every use,
// the file is also the one opened (device, inode, size and times unchanged, or it is
// opened anew), and when opened its length, the page count in its header and the page
// count it records of itself agree. A file found damaged is not used again by this
// process and SearchFileCurrent says so, so that the builder builds it anew. Where a
// SearchFileBuilder keeps the file (the window), searches use it only once this process
// wrote it or read every page of it (CheckSearchFile, which the builder runs at a low
// priority on its worker); until then they scan.
//
// Its name: the store's path as the engine resolves it (absolute, through any symbolic
// links) with "-search", so that a store reached through a link has one search file,
// beside the file itself.
//
// What it holds:
//   search_text   FTS5, trigram tokenizer, case-sensitive, contentless; rowid = MsgID;
//                 the text as LIKE compares it (cut at an embedded NUL, numbers as their
//                 text) with A-Z folded to a-z, exactly LIKE's own folding
//   search_order  every message id in list order (DTime as the engine orders it, ties
//                 by MsgID), as 8-byte little-endian integers in one blob
//   search_odd    texts the tokenizer might read otherwise than LIKE (not well-formed
//                 UTF-8, or holding U+FFFD, U+FFFE or U+FFFF): LIKE asks the store
//   search_state  the store state above, the file's format and its own page count
//
// After one of our own imports the file need not be built anew: the import notes the
// store's state before its first write and whether the file matched it, and the state
// right after its commit; UpdateSearchFile adds the messages it stored, when nothing else
// wrote meanwhile.
//
// A build writes a temporary file beside the store ("...-search.new-PID-N") and holds an
// advisory lock (flock) on it while it writes it. A build removes the temporary files of
// earlier builds that no process holds any more: the system drops the lock of a process
// that died, whatever became of its number.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

// The search file of the store at |store_path|: the path as the engine resolves it, with
// "-search". A path the engine cannot resolve keeps its own name.
std::u16string SearchFilePath(std::u16string_view store_path);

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

// What an import saw of the store, inside its own transaction: its state before its first
// write, and whether the search file recorded exactly that state. Once the import has
// committed: whether its commit changed the store (|wrote|), and the state right after
// it (|after|; counter -1 when it could not be read).
struct SearchFileBefore {
  StoreState state;
  bool file_current = false;
  bool wrote = false;
  StoreState after;
};

// Fills |before| on |db|, which is in its outermost write transaction and has not
// written yet. Anything unreadable leaves file_current false.
SearchFileBefore ReadSearchFileBefore(korr::CSqliteDatabase& db);

// Completes |before| on |db| once the import's transaction has committed (|wrote|: the
// transaction changed the store): reads the store's state in a read transaction of its
// own, held until the clock has passed the state's change time (see the top). Does
// nothing when the file did not match before. Any failure leaves |after| unread.
void ReadSearchFileAfter(korr::CSqliteDatabase& db, bool wrote, SearchFileBefore& before);

// Brings the search file beside |store_path| up to date with what an import added,
// given what it saw before: in one transaction of the file, its messages' texts and the
// new list order, both as a build computes them. Only when that is the same as a
// build: the file recorded |before|'s state until now, the store changed only by the
// import's own commit (the change counter moved by exactly that one commit, the file is
// the same), and it is now exactly as it was right after that commit. False otherwise,
// or on any failure, or when |stop| is set; the file is then untouched and the reason in
// |error|. A file this process trusted before is trusted after.
bool UpdateSearchFile(const std::u16string& store_path, const SearchFileBefore& before,
                      const std::atomic<bool>* stop, std::u16string& error);

// One connection's way into its store's search file, kept between queries. Used on the
// connection's thread only; what it finds damaged is noted for the whole process.
class SearchFile final {
 public:
  SearchFile();
  ~SearchFile();
  SearchFile(const SearchFile&) = delete;
  SearchFile& operator=(const SearchFile&) = delete;

  // The ids of the messages whose text is `like '%keyword%'`, in list order, when the
  // search file can answer for |db|'s store as it is now. False when it cannot: the
  // keyword has '%' or '_', is shorter than three characters or otherwise beyond the
  // index; the file is missing, stale or damaged, or kept by a builder and not checked
  // yet; |db| is in a write transaction. The caller then scans. Nothing is recorded on
  // |db|.
  bool Find(korr::CSqliteDatabase& db, std::u16string_view keyword, std::vector<int64_t>& ids);
  // The same ids for any keyword, found by LIKE over the whole table as the statement
  // finds them, and put in list order by the file instead of a sort. False when the
  // file does not match the store, or the scan failed (the caller's own scan then
  // reports the engine's text).
  bool Scan(korr::CSqliteDatabase& db, std::u16string_view keyword, std::vector<int64_t>& ids);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether the search file of |store_path| matches the store as it is now, and is not
// known to be damaged: its length and page counts agree, and every page read to tell
// was sound.
bool SearchFileCurrent(const std::u16string& store_path);

// Reads every page of the search file of |store_path| through its checks, in one read
// transaction of the file: true when all are sound, and the file is then trusted by this
// process until it changes; false when one is not (the file is then known damaged), or
// on any failure, or when |stop| is set, with the reason in |error|. A file that does
// not match the store is not read (false).
bool CheckSearchFile(const std::u16string& store_path, const std::atomic<bool>* stop, std::u16string& error);

// Builds the search file for the store at |store_path| on connections of its own,
// reading the store a slice at a time so that writers wait for it only briefly. The
// file is replaced only when complete, and only when the store did not change while it
// was read (then false: built for nothing). Stops early, with false, when |stop| is
// set. False with the reason in |error|. First removes what builds in processes that
// have ended left behind. The new file is trusted by this process.
bool BuildSearchFile(const std::u16string& store_path, const std::atomic<bool>* stop, std::u16string& error);

// Keeps the search file current on a worker thread: each Poke starts a build when none
// is running and the file does not match the store or is damaged, and a full check
// (CheckSearchFile, on a thread of the lowest priority) when it matches but this process
// has not trusted it yet; a check that finds damage is followed by a build. While a
// builder exists, searches in this process use its store's search file only once
// trusted. After a failed build, pokes wait ten times as long as it ran. The destructor
// stops a running build or check and waits for it. Used from one thread.
class SearchFileBuilder final {
 public:
  explicit SearchFileBuilder(std::u16string store_path);
  ~SearchFileBuilder();
  SearchFileBuilder(const SearchFileBuilder&) = delete;
  SearchFileBuilder& operator=(const SearchFileBuilder&) = delete;

  void Poke();
  // After an import into the store: when the file matched the store before it, the
  // worker brings the file up to date with UpdateSearchFile instead of building it, and
  // a build started meanwhile (the file looked stale) is given up for it. Otherwise
  // nothing happens here; the next Poke builds.
  void Imported(const SearchFileBefore& before);
  // Waits until the worker has nothing left to do (for tests and the command line).
  void Wait();

 private:
  void Start(bool build);
  void Work();

  std::u16string store_path_;
  std::string search_file_;  // its name, as kept
  std::atomic<bool> closing_{false};
  // Stops a build or a check: set on closing, and when an import's update waits for the
  // worker.
  std::atomic<bool> stop_build_{false};
  std::atomic<int64_t> retry_after_ms_{0};  // steady clock
  std::mutex mutex_;  // guards the three below
  bool running_ = false, build_wanted_ = false;
  std::optional<SearchFileBefore> update_;
  std::thread worker_;
};

}  // namespace desktop_store
