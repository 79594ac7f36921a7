/*
 * Opens the search file's own connections and reads the engine's failures on them:
 * OpenSearchConnection registers the checking layer before any path goes through it, and
 * SaysDamaged sorts a connection's last error into damage or not.
 */
#include "desktop/store/search_file/connection.h"

#include "desktop/store/search_file/checked_pages.h"
#include "desktop/store/sqlite_database.h"
#include "platform/wide_text.h"

namespace desktop_store::search_file {

Connection OpenFile(const std::string& path, int flags, const char* vfs) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
  // Wrapped before rc is checked because the engine can hand back a handle even when the open
  // fails, and the Connection closes it when null is returned.
  Connection c(db);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db, korr::kBusyTimeoutMs);
  return c;
}

Connection OpenSearchConnection(const std::string& path, int flags) {
  if (!RegisterCheckedPages()) return nullptr;
  return OpenFile(path, flags, kCheckedPagesVfs);
}

bool SaysDamaged(sqlite3* db) {
  if (!db) return false;
  const int rc = sqlite3_extended_errcode(db);
  // Masking with 0xFF counts every extended SQLITE_CORRUPT code, alongside the page layer's
  // SQLITE_IOERR_DATA and a short read.
  return rc == SQLITE_IOERR_DATA || rc == SQLITE_IOERR_SHORT_READ || (rc & 0xFF) == SQLITE_CORRUPT ||
         rc == SQLITE_NOTADB;
}

std::u16string EngineText(sqlite3* db, const char* what) {
  std::string text = what;
  if (db) {
    text += ": ";
    text += sqlite3_errmsg(db);
  }
  return platform::Utf8ToUtf16(text);
}

}  // namespace desktop_store::search_file
