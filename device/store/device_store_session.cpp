/*
 * Holds one logon to the message store and finds the store to work on and its special folders.
 * Open logs on once, reads the stores table one row at a time, and opens the first store whose
 * display name matches without regard to ASCII case. SpecialFolder reads that folder's entry
 * identifier from the store's properties, opens it, and caches it in special_ under the program's
 * name for the folder. Close releases the folders, then the store, then logs off, in that order.
 */
#include "device/store/device_store_session.h"

#include "device/store/device_folder.h"
#include "device/store/platform_memory.h"

namespace device {
namespace {

using namespace messaging;

// Only A to Z are folded; any other character, accented letters included, must match exactly.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

DeviceStoreSession::DeviceStoreSession(MessagingPlatform& platform) : platform_(platform) {}

DeviceStoreSession::~DeviceStoreSession() { Close(); }

void DeviceStoreSession::Open(std::u16string_view store_name) {
  if (IsReady()) return;
  // Logon happens only when no session is held; on failure the session is cleared so the next Open
  // tries to log on again. A failure in a later step keeps the session, and the next Open starts
  // again from the stores table.
  if (!session_ && platform_.MAPILogonEx(0, nullptr, nullptr, 0, session_.put()) != MAPI_OK) {
    session_.reset();
    return;
  }
  Ref<IMAPITable> stores;
  if (session_->GetMsgStoresTable(0, stores.put()) != MAPI_OK) return;
  const PropTag columns[] = {PR_ENTRYID, PR_DISPLAY_NAME_W};
  if (stores->SetColumns(columns, 0) != MAPI_OK) return;

  ScopedRows row(platform_);
  for (;;) {
    // The loop ends with no store open when the read fails or no row is left.
    if (Failed(stores->QueryRows(1, 0, row.put())) || row.size() != 1) return;
    const PropValue* name = FindValue(row[0], PR_DISPLAY_NAME_W);
    if (!name || !name->value.text || !EqualsIgnoringCase(name->value.text, store_name)) continue;
    const PropValue* entry = FindValue(row[0], PR_ENTRYID);
    if (!entry || session_->OpenEntry(entry->value.binary, MAPI_BEST_ACCESS, store_.put()) != MAPI_OK) {
      store_.reset();
    }
    return;  // the first match wins, opened or not
  }
}

DeviceFolder* DeviceStoreSession::SpecialFolder(SpecialFolderKind kind) {
  const auto k = static_cast<size_t>(kind);
  if (k >= kSpecialFolderCount || !store_) return nullptr;
  if (special_[k]) return special_[k].get();

  const PropTag tags[] = {kSpecialFolderTags[k]};
  uint32_t count = 0;
  PropValue* values = nullptr;
  const Status status = store_->GetProps(tags, 0, &count, &values);
  // The property buffer is freed on every return below.
  ScopedBuffer hold(platform_, values);
  // A warning means the property is missing: only a clean read names a folder.
  if (status != MAPI_OK || count != 1 || values[0].tag != tags[0]) return nullptr;
  Ref<IMAPIFolder> folder;
  if (store_->OpenEntry(values[0].value.binary, 0, folder.put()) != MAPI_OK) return nullptr;
  // The folder reference is handed to the DeviceFolder, which is cached only once it has opened,
  // so a failure is tried again on the next call.
  special_[k] = std::make_unique<DeviceFolder>(*this, folder.release(), std::u16string(SpecialFolderName(kind)));
  return special_[k].get();
}

void DeviceStoreSession::Close() {
  // The folders are destroyed before the store and the session that opened them are released.
  for (auto& folder : special_) folder.reset();
  store_.reset();
  if (session_) {
    session_->Logoff(0, 0, 0);
    session_.reset();
  }
}

}  // namespace device
