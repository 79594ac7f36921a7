/*
 * Pages through a folder's messages: Open gets the folder's contents table with only the entry id
 * column, and Next reads up to batch_size rows at a time, opens each as a DeviceMessage and hands
 * them out one by one through current_. The batch owns those messages, so the current one lives
 * until the next batch is read, Reset or destruction. Reset seeks back to the start; Count asks
 * the table once and keeps a nonzero answer.
 */
#include "device/store/device_message_list.h"

#include <algorithm>
#include <limits>

#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/device_store_session.h"
#include "device/store/platform_memory.h"

namespace device {

using namespace messaging;

std::unique_ptr<DeviceMessageList> DeviceMessageList::Open(DeviceFolder& folder, uint32_t batch_size) {
  // A folder without a handle gives no list; a batch size of 0 becomes 10, and the list takes over
  // the table's reference.
  if (!folder.Handle()) return nullptr;
  Ref<IMAPITable> table;
  if (folder.Handle()->GetContentsTable(0, table.put()) != MAPI_OK) return nullptr;
  const PropTag columns[] = {PR_ENTRYID};
  if (table->SetColumns(columns, 0) != MAPI_OK) return nullptr;
  return std::unique_ptr<DeviceMessageList>(
      new DeviceMessageList(folder, table.release(), batch_size == 0 ? kDefaultBatchSize : batch_size));
}

DeviceMessageList::DeviceMessageList(DeviceFolder& folder, IMAPITable* table, uint32_t batch_size)
    : folder_(folder), table_(table), batch_size_(batch_size) {}

DeviceMessageList::~DeviceMessageList() {
  table_->Release();
  DropBatch();
}

uint32_t DeviceMessageList::Count() {
  // Zero means not yet known, so an empty folder or a failed GetRowCount asks again on every call.
  if (row_count_ == 0) {
    uint32_t count = 0;
    if (table_->GetRowCount(0, &count) == MAPI_OK) row_count_ = count;
  }
  return row_count_;
}

bool DeviceMessageList::Reset() {
  // Seeking first leaves the current batch in place when the seek fails.
  if (table_->SeekRow(BOOKMARK_BEGINNING, 0, nullptr) != MAPI_OK) return false;
  DropBatch();
  return true;
}

void DeviceMessageList::DropBatch() {
  current_ = nullptr;
  batch_.clear();
  position_ = 0;
}

bool DeviceMessageList::Next() {
  if (position_ >= batch_.size()) {
    DropBatch();
    // QueryRows takes a signed count, so the batch size is clamped to the int32 range.
    const auto rows_wanted = static_cast<int32_t>(std::min<uint32_t>(batch_size_, std::numeric_limits<int32_t>::max()));
    ScopedRows rows(folder_.Owner().Platform());
    if (Failed(table_->QueryRows(rows_wanted, 0, rows.put()))) return false;
    for (uint32_t i = 0; i < rows.size(); ++i) {
      const PropValue* entry = FindValue(rows[i], PR_ENTRYID);
      IMessage* message = nullptr;
      // One row that cannot be opened drops the whole batch and ends reading with false.
      if (!entry || folder_.Handle()->OpenEntry(entry->value.binary, 0, &message) != MAPI_OK) {
        DropBatch();
        return false;
      }
      batch_.push_back(std::make_unique<DeviceMessage>(folder_, message));
    }
    // A read that returns no rows is the end of the folder.
    if (batch_.empty()) return false;
  }
  current_ = batch_[position_++].get();
  return true;
}

}  // namespace device
