// The search file: a full-text index of the message texts, kept in its own SQLite file
// beside the store ("db2.smsdb2" has "db2.smsdb2-search"), so that a keyword search
// reads the messages that hold the keyword instead of every message.
//
// The store itself never changes for it. The file records the store state it was built
// from (the header's change counter, which every writer in rollback-journal mode bumps,
// its page count and schema cookie, and the highest message id) and is used only while
// the store is in that state; after any write it answers nothing until rebuilt (or,
// after our own import, brought up to date; see below). It can
// be deleted at any time. A file that is missing, stale, damaged or unreadable is never
// an error: the caller scans the table as it would without it.
//
// What it holds:
//   search_text   FTS5, trigram tokenizer, case-sensitive, contentless; rowid = MsgID;
//                 the text as LIKE compares it (cut at an embedded NUL, numbers as their
//                 text) with A-Z folded to a-z, exactly LIKE's own folding
//   search_order  every message id in list order (DTime as the engine orders it, ties
//                 by MsgID), as 8-byte little-endian integers in one blob
//   search_odd    texts the tokenizer might read otherwise than LIKE (not well-formed
//                 UTF-8, or holding U+FFFD, U+FFFE or U+FFFF): LIKE asks the store
//   search_state  the store state above and the file's format
//
// Its name: the store's path as the engine resolves it (absolute, through any symbolic
// links) with "-search", so that a store reached through a link has one search file,
// beside the file itself.
//
// After one of our own imports the file need not be built anew: the import notes the
// store's state before its first write and whether the file matched it, and
// UpdateSearchFile adds the messages it stored, when nothing else wrote meanwhile.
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

// A store's state as the search file records it.
struct StoreState {
  int64_t counter = -1, pages = -1, schema_cookie = -1;
  int64_t max_id = std::numeric_limits<int64_t>::min();  // the lowest value: no messages
  friend bool operator==(const StoreState&, const StoreState&) = default;
};

// What an import saw before its first write, inside its own transaction: the store's
// state, and whether the search file recorded exactly that state. |wrote| is set once
// the import has committed: whether its commit changed the store.
struct SearchFileBefore {
  StoreState state;
  bool file_current = false;
  bool wrote = false;
};

// Fills |before| on |db|, which is in its outermost write transaction and has not
// written yet. Anything unreadable leaves file_current false.
SearchFileBefore ReadSearchFileBefore(korr::CSqliteDatabase& db);

// Brings the search file beside |store_path| up to date with what an import added,
// given what it saw before: in one transaction of the file, its messages' texts and the
// new list order, both as a build computes them. Only when that is the same as a
// build: the file recorded |before|'s state until now, and the store changed only by
// the import's own commit (the change counter moved by exactly that one commit). False
// otherwise, or on any failure, or when |stop| is set; the file is then untouched and
// the reason in |error|.
bool UpdateSearchFile(const std::u16string& store_path, const SearchFileBefore& before,
                      const std::atomic<bool>* stop, std::u16string& error);

// One connection's way into its store's search file, kept between queries. Used on the
// connection's thread only.
class SearchFile final {
 public:
  SearchFile();
  ~SearchFile();
  SearchFile(const SearchFile&) = delete;
  SearchFile& operator=(const SearchFile&) = delete;

  // The ids of the messages whose text is `like '%keyword%'`, in list order, when the
  // search file can answer for |db|'s store as it is now. False when it cannot: the
  // keyword has '%' or '_', is shorter than three characters or otherwise beyond the
  // index; the file is missing, stale or damaged; |db| is in a write transaction. The
  // caller then scans. Nothing is recorded on |db|.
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

// Whether the search file beside |store_path| matches the store as it is now.
bool SearchFileCurrent(const std::u16string& store_path);

// Builds the search file for the store at |store_path| on connections of its own,
// reading the store a slice at a time so that writers wait for it only briefly. The
// file is replaced only when complete, and only when the store did not change while it
// was read (then false: built for nothing). Stops early, with false, when |stop| is
// set. False with the reason in |error|.
bool BuildSearchFile(const std::u16string& store_path, const std::atomic<bool>* stop, std::u16string& error);

// Keeps the search file current on a worker thread: each Poke starts a build when none
// is running and the file does not match the store. After a failed build, pokes wait
// ten times as long as it ran. The destructor stops a running build and waits for it.
// Used from one thread.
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
  std::atomic<bool> closing_{false};
  // Stops a build: set on closing, and when an import's update waits for the worker.
  std::atomic<bool> stop_build_{false};
  std::atomic<int64_t> retry_after_ms_{0};  // steady clock
  std::mutex mutex_;  // guards the three below
  bool running_ = false, build_wanted_ = false;
  std::optional<SearchFileBefore> update_;
  std::thread worker_;
};

}  // namespace desktop_store
