// The import job's worker: reads one backup file into the store. The window runs it
// on a thread of its own and polls the progress; the command line runs it in place.
#pragma once

#include <string>

#include "desktop/store/import.h"
#include "desktop/store/sqlite_database.h"
#include "formats/sms_io_base.h"

namespace desktop_jobs {

// Fills |progress|: current and total while it runs, then the result text ("Import
// Completed." or the failure), then done, stored with release ordering. A failed
// import leaves the store as it was.
void RunImportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     desktop_store::ImportProgress& progress);

}  // namespace desktop_jobs
