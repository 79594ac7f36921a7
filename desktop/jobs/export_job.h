// The export job's worker: writes a set of store rows through a message-file writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "desktop/jobs/export_rows.h"
#include "desktop/store/sqlite_database.h"
#include "desktop/store/sqlite_row.h"
#include "formats/sms_io_base.h"

namespace desktop_jobs {

// The rows to export, in export order. Built for the job (everything, all pages) it
// holds the only references to its rows; built from the page on screen it shares
// them, and the page stays untouched while the job runs.
using ExportMessageSet = korr::CSqliteVector;

// Shared between the worker and whoever watches it: the counters are read at any
// time; the result text only after done has been seen with acquire ordering.
struct ExportProgress {
  std::atomic<int32_t> current{0};
  std::atomic<int32_t> total{0};
  std::atomic<bool> done{false};
  std::u16string result;
  // Read as |result| is: whether the export completed, and how many attachments of the
  // exported messages a text-only format left out (also named in |result|).
  bool completed = false;
  int64_t attachments_not_exported = 0;
};

// "3 attachments not exported", "1 attachment not exported".
std::u16string AttachmentsNotExportedText(int64_t count);

// "Export Completed." (followed, for a format that writes text only, by a line
// AttachmentsNotExportedText when the messages hold attachments) or, for a message
// that failed, "NO.%d:" + ", " + the writer's
// text (or the store's, for a row that could not be read). The writer holds many
// messages' bytes before writing them; a write that fails names the first message
// whose bytes were not taken, as a writer that wrote each message at once would.
// |total| is set from rows.Total() before the first row is read. Rows and recipients
// come from |db|, a batch at a time. The file at |path| is replaced only when the
// export completes; after a failure it keeps its old bytes (or stays absent).
// |held_bytes| is about how many bytes of messages the writer holds at most.
inline constexpr size_t kExportHeldBytes = size_t{1} << 20;
void RunExportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     ExportRows& rows, ExportProgress& progress, size_t held_bytes = kExportHeldBytes);
// The same over rows already loaded.
void RunExportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     const ExportMessageSet& rows, ExportProgress& progress);

}  // namespace desktop_jobs
