// A backup of the chosen special folders of the phone's SMS store into one file.
//
// The job is made on the user-interface thread (which opens the store session and
// takes the folder choice from settings.dat), run by BackupWorker on one worker
// thread, and destroyed on the user-interface thread after the worker has set done.
// The window polls written and total while the worker runs; it reads result only
// after it has seen done, which the worker stores last, with release ordering.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "device/model/settings.h"
#include "device/store/device_store_session.h"
#include "formats/sms_io_base.h"

namespace device_jobs {

class BackupJob final {
 public:
  // |writer| and |result| belong to the caller and must outlive the job.
  BackupJob(messaging::MessagingPlatform& platform, std::u16string path, formats::CSmsIoBase& writer,
            const device_model::FolderSelection& folders, std::u16string& result);
  BackupJob(const BackupJob&) = delete;
  BackupJob& operator=(const BackupJob&) = delete;

  std::atomic<uint32_t> written{0};  // messages handed to the writer so far
  std::atomic<uint32_t> total{0};    // messages counted before writing
  std::atomic<bool> done{false};

  const std::u16string& Result() const { return result_; }

 private:
  friend int BackupWorker(BackupJob& job);
  bool Pass(platform::File& file);
  // Both walk the folder and everything below it, each folder before its subfolders.
  uint32_t CountTree(device::DeviceFolder& root);
  bool WriteTree(platform::File& file, device::DeviceFolder* root);

  std::u16string path_;
  formats::CSmsIoBase& writer_;
  device_model::FolderSelection folders_;
  std::u16string& result_;
  device::DeviceStoreSession session_;
};

// The worker thread's body; returns 0.
int BackupWorker(BackupJob& job);

}  // namespace device_jobs
