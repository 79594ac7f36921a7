// A connection's setting changed for a while, such as its page cache or its memory map
// for one large job. Only the connection changes, never the file; the old value is back
// when the object goes. Errors leave the connection's last error alone: a setting the
// engine refuses only costs speed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "desktop/store/sqlite_statement.h"

namespace desktop_store {

class ScopedPragma {
 public:
  ScopedPragma(sqlite3* db, const char* name, int64_t value) : db_(db), name_(name) {
    {
      korr::SqliteStatement read(db_, "PRAGMA " + name_);
      if (read.ok() && read.Step() == 1) {
        old_ = read.Int(0);
        changed_ = true;
      }
    }
    if (changed_) Set(value);
  }
  ~ScopedPragma() {
    if (changed_) Set(old_);
  }
  ScopedPragma(const ScopedPragma&) = delete;
  ScopedPragma& operator=(const ScopedPragma&) = delete;

 private:
  void Set(int64_t value) {
    korr::ExecuteScript(db_, ("PRAGMA " + name_ + " = " + std::to_string(value)).c_str());
  }

  sqlite3* db_;
  std::string name_;
  int64_t old_ = 0;
  bool changed_ = false;
};

// The connection reads its file through a memory map while the object lives: pages come
// from the system's own cached copies, without a system call or a copy each, and bypass
// the connection's page cache. For reads that pass once over much of the file.
class ScopedMemoryMap {
 public:
  explicit ScopedMemoryMap(sqlite3* db) : map_(db, "mmap_size", kWholeFile) {}

 private:
  static constexpr int64_t kWholeFile = int64_t{1} << 40;  // the engine caps it at its own limit
  ScopedPragma map_;
};

}  // namespace desktop_store
