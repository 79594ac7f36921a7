#include "device/store/device_folder.h"

#include "device/store/device_message.h"
#include "device/store/device_message_list.h"
#include "device/store/device_store_session.h"
#include "device/store/failure_reason.h"
#include "device/store/platform_memory.h"
#include "formats/sms_message.h"
#include "platform/file_time.h"

namespace device {
namespace {

using namespace messaging;

bool OnlyBlanks(std::u16string_view name) { return name.find_first_not_of(u' ') == std::u16string_view::npos; }

}  // namespace

DeviceFolder::DeviceFolder(DeviceStoreSession& owner, IMAPIFolder* folder, std::u16string name,
                           DeviceFolder* parent)
    : owner_(owner), folder_(folder), parent_(parent), name_(std::move(name)) {}

DeviceFolder::~DeviceFolder() {
  if (lookup_table_) lookup_table_->Release();
  if (folder_) folder_->Release();
  messages_.reset();
  if (!subfolders_) return;
  // The subfolders go one at a time from a list of our own rather than each inside
  // its parent's destructor: a chain thousands of folders deep would otherwise take
  // as many nested calls. Each folder still goes before its subfolders, in list order.
  FolderList doomed;
  const auto take_subfolders = [&doomed](FolderList& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) doomed.push_back(std::move(*it));
  };
  take_subfolders(*subfolders_);
  subfolders_.reset();
  while (!doomed.empty()) {
    std::unique_ptr<DeviceFolder> folder = std::move(doomed.back());
    doomed.pop_back();
    if (folder->subfolders_) {
      std::unique_ptr<FolderList> below = std::move(folder->subfolders_);
      folder.reset();
      take_subfolders(*below);
    }
  }
}

const DeviceFolder::FolderList* DeviceFolder::Subfolders() {
  if (subfolders_) return subfolders_.get();
  IMsgStore* store = owner_.Store();
  if (!folder_ || !store) return nullptr;
  Ref<IMAPITable> table;
  if (folder_->GetHierarchyTable(0, table.put()) != MAPI_OK) return nullptr;
  const PropTag columns[] = {PR_ENTRYID, PR_DISPLAY_NAME_W};
  if (table->SetColumns(columns, 0) != MAPI_OK) return nullptr;

  auto list = std::make_unique<FolderList>();
  ScopedRows row(owner_.Platform());
  while (!Failed(table->QueryRows(1, 0, row.put())) && row.size() > 0) {
    const PropValue* entry = FindValue(row[0], PR_ENTRYID);
    const PropValue* name = FindValue(row[0], PR_DISPLAY_NAME_W);
    IMAPIFolder* subfolder = nullptr;
    if (entry && store->OpenEntry(entry->value.binary, 0, &subfolder) != MAPI_OK) subfolder = nullptr;
    list->push_back(std::make_unique<DeviceFolder>(
        owner_, subfolder, name && name->value.text ? std::u16string(name->value.text) : std::u16string(), this));
  }
  subfolders_ = std::move(list);
  return subfolders_.get();
}

DeviceMessageList* DeviceFolder::Messages(uint32_t batch_size) {
  if (!messages_ && folder_) messages_ = DeviceMessageList::Open(*this, batch_size);
  return messages_.get();
}

std::unique_ptr<DeviceFolder> DeviceFolder::CreateSubfolder(std::u16string_view name) {
  if (!folder_) return nullptr;
  std::u16string used(OnlyBlanks(name) ? kNewFolderName : name);
  IMAPIFolder* created = nullptr;
  const Status status =
      folder_->CreateFolder(FOLDER_GENERIC, used.c_str(), nullptr, MAPI_UNICODE | OPEN_IF_EXISTS, &created);
  if (status != MAPI_OK) {
    last_error_ = FailureReason(owner_.Platform(), *folder_, status);
    return nullptr;
  }
  return std::make_unique<DeviceFolder>(owner_, created, std::move(used));
}

std::unique_ptr<DeviceMessage> DeviceFolder::FindByDeliveryTime(uint64_t delivery_time) {
  if (delivery_time == 0 || !folder_) return nullptr;
  const bool fresh = !lookup_table_;
  if (fresh) {
    Ref<IMAPITable> table;
    if (folder_->GetContentsTable(0, table.put()) != MAPI_OK) return nullptr;
    const PropTag columns[] = {PR_MESSAGE_DELIVERY_TIME, PR_ENTRYID};
    if (table->SetColumns(columns, 0) != MAPI_OK) return nullptr;
    lookup_table_ = table.release();
  }

  const uint32_t low = platform::FileTimeLow(delivery_time);
  const uint32_t high = platform::FileTimeHigh(delivery_time);
  // The table finds the first row with that time; walking from its first row finds
  // the same one, and stays for a platform that cannot find rows itself.
  PropValue wanted;
  wanted.tag = PR_MESSAGE_DELIVERY_TIME;
  wanted.value.time = FileTime{low, high};
  Restriction restriction;
  restriction.property = PropertyRestriction{RELOP_EQ, PR_MESSAGE_DELIVERY_TIME, &wanted};
  const Status found = lookup_table_->FindRow(restriction, BOOKMARK_BEGINNING, 0);
  if (found == MAPI_E_NO_SUPPORT || found == MAPI_E_TOO_COMPLEX) {
    if (!fresh && lookup_table_->SeekRow(BOOKMARK_BEGINNING, 0, nullptr) != MAPI_OK) return nullptr;
  } else if (found != MAPI_OK) {
    return nullptr;
  }

  // From the row found this reads one row; from the start, the whole walk.
  ScopedRows row(owner_.Platform());
  while (!Failed(lookup_table_->QueryRows(1, 0, row.put())) && row.size() > 0) {
    // A message without a delivery time holds an error value in that column.
    const PropValue& time = row[0].values[0];
    if (row[0].value_count < 2 || time.tag != PR_MESSAGE_DELIVERY_TIME || time.value.time.low != low ||
        time.value.time.high != high) {
      continue;
    }
    const PropValue* entry = FindValue(row[0], PR_ENTRYID);
    IMessage* message = nullptr;
    if (!entry || folder_->OpenEntry(entry->value.binary, 0, &message) != MAPI_OK) return nullptr;
    return std::make_unique<DeviceMessage>(*this, message);
  }
  return nullptr;
}

std::unique_ptr<DeviceMessage> DeviceFolder::NewMessage() {
  if (!folder_) return nullptr;
  IMessage* message = nullptr;
  if (const Status status = folder_->CreateMessage(0, &message); status != MAPI_OK) {
    last_error_ = FailureReason(owner_.Platform(), *folder_, status);
    return nullptr;
  }
  auto result = std::make_unique<DeviceMessage>(*this, message);
  result->SetFlags(kNewMessageFlags);
  return result;
}

std::u16string DeviceFolder::Path() const {
  // Gathered first and joined once, so that a deep path costs its length, not its
  // length times its depth.
  std::vector<const std::u16string*> names;
  size_t length = 0;
  for (const DeviceFolder* folder = this; folder; folder = folder->parent_) {
    names.push_back(&folder->name_);
    length += folder->name_.size() + 1;
  }
  std::u16string path;
  path.reserve(length);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) path += formats::kFolderSeparator;
    path += **it;
  }
  return path;
}

}  // namespace device
