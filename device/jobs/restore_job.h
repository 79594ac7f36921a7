// A restore of a backup file into the phone's SMS store, message by message in file
// order. A message of the same folder with the same delivery time is replaced: it is
// deleted once its successor is saved, so a message that fails (a wrong class, a
// full store) leaves the old copy in place. A failure stops the restore at that
// message; the ones before it stay in the store.
//
// The messages are saved in write batches (device/store/write_batch.h), each
// committed between two messages: another program sees whole batches, a process killed
// part-way leaves the messages of the batches committed before, each whole, and a
// failure stops the restore with the messages before it kept, as without batches.
// The look-up of the copy to replace and the replacing happen in one batch, which
// holds the store for writing, so that two restores of one file at once leave one
// copy of each message: the second waits for the first's batch (for as long as the
// store waits for a lock).
// When the store loses an open batch (a full phone), its messages are redone one commit
// at a time and the restore goes on that way, which gives each the outcome it would
// have had without batches.
//
// Threads and hand-over as for BackupJob: made and destroyed on the user-interface
// thread, run by RestoreWorker, result readable once done is seen (acquire).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "device/store/device_store_session.h"
#include "device/store/folder_path.h"
#include "device/store/write_batch.h"
#include "formats/sms_io_base.h"

namespace device_jobs {

class RestoreJob final {
 public:
  // |reader| and |result| belong to the caller and must outlive the job.
  // |limits| says how many messages a batch takes at most.
  RestoreJob(messaging::MessagingPlatform& platform, std::u16string path, formats::CSmsIoBase& reader,
             std::u16string& result, device::BatchLimits limits = {});
  RestoreJob(const RestoreJob&) = delete;
  RestoreJob& operator=(const RestoreJob&) = delete;

  std::atomic<uint32_t> index{0};  // 1-based number of the message being restored
  std::atomic<uint32_t> total{0};  // message count read from the file
  std::atomic<bool> done{false};

  const std::u16string& Result() const { return result_; }

 private:
  // One record of the file with its number, kept until its batch is committed.
  struct Record {
    uint32_t number = 0;
    formats::SmsMessage message;
    formats::RecipientList recipients;
  };

  friend int RestoreWorker(RestoreJob& job);
  bool Pass(platform::File& file);
  // Puts |record| into the store; false with the text (unprefixed) in result_.
  bool RestoreOne(device::FolderPathCache& folders, const Record& record);
  // After the store lost the open batch: stops batching and restores |pending| again,
  // one commit at a time. False with the prefixed text of the first that fails.
  bool Redo(device::WriteBatch& batch, device::FolderPathCache& folders, std::vector<Record>& pending);

  std::u16string path_;
  formats::CSmsIoBase& reader_;
  std::u16string& result_;
  device::BatchLimits limits_;
  device::DeviceStoreSession session_;
};

// The worker thread's body; returns 0.
int RestoreWorker(RestoreJob& job);

}  // namespace device_jobs
