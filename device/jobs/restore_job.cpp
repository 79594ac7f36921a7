#include "device/jobs/restore_job.h"

#include <algorithm>

#include "device/jobs/job_texts.h"
#include "device/model/string_table.h"
#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/folder_path.h"
#include "platform/file_time.h"

namespace device_jobs {

RestoreJob::RestoreJob(messaging::MessagingPlatform& platform, std::u16string path, formats::CSmsIoBase& reader,
                       std::u16string& result, device::BatchLimits limits)
    : path_(std::move(path)), reader_(reader), result_(result), limits_(limits), session_(platform) {
  session_.Open(device::kSmsStoreName);
}

bool RestoreJob::RestoreOne(device::FolderPathCache& folders, const Record& record, bool undoable) {
  const formats::SmsMessage& source = record.message;
  // Owns the folder unless it is a special folder, which stays the session's.
  const device::ResolvedFolder& resolved = folders.Resolve(source.Folder);
  if (!resolved) {
    result_ = WithReason(CreateFolderError(source.Folder), resolved.error);
    return false;
  }
  device::DeviceFolder& folder = *resolved.folder;

  // Everything that can still fail comes before the old copy goes, and the old copy
  // goes only once the new one is saved: a record that cannot be restored costs the
  // phone nothing.
  if (source.MsgClass != kSmsMessageClass) {
    result_ = std::u16string(kUnknownClassError);
    return false;
  }
  std::unique_ptr<device::DeviceMessage> message = folder.NewMessage();
  if (message == nullptr) {
    result_ = WithReason(kCreateMessageError, folder.LastError());
    return false;
  }
  message->SetModifyTime(platform::JoinFileTime(source.LWMTime, source.HWMTime));
  message->SetDeliveryTime(platform::JoinFileTime(source.LWDTime, source.HWDTime));
  message->SetFlags(source.MsgFlag);
  message->SetSize(source.MsgSize);
  // A new message whose recipient table cannot be read gets none rather than failing.
  if (formats::RecipientList* list = message->Recipients()) {
    for (const auto& recipient : record.recipients) {
      list->push_back(std::make_unique<formats::SmsRecipient>(*recipient));
    }
  }
  message->SetSenderName(source.Sender);
  message->SetSenderAddress(source.SendAddress);
  message->SetText(source.Subject);
  // Looked for before the save, so that the new message cannot be taken for it.
  std::unique_ptr<device::DeviceMessage> existing = folder.FindByDeliveryTime(message->DeliveryTime());
  if (!message->Save()) {
    result_ = WithReason(kSaveSmsError, message->LastError());
    return false;
  }
  if (existing && !existing->DeleteFromFolder() && undoable) {
    // Both copies would stay: the new one goes instead.
    result_ = WithReason(kSaveSmsError, existing->LastError());
    return false;
  }
  return true;
}

bool RestoreJob::Keep(device::WriteBatch& batch, device::FolderPathCache& folders, std::vector<Record>& pending) {
  if (!batch.Commit()) return Redo(batch, folders, pending);
  pending.clear();
  return true;
}

bool RestoreJob::Redo(device::WriteBatch& batch, device::FolderPathCache& folders, std::vector<Record>& pending) {
  batch.CommitEachMessage();
  folders.Forget();  // a folder made since the last commit is gone
  for (const Record& record : pending) {
    if (!RestoreOne(folders, record, true)) {
      result_ = MessagePrefix(record.number) + result_;
      batch.Discard();
      return false;
    }
    if (!batch.Commit()) {
      result_ = MessagePrefix(record.number) + WithReason(kSaveSmsError, batch.LastError());
      return false;
    }
  }
  pending.clear();
  return true;
}

bool RestoreJob::Stop(device::WriteBatch& batch, device::FolderPathCache& folders, std::vector<Record>& pending,
                      uint32_t number, bool undo) {
  const std::u16string failure = MessagePrefix(number) + result_;
  if (undo && batch.Active()) {
    // Its changes go with those of the batch since the last commit, which are redone.
    // A store that cannot undo is not asked for more.
    if (batch.Discard() && !Redo(batch, folders, pending)) return false;
  } else if (!Keep(batch, folders, pending)) {
    return false;
  }
  result_ = failure;
  return false;
}

bool RestoreJob::Pass(platform::File& file) {
  if (!reader_.ReadValidate(file, result_)) return false;
  uint32_t count = 0;
  if (!reader_.ReadTotal(file, count, result_)) return false;
  total.store(count, std::memory_order_relaxed);
  device::FolderPathCache folders(session_);
  device::WriteBatch batch(session_.Platform(), limits_);
  std::vector<Record> pending;  // restored since the batch's last commit
  for (uint32_t i = 0; i < count; ++i) {
    Record record;
    record.number = i + 1;
    index.store(record.number, std::memory_order_relaxed);
    if (!reader_.ReadSms(file, record.message, record.recipients, result_)) {
      return Stop(batch, folders, pending, record.number, false);
    }
    if (!RestoreOne(folders, record, batch.Active())) return Stop(batch, folders, pending, record.number, true);
    if (!batch.Active()) continue;
    pending.push_back(std::move(record));
    if (batch.MessageDone() && !Keep(batch, folders, pending)) return false;
  }
  if (!Keep(batch, folders, pending)) return false;
  batch.End();
  return true;
}

int RestoreWorker(RestoreJob& job) {
  if (!job.session_.IsReady()) {
    job.result_ = device_model::LoadString(device_model::kIdsAccountInitFailed);
    job.done.store(true, std::memory_order_release);
    return 0;
  }
  job.index.store(0, std::memory_order_relaxed);
  job.total.store(0, std::memory_order_relaxed);
  platform::File file;
  if (!job.reader_.BeginRestore(job.path_, file, job.result_)) {
    job.done.store(true, std::memory_order_release);
    return 0;
  }
  const bool passed = job.Pass(file);
  std::u16string ignored;
  job.reader_.EndRestore(file, ignored);
  if (passed) job.result_ = device_model::LoadString(device_model::kIdsRestoreCompleted);
  job.done.store(true, std::memory_order_release);
  return 0;
}

}  // namespace device_jobs
