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

std::u16string AttachmentsKeptText(int64_t count, int64_t bytes) {
  // Megabytes of 10^6 bytes, rounded to one decimal.
  const int64_t tenths = (bytes + 50000) / 100000;
  return platform::DecimalText(count) + (count == 1 ? u" attachment kept (" : u" attachments kept (") +
         platform::DecimalText(tenths / 10) + u"." + platform::DecimalText(tenths % 10) + u" MB)";
}

std::u16string AttachmentsUndecodableText(int64_t count) {
  return platform::DecimalText(count) +
         (count == 1 ? u" attachment could not be decoded" : u" attachments could not be decoded");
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
    std::u16string ignored;
    io.EndRestore(file, ignored);
    if (ok) {
      progress.result = desktop_model::LoadString(desktop_model::kIdsImportCompleted) + u"\n" +
                        ImportSummary(progress.total.load(), progress.added.load(), progress.skipped.load());
      if (const int64_t kept = progress.attachments_kept.load(); kept > 0) {
        progress.result += u"\n" + AttachmentsKeptText(kept, progress.attachment_bytes.load());
      }
      if (const int64_t lost = progress.attachments_undecodable.load(); lost > 0) {
        progress.result += u"\n" + AttachmentsUndecodableText(lost);
      }
    }
  }
  progress.done.store(true, std::memory_order_release);
  return ok;
}

}  // namespace desktop_jobs
