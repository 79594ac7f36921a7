/*
 * Backs up the chosen special folders of the SMS store into one file through a CSmsIoBase writer.
 * Pass first counts every message of the chosen trees into total, then reserves the header and
 * writes that total. It then writes each tree with each folder before its subfolders, and ends
 * with the validation. BackupWorker publishes the file only if Pass succeeded and always calls
 * EndBackup. It stores done last, so result_ can be read once done is seen.
 */
#include "device/jobs/backup_job.h"

#include "device/jobs/job_texts.h"
#include "device/model/string_table.h"
#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/device_message_list.h"
#include "device/store/folder_tree_walk.h"

namespace device_jobs {

using device::DeviceFolder;
using device::SpecialFolderKind;

BackupJob::BackupJob(messaging::MessagingPlatform& platform, std::u16string path, formats::CSmsIoBase& writer,
                     const device_model::FolderSelection& folders, std::u16string& result)
    : path_(std::move(path)), writer_(writer), folders_(folders), result_(result), session_(platform) {
  session_.Open(device::kSmsStoreName);
}

uint32_t BackupJob::CountTree(DeviceFolder& root) {
  // A list that cannot be had counts as empty here; writing the folder reports it.
  uint32_t count = 0;
  device::FolderTreeWalk walk(root);
  while (DeviceFolder* folder = walk.Next()) {
    // A null list adds nothing; WriteTree reports that folder when it reaches it.
    if (device::DeviceMessageList* list = folder->Messages(device::kDefaultBatchSize)) count += list->Count();
    // Descend's result is ignored here; WriteTree reports a failure to get subfolders.
    walk.Descend();
  }
  return count;
}

bool BackupJob::WriteTree(platform::File& file, DeviceFolder* root) {
  if (root == nullptr) {
    // A chosen special folder that the session could not give fails here, prefixed with the
    // messages written so far.
    result_ = MessagePrefix(written.load(std::memory_order_relaxed)) + std::u16string(kGetMsgListError);
    return false;
  }
  device::FolderTreeWalk walk(*root);
  while (DeviceFolder* folder = walk.Next()) {
    // The prefix names where this folder's pass began, not the failing message.
    const std::u16string prefix = MessagePrefix(written.load(std::memory_order_relaxed));
    device::DeviceMessageList* list = folder->Messages(device::kDefaultBatchSize);
    if (list == nullptr) {
      result_ = prefix + std::u16string(kGetMsgListError);
      return false;
    }
    if (!list->Reset()) {
      result_ = prefix + std::u16string(kResetMsgListError);
      return false;
    }
    while (list->Next()) {
      // Counted before the write, so a failing message is included: failing the 8th message leaves
      // written at 8.
      written.fetch_add(1, std::memory_order_relaxed);
      if (!writer_.WriteSms(file, *list->Current(), result_)) {
        // result_ holds the writer's text; the folder prefix is put before it. With 5 Inbox
        // messages, the Sentedbox pass failing on its 3rd gives "No.5:".
        result_ = prefix + result_;
        return false;
      }
    }
    if (!walk.Descend()) {
      result_ = prefix + std::u16string(kGetSubFoldersError);
      return false;
    }
  }
  return true;
}

bool BackupJob::Pass(platform::File& file) {
  for (size_t k = 0; k < device::kSpecialFolderCount; ++k) {
    // Counted only where a folder is both chosen and present; a chosen but absent folder then
    // fails in WriteTree.
    if (!folders_.folders[k]) continue;
    if (DeviceFolder* folder = session_.SpecialFolder(static_cast<SpecialFolderKind>(k))) {
      total.fetch_add(CountTree(*folder), std::memory_order_relaxed);
    }
  }
  if (!writer_.ReserveHeader(file, result_)) return false;
  if (!writer_.WriteTotal(file, total.load(std::memory_order_relaxed), result_)) return false;
  for (size_t k = 0; k < device::kSpecialFolderCount; ++k) {
    if (!folders_.folders[k]) continue;
    if (!WriteTree(file, session_.SpecialFolder(static_cast<SpecialFolderKind>(k)))) return false;
  }
  return writer_.WriteValidate(file, result_);
}

int BackupWorker(BackupJob& job) {
  if (!job.session_.IsReady()) {
    job.result_ = device_model::LoadString(device_model::kIdsAccountInitFailed);
    job.done.store(true, std::memory_order_release);
    return 0;
  }
  // Reset on each run so the window's progress starts from zero.
  job.written.store(0, std::memory_order_relaxed);
  job.total.store(0, std::memory_order_relaxed);
  platform::File file;
  if (!job.writer_.BeginBackup(job.path_, file, job.result_)) {
    job.done.store(true, std::memory_order_release);
    return 0;
  }
  // Only a complete file takes the target's place; EndBackup discards any other.
  const bool passed = job.Pass(file) && job.writer_.PublishBackup(file, job.result_);
  std::u16string ignored;
  // EndBackup's own text goes to a scratch string so it cannot overwrite the failure text in
  // result_.
  job.writer_.EndBackup(file, ignored);
  if (passed) job.result_ = device_model::LoadString(device_model::kIdsBackupCompleted);
  job.done.store(true, std::memory_order_release);
  return 0;
}

}  // namespace device_jobs
