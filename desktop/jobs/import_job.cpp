#include "desktop/jobs/import_job.h"

#include "desktop/model/string_table.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace desktop_jobs {

std::u16string ImportSummary(int32_t read, int32_t added, int32_t skipped) {
  return platform::DecimalText(read) + (read == 1 ? u" message read, " : u" messages read, ") +
         platform::DecimalText(added) + u" added, " + platform::DecimalText(skipped) +
         u" skipped as duplicates.";
}

std::u16string AttachmentsNotKeptText(uint64_t count) {
  return platform::DecimalText(static_cast<int64_t>(count)) + (count == 1 ? u" attachment not kept" : u" attachments not kept");
}

bool RunImportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     desktop_store::ImportProgress& progress) {
  const platform::WaitScope waits;
  progress.current.store(0);
  progress.total.store(0);
  progress.done.store(false);
  platform::File file;
  bool ok = false;
  if (io.BeginRestore(path, file, progress.result)) {
    ok = desktop_store::ImportMessages(db, io, file, progress);
    // Counted by the reader, which EndRestore lets go.
    const uint64_t not_kept = io.AttachmentsNotKept();
    std::u16string ignored;
    io.EndRestore(file, ignored);
    if (ok) {
      progress.result = desktop_model::LoadString(desktop_model::kIdsImportCompleted) + u"\n" +
                        ImportSummary(progress.total.load(), progress.added.load(), progress.skipped.load());
      if (not_kept > 0) progress.result += u"\n" + AttachmentsNotKeptText(not_kept);
    }
  }
  progress.done.store(true, std::memory_order_release);
  return ok;
}

}  // namespace desktop_jobs
