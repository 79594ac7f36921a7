// One open folder of the phone's message store: its subfolders, its messages, and
// the folder operations restore uses (create a subfolder, find a message by delivery
// time, make a new message).
//
// Ownership: a folder owns its subfolder list, its message list and everything in
// them; folders and messages it returns as unique_ptr belong to the caller. Parent
// and owner are borrowed. A folder must be destroyed before its session closes.
//
// A folder may have no platform handle: a subfolder whose entry could not be opened
// is still listed by name, and then every operation on it fails (null) without
// reaching the platform.
//
// Not thread-safe; used by one thread at a time like its session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/messaging/messaging.h"

namespace device {

class DeviceMessage;
class DeviceMessageList;
class DeviceStoreSession;

// The name a created subfolder gets when the asked name is empty or only blanks.
inline constexpr std::u16string_view kNewFolderName = u"NewFolder";

// The batch size the jobs page through a folder with; 0 asks for it as well.
inline constexpr uint32_t kDefaultBatchSize = 10;

// The flags every message made by NewMessage starts with.
inline constexpr uint32_t kNewMessageFlags = 0x28;

class DeviceFolder final {
 public:
  using FolderList = std::vector<std::unique_ptr<DeviceFolder>>;

  // Adopts one reference to |folder| (may be null, see above). |parent| is set only
  // for folders listed as subfolders.
  DeviceFolder(DeviceStoreSession& owner, messaging::IMAPIFolder* folder, std::u16string name,
               DeviceFolder* parent = nullptr);
  // Releases the lookup table, then the folder handle, then destroys the message list
  // with its messages, then the subfolders.
  ~DeviceFolder();
  DeviceFolder(const DeviceFolder&) = delete;
  DeviceFolder& operator=(const DeviceFolder&) = delete;

  // The direct subfolders in the store's order, each with this folder as parent;
  // cached after the first success, null on failure.
  const FolderList* Subfolders();

  // The folder's message list, made on the first request with |batch_size| rows per
  // read (10 when 0) and kept; later requests return it whatever size they ask.
  // Null when the contents table cannot be had.
  DeviceMessageList* Messages(uint32_t batch_size);

  // Creates the subfolder |name|, or opens it when it exists. A name that is empty
  // after removing leading and trailing blanks becomes "NewFolder"; any other name is
  // used as given, blanks kept. The result has no parent link. Null on failure.
  std::unique_ptr<DeviceFolder> CreateSubfolder(std::u16string_view name);

  // The first message, in the folder's own order, whose delivery time equals
  // |delivery_time|; null when there is none, when |delivery_time| is 0, or on any
  // failure. The table searched is kept for later searches. The table's FindRow
  // finds it; a platform without it has the folder walked row by row, with the
  // same result.
  std::unique_ptr<DeviceMessage> FindByDeliveryTime(uint64_t delivery_time);

  // A new, empty message in this folder with flags 0x28; null on failure. It is in
  // the store at once; Save fills it.
  std::unique_ptr<DeviceMessage> NewMessage();
  // Why the last CreateSubfolder or NewMessage that failed did, in the store's words;
  // empty when it gave no reason.
  const std::u16string& LastError() const { return last_error_; }

  const std::u16string& Name() const { return name_; }
  DeviceFolder* Parent() const { return parent_; }
  // The names from the outermost parent down to this folder, joined by backslashes:
  // "Inbox\Work" for the subfolder Work listed under the inbox.
  std::u16string Path() const;

  DeviceStoreSession& Owner() const { return owner_; }
  // The platform folder, or null (see above). Still owned by this object.
  messaging::IMAPIFolder* Handle() const { return folder_; }

 private:
  DeviceStoreSession& owner_;
  messaging::IMAPIFolder* folder_;                 // owned reference, may be null
  std::unique_ptr<DeviceMessageList> messages_;    // made on first request
  DeviceFolder* parent_;                           // borrowed; null but for listed subfolders
  std::unique_ptr<FolderList> subfolders_;         // made on first success
  std::u16string name_;
  messaging::IMAPITable* lookup_table_ = nullptr;  // owned; the delivery-time search's table
  std::u16string last_error_;
};

}  // namespace device
