// What the benchmarks that run plain SQLite beside the programs' stores share.
#pragma once

#include <sqlite3.h>

#include <string>

#include "bench/bench_support.h"

namespace bench {

// Dies with |what| and the engine's text unless |rc| is SQLITE_OK, SQLITE_ROW or
// SQLITE_DONE. |db| may be null (a failed open).
inline void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    Die(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }
}

}  // namespace bench
