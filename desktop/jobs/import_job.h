// The import job's worker: reads one backup file into the store. The window runs it
// on a thread of its own and polls the progress; the command line runs it in place.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/import.h"
#include "desktop/store/sqlite_database.h"
#include "formats/sms_io_base.h"

namespace desktop_jobs {

// Fills |progress|: current and total while it runs, then the result text, then done,
// stored with release ordering. On success the result is "Import Completed." and, on a
// second line, ImportSummary of the counts, and on a third, when the file held parts no
// message can keep, AttachmentsNotKeptText of their number; on failure the reason. A failed import
// leaves the store as it was. Returns whether the import succeeded.
bool RunImportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     desktop_store::ImportProgress& progress);

// What an import did: "8 messages read, 3 added, 5 skipped as duplicates."
std::u16string ImportSummary(int32_t read, int32_t added, int32_t skipped);
// "12 attachments not kept"
std::u16string AttachmentsNotKeptText(uint64_t count);

}  // namespace desktop_jobs
