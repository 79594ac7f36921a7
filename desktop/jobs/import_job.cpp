/*
 * Builds the summary lines of an import and runs one import into the store, publishing its outcome
 * through ImportProgress. The worker resets the progress, opens the file with BeginRestore, tells
 * the reader whether to salvage, and hands the reading to ImportMessages. It then copies the
 * reader's remarks and closes the file. The result text is composed from the counters and remarks
 * only after that. Done is stored with release ordering as the last step, so a watcher that sees
 * done with acquire ordering also sees the finished text.
 */
#include "desktop/jobs/import_job.h"

#include <algorithm>
#include <cstdint>

#include "desktop/model/string_table.h"
#include "formats/android_xml_reader.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace desktop_jobs {
namespace {

// "1,048,576"
std::u16string Grouped(uint64_t value) {
  std::u16string digits = platform::DecimalText(static_cast<int64_t>(value));
  // Inserts a comma before every third digit from the right while more than three digits remain:
  // "1048576" gets one at 4 ("1048,576"), then at 1 ("1,048,576"), and stops.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, u",");
  return digits;
}

// Whether the import failed at the reader's fault, not at the store or elsewhere: its
// text is the fault's, at the message after the complete ones.
bool FailedAtFault(const std::u16string& result, const formats::ReadRemarks& remarks) {
  return !remarks.fault.empty() &&
         result == u"No." + platform::DecimalText(static_cast<int64_t>(remarks.complete_before_fault + 1)) + u":" +
                       remarks.fault;
}

}  // namespace

std::u16string ImportSummary(int32_t read, int32_t added, int32_t skipped) {
  return desktop_model::CountText(read, u"message read, ", u"messages read, ") + platform::DecimalText(added) + u" added, " + platform::DecimalText(skipped) +
         u" skipped as duplicates.";
}

std::u16string AttachmentsKeptText(int64_t count, int64_t bytes) {
  // Megabytes of 10^6 bytes, rounded to one decimal.
  const int64_t tenths = (bytes + 50000) / 100000;
  // 8,400,000 bytes give 84 tenths, "8.4 MB"; 49,999 bytes give 0 tenths, "0.0 MB".
  return desktop_model::CountText(count, u"attachment kept (", u"attachments kept (") + platform::DecimalText(tenths / 10) + u"." + platform::DecimalText(tenths % 10) + u" MB)";
}

std::u16string AttachmentsUndecodableText(int64_t count) {
  return desktop_model::CountText(count, u"attachment could not be decoded", u"attachments could not be decoded");
}

std::u16string ReadRemarksLines(const formats::ReadRemarks& remarks) {
  std::u16string lines;
  if (remarks.dates_in_seconds > 0) {
    lines += u"\n" + desktop_model::CountText(remarks.dates_in_seconds, u"date read as seconds", u"dates read as seconds");
  }
  if (remarks.implausible_dates > 0) {
    lines += u"\n" + desktop_model::CountText(remarks.implausible_dates, u"message with an implausible date (kept as written)",
                           u"messages with an implausible date (kept as written)");
  }
  if (remarks.texts_cut > 0) {
    const std::u16string limit = Grouped(formats::AndroidXmlReader::kMaxTextUnits);
    lines += u"\n" + desktop_model::CountText(remarks.texts_cut, u"text cut at " + limit + u" characters",
                           u"texts cut at " + limit + u" characters");
  }
  return lines;
}

std::u16string SalvagedText(const formats::ReadRemarks& remarks) {
  return u"Salvaged " +
         desktop_model::CountText(remarks.complete_before_fault, u"complete message", u"complete messages") +
         u" from before the fault (" + remarks.fault + u")";
}

bool RunImportWorker(korr::CSqliteDatabase& db, const std::u16string& path, formats::CSmsIoBase& io,
                     desktop_store::ImportProgress& progress, ImportMode mode) {
  const platform::WaitScope waits;
  // Reset so a progress object reused from an earlier run starts at zero and reads as not done.
  progress.current.store(0);
  progress.total.store(0);
  progress.done.store(false);
  progress.salvageable = 0;
  platform::File file;
  bool ok = false;
  if (io.BeginRestore(path, file, progress.result)) {
    // Set before ImportMessages starts reading, since it decides whether a fault ends the import
    // or ends the file.
    io.SalvageBeforeFault(mode == ImportMode::kSalvage);
    ok = desktop_store::ImportMessages(db, io, file, progress);
    const formats::ReadRemarks remarks = io.Remarks();
    std::u16string ignored;
    // The close's own error goes to a discarded string so it never replaces the result
    // ImportMessages left.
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
      progress.result += ReadRemarksLines(remarks);
      if (!remarks.fault.empty()) progress.result += u"\n" + SalvagedText(remarks);
    } else if (mode == ImportMode::kWhole && FailedAtFault(progress.result, remarks) &&
               remarks.complete_before_fault > 0) {
      // Only a whole import whose text is exactly the reader's fault text, with at least one
      // complete message before it, offers a salvage; the count is capped to fit the int32 field.
      progress.salvageable = static_cast<int32_t>(std::min<uint64_t>(remarks.complete_before_fault, INT32_MAX));
      progress.result += u"; " + desktop_model::CountText(remarks.complete_before_fault, u"complete message comes before it",
                                       u"complete messages come before it");
    }
  }
  progress.done.store(true, std::memory_order_release);
  return ok;
}

}  // namespace desktop_jobs
