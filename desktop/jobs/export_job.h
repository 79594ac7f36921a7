// The export job's worker: writes a set of store rows through a message-file writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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
};

// "Export Completed." or, for a row that failed, "NO.%d:" + ", " + the writer's text.
// Recipients come from |db|. The file at |path| is replaced only when the export
// completes; after a failure it keeps its old bytes (or stays absent).
void RunExportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     const ExportMessageSet& rows, ExportProgress& progress);

}  // namespace desktop_jobs
