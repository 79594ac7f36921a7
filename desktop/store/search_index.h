// The search file: a full-text index of the message texts, kept in its own SQLite file
// beside the store ("db2.smsdb2" has "db2.smsdb2-search"), so that a keyword search
// reads the messages that hold the keyword instead of every message.
//
// The store itself never changes for it. The file records the store state it was built
// from (the header's change counter, which every writer in rollback-journal mode bumps,
// its page count and schema cookie, and the highest message id) and is used only while
// the store is in that state; after any write it answers nothing until rebuilt. It can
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
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

// "<store path>-search".
std::u16string SearchFilePath(std::u16string_view store_path);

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
  // Waits for the running build, if any (for tests and the command line).
  void Wait();

 private:
  std::u16string store_path_;
  std::atomic<bool> stop_{false}, running_{false};
  std::atomic<int64_t> retry_after_ms_{0};  // steady clock
  std::thread worker_;
};

}  // namespace desktop_store
