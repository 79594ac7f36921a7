#include "desktop/jobs/export_job.h"

#include "desktop/jobs/stored_mms.h"
#include "desktop/model/string_table.h"
#include "desktop/store/message_parts.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/recipient_batch.h"
#include "formats/record_message.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace desktop_jobs {
namespace {

std::u16string Numbered(uint32_t number, const std::u16string& error) {
  return u"NO." + platform::DecimalText(static_cast<int32_t>(number)) + u":, " + error;
}

// The text for message |number| failing with |error|. The writer may still hold the
// bytes of messages before it; if the system refuses one of those, that message is
// the first whose bytes were not taken, and its failure is the one reported.
std::u16string FailureAt(formats::CSmsIoBase& io, uint32_t number, const std::u16string& error) {
  std::u16string ignored;
  io.FlushHeld(ignored);
  const uint32_t untaken = io.UntakenMessage();
  if (untaken != 0 && untaken < number) return Numbered(untaken, io.UntakenError());
  return Numbered(number, error);
}

// Every row through WriteSms, a batch of rows at a time.
bool WriteBatches(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, platform::File& file, ExportRows& rows,
                  ExportProgress& progress) {
  korr::CSqliteVector batch;
  // One batch's multimedia content at a time, its data streamed part by part.
  StoredMmsBatch mms(db);
  for (;;) {
    std::u16string read_error;
    const bool read = rows.NextBatch(batch, read_error);
    if (read && batch.empty()) return true;
    std::vector<int64_t> ids;
    ids.reserve(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) ids.push_back(batch[i].GetInt64(u"msgid"));
    std::u16string error;
    if (io.WritesParts() && !mms.Load(ids, error)) {
      progress.result = FailureAt(io, static_cast<uint32_t>(progress.current.load() + 1), error);
      return false;
    }
    desktop_store::BatchedRecipientSource recipients(db, std::move(ids));
    for (size_t i = 0; i < batch.size(); ++i) {
      const uint32_t number = static_cast<uint32_t>(progress.current.fetch_add(1) + 1);
      const formats::SmsMessage record = desktop_store::ReadMessageRow(batch[i]);
      const formats::OutgoingMms* content = io.WritesParts() ? mms.Of(batch[i].GetInt64(u"msgid")) : nullptr;
      if (!io.WriteSms(file, formats::RecordMessage(record, recipients, content), error)) {
        progress.result = FailureAt(io, number, error);
        return false;
      }
    }
    if (!read) {
      progress.result = FailureAt(io, static_cast<uint32_t>(progress.current.load() + 1), read_error);
      return false;
    }
  }
}

// The stored rows straight from the statements to the writer's bytes: no row maps, no
// UTF-16 texts. The same bytes and failures as WriteBatches.
bool WriteDirect(formats::CSmsIoBase& io, formats::Utf8MessageWriter& writer, desktop_store::ExportReader& rows,
                 ExportProgress& progress) {
  desktop_store::Utf8Row row;
  for (;;) {
    bool end = false;
    std::u16string error;
    if (!rows.NextUtf8(row, end, error)) {
      progress.result = FailureAt(io, static_cast<uint32_t>(progress.current.load() + 1), error);
      return false;
    }
    if (end) return true;
    const uint32_t number = static_cast<uint32_t>(progress.current.fetch_add(1) + 1);
    if (!rows.RecipientsUtf8(row, error) || !writer.WriteUtf8Sms(row.message, row.recipients, error)) {
      progress.result = FailureAt(io, number, error);
      return false;
    }
  }
}

}  // namespace

std::u16string AttachmentsNotExportedText(int64_t count) {
  return desktop_model::CountText(count, u"attachment not exported", u"attachments not exported");
}

void RunExportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     ExportRows& rows, ExportProgress& progress, size_t held_bytes) {
  const platform::WaitScope waits;
  progress.done.store(false);
  progress.current.store(0);
  progress.total.store(0);
  progress.completed = false;
  progress.attachments_not_exported = 0;
  platform::File file;
  io.HoldMessages(held_bytes);
  if (io.BeginBackup(path, file, progress.result)) {
    const size_t total = rows.Total();
    progress.total.store(static_cast<int32_t>(total));
    bool ok = io.ReserveHeader(file, progress.result) &&
              io.WriteTotal(file, static_cast<uint32_t>(total), progress.result);
    if (ok && !io.WritesParts()) {
      // Counted before writing, in one pass over the parts: the text formats cannot
      // carry them, and the result says so.
      std::vector<int64_t> ids;
      rows.MessageIds(ids);
      if (!desktop_store::CountAttachments(db, ids, progress.attachments_not_exported)) {
        progress.result = Numbered(1, u"read parts error, " + db.LastError());
        ok = false;
      }
    }
    if (ok) {
      formats::Utf8MessageWriter* direct = io.Utf8Writer();
      auto* stored = dynamic_cast<StoredRows*>(&rows);
      ok = direct && stored && desktop_store::ExportReader::ReadsRecipientsByIndex(db)
               ? WriteDirect(io, *direct, stored->reader(), progress)
               : WriteBatches(db, io, file, rows, progress);
    }
    if (ok && !io.FlushHeld(progress.result)) {
      if (io.UntakenMessage() != 0) progress.result = Numbered(io.UntakenMessage(), progress.result);
      ok = false;
    }
    // Only a complete file takes the target's place; EndBackup discards any other.
    ok = ok && io.WriteValidate(file, progress.result) && io.PublishBackup(file, progress.result);
    std::u16string ignored;
    io.EndBackup(file, ignored);
    if (ok) {
      progress.result = desktop_model::LoadString(desktop_model::kIdsExportCompleted);
      if (progress.attachments_not_exported > 0) {
        progress.result += u"\n" + AttachmentsNotExportedText(progress.attachments_not_exported);
      }
      progress.completed = true;
    }
  }
  progress.done.store(true, std::memory_order_release);
}

void RunExportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     const ExportMessageSet& rows, ExportProgress& progress) {
  LoadedRows loaded(rows);
  RunExportWorker(db, path, io, loaded, progress);
}

}  // namespace desktop_jobs
