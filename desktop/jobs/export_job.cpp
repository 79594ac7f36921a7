#include "desktop/jobs/export_job.h"

#include "desktop/store/message_queries.h"
#include "desktop/store/recipient_batch.h"
#include "desktop/ui/string_table.h"
#include "formats/record_message.h"
#include "platform/wide_text.h"

namespace desktop_jobs {

void RunExportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     const ExportMessageSet& rows, ExportProgress& progress) {
  progress.done.store(false);
  progress.current.store(0);
  progress.total.store(0);
  platform::File file;
  if (io.BeginBackup(path, file, progress.result)) {
    progress.total.store(static_cast<int32_t>(rows.size()));
    bool ok = io.ReserveHeader(file, progress.result) &&
              io.WriteTotal(file, static_cast<uint32_t>(rows.size()), progress.result);
    std::vector<int32_t> ids;
    ids.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows[i].GetInt(u"msgid"));
    desktop_store::BatchedRecipientSource recipients(db, std::move(ids));
    for (size_t i = 0; ok && i < rows.size(); ++i) {
      const int32_t number = progress.current.fetch_add(1) + 1;
      const formats::SmsMessage record = desktop_store::ReadMessageRow(rows[i]);
      std::u16string error;
      if (!io.WriteSms(file, formats::RecordMessage(record, recipients), error)) {
        progress.result = u"NO." + platform::DecimalText(number) + u":, " + error;
        ok = false;
      }
    }
    // Only a complete file takes the target's place; EndBackup discards any other.
    ok = ok && io.WriteValidate(file, progress.result) && io.PublishBackup(file, progress.result);
    std::u16string ignored;
    io.EndBackup(file, ignored);
    if (ok) progress.result = desktop_ui::LoadString(desktop_ui::kIdsExportCompleted);
  }
  progress.done.store(true, std::memory_order_release);
}

}  // namespace desktop_jobs
