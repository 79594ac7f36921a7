#include "desktop/store/reading_connection.h"

#include <sqlite3.h>

#include "desktop/store/sqlite_statement.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

// The reader's page cache: a large store's clicks read a folder's range of one index and
// a conversation's entries spread over all of another, tens of MB each. Both kept, going
// back and forth between a folder and a contact reads nothing from the system again.
// The cache grows only as pages are read; a scan of the texts reads around it.
constexpr char kReaderCacheSize[] = "PRAGMA cache_size = -131072";

}  // namespace

void OpenReadingConnection(const korr::CSqliteDatabase& db, korr::CSqliteDatabase& reader, StopCheck stop,
                           void* context) {
  const char* file = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  const platform::WaitScope waits;
  reader.Open(platform::Utf8ToUtf16(file ? file : ""));
  if (reader.handle()) {
    korr::ExecuteScript(reader.handle(), kReaderCacheSize);
    sqlite3_progress_handler(reader.handle(), kStepsPerStopCheck, stop, context);
  }
}

}  // namespace desktop_store
