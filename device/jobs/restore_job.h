// A restore of a backup file into the phone's SMS store, message by message in file
// order. A message of the same folder with the same delivery time is replaced: it is
// deleted once its successor is saved, so a message that fails (a wrong class, a
// full store) leaves the old copy in place. A failure stops the restore at that
// message; the ones before it stay in the store.
//
// Threads and hand-over as for BackupJob: made and destroyed on the user-interface
// thread, run by RestoreWorker, result readable once done is seen (acquire).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "device/store/device_store_session.h"
#include "formats/sms_io_base.h"

namespace device_jobs {

class RestoreJob final {
 public:
  // |reader| and |result| belong to the caller and must outlive the job.
  RestoreJob(messaging::MessagingPlatform& platform, std::u16string path, formats::CSmsIoBase& reader,
             std::u16string& result);
  RestoreJob(const RestoreJob&) = delete;
  RestoreJob& operator=(const RestoreJob&) = delete;

  std::atomic<uint32_t> index{0};  // 1-based number of the message being restored
  std::atomic<uint32_t> total{0};  // message count read from the file
  std::atomic<bool> done{false};

  const std::u16string& Result() const { return result_; }

 private:
  friend int RestoreWorker(RestoreJob& job);
  bool Pass(platform::File& file);
  bool RestoreOne(platform::File& file);

  std::u16string path_;
  formats::CSmsIoBase& reader_;
  std::u16string& result_;
  device::DeviceStoreSession session_;
};

// The worker thread's body; returns 0.
int RestoreWorker(RestoreJob& job);

}  // namespace device_jobs
