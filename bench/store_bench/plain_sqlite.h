// Plain SQLite on the store's files, through the engine's C interface alone: the
// baselines the store bench sets its figures beside, the big store's fast filling, and
// what it reads of a search file to compare two of them. Every failure ends the run
// with the engine's text (bench::Die).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_sqlite.h"
#include "bench/store_bench/messages.h"

namespace store_bench {

using bench::Check;

// Rows inserted as the import inserts them, with the import's own statement texts, so
// that the engine does the same work for both: one transaction, one prepared statement
// per table. The store file must exist with the store's tables.
class PlainInserter {
 public:
  explicit PlainInserter(const fs::path& store);
  ~PlainInserter();
  PlainInserter(const PlainInserter&) = delete;
  PlainInserter& operator=(const PlainInserter&) = delete;

  void Insert(const RowSet& rows);
  void Commit();

 private:
  void Step(sqlite3_stmt* s);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* message_ = nullptr;
  sqlite3_stmt* recipient_ = nullptr;
};

// Opens |store| with the engine alone, |flags| as sqlite3_open_v2 takes them; the
// caller closes it.
sqlite3* OpenPlain(const fs::path& store, int flags);

int64_t CountRows(const fs::path& store, const char* table);

// The baseline of every query figure: one scan of the table, as a keyword no message
// holds costs, on |db|, which the caller keeps open. Seconds.
double OneScan(sqlite3* db);

// A plain copy of a store, synced so that its pages do not drain into the next
// measurement (the import's commit syncs the same file).
void CopyStore(const fs::path& from, const fs::path& to);

// What a search file records and its list order, for comparing an updated file with a
// build.
std::string SearchFileDigest(const fs::path& search_file);

}  // namespace store_bench
