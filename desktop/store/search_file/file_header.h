// The first 100 bytes of a database file, as the engine that has it open reads them:
// through the connection's own file handle, since a second handle on the file would drop
// the connection's locks when closed, and on a search file through the page checks.
// Read for the store's change counter and for the search file's page count. Internal to
// the search file; on the connection's thread.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace desktop_store::search_file {

struct FileHeader {
  sqlite3_file* file = nullptr;   // the connection's, owned by it
  bool has_magic = false;         // starts with the engine's "SQLite format 3"
  bool rollback_journal = false;  // read and write versions 1: not WAL mode
  int64_t page_size = 0;
  int64_t counter = 0;            // the change counter, moved by every commit
  int64_t pages = 0;              // the page count
  int64_t schema_cookie = 0;
  // The counter and the page count describe the file: the version-valid-for number
  // equals the counter, which a writer that left the page count stale does not leave.
  bool current = false;
};

// Reads the header of the main file of |db|: false when the connection has no file or
// the read fails (on a search file, also when the first page fails its check).
bool ReadFileHeader(sqlite3* db, FileHeader& header);

}  // namespace desktop_store::search_file
