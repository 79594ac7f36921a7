// A restore of a backup file into the phone's SMS store, message by message in file
// order. A message of the same folder with the same delivery time is replaced: it is
// deleted once its successor is saved, so a message that fails (a wrong class, a
// full store) leaves the old copy in place. A failure stops the restore at that
// message; the ones before it stay in the store.
//
// The messages are saved in write batches (device/store/write_batch.h), each
// committed between two messages, so that a message's properties, its recipients and
// the delete of the copy it replaces are kept together or not at all: another program
// sees whole batches, a process killed part-way leaves the messages of the batches
// committed before, and a failed restore leaves exactly the messages before the one
// that failed, each whole, and that one's old copy. The look-up of the copy to replace
// and the replacing happen in one batch, which holds the store for writing, so that
// two restores of one file at once leave one copy of each message: the second waits
// for the first's batch (for as long as the store waits for a lock).
//
// When a message fails, the batch is undone and the messages it held before that one
// are redone, each committed on its own; so is every message of a batch whose commit
// fails, and the restore goes on that way. Either gives each message the outcome it
// would have had alone, and names the first that could not be stored. Without batches
// (a platform that has none) every change commits on its own, as it comes.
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
  // Puts |record| into the store; false with the text (unprefixed) in result_. With
  // |undoable| (a batch is open) a failed delete of the old copy fails the message too,
  // which the batch then undoes; without, the new copy is already kept and stays.
  bool RestoreOne(device::FolderPathCache& folders, const Record& record, bool undoable);
  // Commits |pending|, the messages restored since the last commit; when that fails,
  // redoes them. False with the prefixed text of the first that cannot be stored.
  bool Keep(device::WriteBatch& batch, device::FolderPathCache& folders, std::vector<Record>& pending);
  // The store holds nothing of |pending|: restores each again and commits it on its
  // own, as every message after them. False with the prefixed text of the first that
  // fails, whose own changes are undone.
  bool Redo(device::WriteBatch& batch, device::FolderPathCache& folders, std::vector<Record>& pending);
  // Ends the restore at message |number|, whose failure result_ holds unprefixed, once
  // the messages before it are kept; with |undo| its own changes are undone first (and
  // with them |pending|, which is redone). Always false, with the prefixed text of the
  // first message that is not stored.
  bool Stop(device::WriteBatch& batch, device::FolderPathCache& folders, std::vector<Record>& pending,
            uint32_t number, bool undo);

  std::u16string path_;
  formats::CSmsIoBase& reader_;
  std::u16string& result_;
  device::BatchLimits limits_;
  device::DeviceStoreSession session_;
};

// The worker thread's body; returns 0.
int RestoreWorker(RestoreJob& job);

}  // namespace device_jobs
