#include "desktop/jobs/import_job.h"

#include "desktop/ui/string_table.h"

namespace desktop_jobs {

void RunImportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     desktop_store::ImportProgress& progress) {
  progress.current.store(0);
  progress.total.store(0);
  progress.done.store(false);
  platform::File file;
  if (io.BeginRestore(path, file, progress.result)) {
    const bool ok = desktop_store::ImportMessages(db, io, file, progress);
    std::u16string ignored;
    io.EndRestore(file, ignored);
    if (ok) progress.result = desktop_ui::LoadString(desktop_ui::kIdsImportCompleted);
  }
  progress.done.store(true, std::memory_order_release);
}

}  // namespace desktop_jobs
