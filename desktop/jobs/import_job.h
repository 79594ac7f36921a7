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
// second line, ImportSummary of the counts; then, when the added messages brought
// attachments, AttachmentsKeptText of them, and when parts could not be decoded,
// AttachmentsUndecodableText; on failure the reason. A failed import leaves the store
// as it was. Returns whether the import succeeded.
bool RunImportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     desktop_store::ImportProgress& progress);

// What an import did: "8 messages read, 3 added, 5 skipped as duplicates."
std::u16string ImportSummary(int32_t read, int32_t added, int32_t skipped);
// "12 attachments kept (8.4 MB)": MB are 10^6 bytes, one decimal, rounded.
std::u16string AttachmentsKeptText(int64_t count, int64_t bytes);
// "2 attachments could not be decoded"
std::u16string AttachmentsUndecodableText(int64_t count);

}  // namespace desktop_jobs
