// One logon to the phone's message store, as a backup or restore job holds it: the
// session, the store chosen by display name, and the five special folders under the
// program's own folder names, each opened on first request and kept until Close.
//
// Ownership: the session owns its special folders; folders made by path resolution
// belong to whoever asked (folder_path.h). The platform must outlive the session and
// every folder and message opened through it.
//
// Threads: made on one thread, used by one other, destroyed after that one has
// finished; never used by two threads at the same time.
//
// Failure: nothing here reports text or throws. A session that is not ready and a
// special folder that cannot be opened come back as false and null; whatever was
// opened on the way is released again.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "device/messaging/messaging.h"
#include "formats/sms_message.h"

namespace device {

class DeviceFolder;

// The special folders in the order the program uses everywhere: the folder-selection
// dialog, the settings file and the backup passes.
enum class SpecialFolderKind { kDraft = 0, kInbox, kOutbox, kSent, kDeleted };
inline constexpr size_t kSpecialFolderCount = 5;

// The store property holding each special folder's entry identifier, in kind order.
inline constexpr std::array<messaging::PropTag, kSpecialFolderCount> kSpecialFolderTags = {
    messaging::PR_CE_IPM_DRAFTS_ENTRYID, messaging::PR_CE_IPM_INBOX_ENTRYID, messaging::PR_IPM_OUTBOX_ENTRYID,
    messaging::PR_IPM_SENTMAIL_ENTRYID, messaging::PR_IPM_WASTEBASKET_ENTRYID};

// The program's name of a special folder: "Draft", "Inbox", "Outbox", "Sentedbox",
// "Wastebox". It is the first component of every folder path in a backup file,
// whatever the store calls the folder.
inline std::u16string_view SpecialFolderName(SpecialFolderKind kind) {
  return formats::kTopLevelFolders[static_cast<size_t>(kind)];
}

// The store both jobs open.
inline constexpr std::u16string_view kSmsStoreName = u"SMS";

class DeviceStoreSession final {
 public:
  explicit DeviceStoreSession(messaging::MessagingPlatform& platform);
  ~DeviceStoreSession();  // Close
  DeviceStoreSession(const DeviceStoreSession&) = delete;
  DeviceStoreSession& operator=(const DeviceStoreSession&) = delete;

  // Logs on (once) and opens the first store whose display name equals |store_name|
  // without regard to case. The outcome is IsReady. Does nothing on a ready session.
  void Open(std::u16string_view store_name);
  bool IsReady() const { return static_cast<bool>(store_); }

  // The cached special folder, or the folder opened now and cached; null when the
  // session is not ready or the folder cannot be opened (asked again next time). The
  // session keeps ownership.
  DeviceFolder* SpecialFolder(SpecialFolderKind kind);

  // Destroys the special folders, releases the store, logs off and releases the
  // session. The session may be opened again afterwards.
  void Close();

  messaging::MessagingPlatform& Platform() const { return platform_; }
  // The open store, or null when not ready.
  messaging::IMsgStore* Store() const { return store_.get(); }

 private:
  messaging::MessagingPlatform& platform_;
  messaging::Ref<messaging::IMAPISession> session_;
  messaging::Ref<messaging::IMsgStore> store_;
  std::array<std::unique_ptr<DeviceFolder>, kSpecialFolderCount> special_;
};

}  // namespace device
