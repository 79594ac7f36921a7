// Answering a keyword from the search file (format.h): the ids of the messages whose
// text is `like '%keyword%'`, in list order, exactly as the statement finds them.
//
// Every page an answer reads is checked (checked_pages.h), and a damaged page fails the
// search, which then scans. On every use, the file is also the one opened (device,
// inode, size and times unchanged, or it is opened anew), and it answers only for the
// store in the state it records (store_state.h). A file found damaged is not used again
// by this process. Where a SearchFileBuilder keeps the file (the window), searches use it
// only once this process wrote it or read every page of it (builder.h); until then they
// scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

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

}  // namespace desktop_store
