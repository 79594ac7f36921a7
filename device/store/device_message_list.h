// A cursor over one folder's messages: reads the folder's contents table a batch of
// rows at a time, opens the messages of the batch, and hands them out one by one.
// Only the last batch is held, so a folder of any size is walked with a bounded
// number of open messages.
//
// Owned by its folder (DeviceFolder::Messages); the messages belong to the list and
// live until the next batch is fetched, Reset, or the list is destroyed.
// Not thread-safe; used by one thread at a time like its session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/messaging/messaging.h"

namespace device {

class DeviceFolder;
class DeviceMessage;

class DeviceMessageList final {
 public:
  // The list over |folder|'s contents table with the single column PR_ENTRYID and
  // |batch_size| rows per read (10 when 0); null when the table cannot be had.
  static std::unique_ptr<DeviceMessageList> Open(DeviceFolder& folder, uint32_t batch_size);
  ~DeviceMessageList();
  DeviceMessageList(const DeviceMessageList&) = delete;
  DeviceMessageList& operator=(const DeviceMessageList&) = delete;

  // The number of rows, asked once and kept; a count of 0 (or a failed read) is asked
  // again next time.
  uint32_t Count();
  // Back to the first row, dropping the batch held. False, changing nothing, when the
  // table cannot seek.
  bool Reset();
  // The next message, opening the next batch when the held one is used up. False at
  // the end, when a batch cannot be read, or when one of its messages cannot be
  // opened: that batch is then not handed out.
  bool Next();
  // The message of the last successful Next; null before it and after Reset or a
  // failed Next. Valid until the next batch is fetched.
  DeviceMessage* Current() const { return current_; }

  uint32_t BatchSize() const { return batch_size_; }

 private:
  DeviceMessageList(DeviceFolder& folder, messaging::IMAPITable* table, uint32_t batch_size);
  void DropBatch();

  DeviceFolder& folder_;                               // borrowed; the messages' folder
  messaging::IMAPITable* table_;                       // owned reference
  uint32_t batch_size_;
  std::vector<std::unique_ptr<DeviceMessage>> batch_;  // the last batch, in row order
  size_t position_ = 0;                                // the next one of |batch_| to hand out
  uint32_t row_count_ = 0;                             // 0: not asked yet
  DeviceMessage* current_ = nullptr;
};

}  // namespace device
