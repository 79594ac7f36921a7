// The import job's worker: reads one backup file into the store. The window runs it
// on a thread of its own and polls the progress; the command line runs it in place.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/import.h"
#include "desktop/store/sqlite_database.h"
#include "formats/sms_io_base.h"

namespace desktop_jobs {

// Whole: a fault anywhere in the file fails the import. Salvage: the complete messages
// before a fault in the file's bytes (a file cut short) are imported, as if the file
// ended there; every other failure still fails.
enum class ImportMode { kWhole, kSalvage };

// Fills |progress|: current and total while it runs, then the result text, then done,
// stored with release ordering. On success the result is "Import Completed." and, on a
// second line, ImportSummary of the counts; then, when the added messages brought
// attachments, AttachmentsKeptText of them, and when parts could not be decoded,
// AttachmentsUndecodableText; then a line for each thing the reader noticed
// (ReadRemarksLines) and, after a salvage that met a fault, SalvagedText. On failure
// the reason; a failure at a fault in the file's bytes adds "; N complete messages
// come before it" and sets progress.salvageable to N when N > 0. A failed import
// leaves the store as it was. Returns whether the import succeeded.
bool RunImportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     desktop_store::ImportProgress& progress, ImportMode mode = ImportMode::kWhole);

// What an import did: "8 messages read, 3 added, 5 skipped as duplicates."
std::u16string ImportSummary(int32_t read, int32_t added, int32_t skipped);
// "12 attachments kept (8.4 MB)": MB are 10^6 bytes, one decimal, rounded.
std::u16string AttachmentsKeptText(int64_t count, int64_t bytes);
// "2 attachments could not be decoded"
std::u16string AttachmentsUndecodableText(int64_t count);
// "3 dates read as seconds", "1 message with an implausible date (kept as written)",
// "2 texts cut at 1,048,576 characters": a line each for the counts that are not 0,
// each after a line feed.
std::u16string ReadRemarksLines(const formats::ReadRemarks& remarks);
// "Salvaged 1234 complete messages from before the fault (read xml error, ...)"
std::u16string SalvagedText(const formats::ReadRemarks& remarks);

}  // namespace desktop_jobs
