#include "device/jobs/restore_job.h"

#include <algorithm>

#include "device/app/string_table.h"
#include "device/jobs/job_texts.h"
#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/folder_path.h"
#include "platform/file_time.h"

namespace device_jobs {

RestoreJob::RestoreJob(messaging::MessagingPlatform& platform, std::u16string path, formats::CSmsIoBase& reader,
                       std::u16string& result)
    : path_(std::move(path)), reader_(reader), result_(result), session_(platform) {
  session_.Open(device::kSmsStoreName);
}

bool RestoreJob::RestoreOne(platform::File& file) {
  formats::SmsMessage record;
  formats::RecipientList recipients;
  if (!reader_.ReadSms(file, record, recipients, result_)) return false;

  // Owns the folder unless it is a special folder, which stays the session's.
  const device::ResolvedFolder resolved = device::ResolveFolderPath(session_, record.Folder);
  if (!resolved) {
    result_ = WithReason(CreateFolderError(record.Folder), resolved.error);
    return false;
  }
  device::DeviceFolder& folder = *resolved.folder;

  // Everything that can still fail comes before the old copy goes, and the old copy
  // goes only once the new one is saved: a record that cannot be restored costs the
  // phone nothing.
  if (record.MsgClass != kSmsMessageClass) {
    result_ = std::u16string(kUnknownClassError);
    return false;
  }
  std::unique_ptr<device::DeviceMessage> message = folder.NewMessage();
  if (message == nullptr) {
    result_ = WithReason(kCreateMessageError, folder.LastError());
    return false;
  }
  message->SetModifyTime(platform::JoinFileTime(record.LWMTime, record.HWMTime));
  message->SetDeliveryTime(platform::JoinFileTime(record.LWDTime, record.HWDTime));
  message->SetFlags(record.MsgFlag);
  message->SetSize(record.MsgSize);
  // A new message whose recipient table cannot be read gets none rather than failing.
  if (formats::RecipientList* list = message->Recipients()) {
    for (auto& recipient : recipients) list->push_back(std::move(recipient));
  }
  message->SetSenderName(std::move(record.Sender));
  message->SetSenderAddress(std::move(record.SendAddress));
  message->SetText(std::move(record.Subject));
  // Looked for before the save, so that the new message cannot be taken for it.
  std::unique_ptr<device::DeviceMessage> existing = folder.FindByDeliveryTime(message->DeliveryTime());
  if (!message->Save()) {
    result_ = WithReason(kSaveSmsError, message->LastError());
    return false;
  }
  // A failed delete is not an error.
  if (existing) existing->DeleteFromFolder();
  return true;
}

bool RestoreJob::Pass(platform::File& file) {
  if (!reader_.ReadValidate(file, result_)) return false;
  uint32_t count = 0;
  if (!reader_.ReadTotal(file, count, result_)) return false;
  total.store(count, std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = i + 1;
    index.store(number, std::memory_order_relaxed);
    if (!RestoreOne(file)) {
      result_ = MessagePrefix(number) + result_;
      return false;
    }
  }
  return true;
}

int RestoreWorker(RestoreJob& job) {
  if (!job.session_.IsReady()) {
    job.result_ = device_app::LoadString(device_app::kIdsAccountInitFailed);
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
  if (passed) job.result_ = device_app::LoadString(device_app::kIdsRestoreCompleted);
  job.done.store(true, std::memory_order_release);
  return 0;
}

}  // namespace device_jobs
