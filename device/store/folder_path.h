// Turns a folder path of a backup file ("Inbox", "Sentedbox\Work\2009") back into a
// folder of the store, creating the subfolders that are missing. Restore's side of
// the path the writers build with DeviceFolder::Path.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device/store/device_folder.h"
#include "device/store/device_store_session.h"

namespace device {

struct ResolvedFolder {
  DeviceFolder* folder = nullptr;       // null when the path cannot be resolved
  std::unique_ptr<DeviceFolder> owned;  // holds |folder| unless it is a special folder
  bool is_top = false;                  // the path named a special folder alone; the session owns it
  std::u16string error;                 // when a subfolder could not be made: the store's reason, if any

  explicit operator bool() const { return folder != nullptr; }
};

// The path is split at every backslash, empty components kept. The first component
// must be one of the program's special folder names, compared with regard to case;
// every further component is created or opened below the previous one
// (DeviceFolder::CreateSubfolder, so an empty or blank one lands in "NewFolder").
// Intermediate folders are destroyed on the way.
ResolvedFolder ResolveFolderPath(DeviceStoreSession& session, std::u16string_view path);

// ResolveFolderPath for a run of paths that keeps the last folder resolved for the
// next path that is the same, as the records of a backup come folder by folder: the
// same folder (folders are never removed) without opening each folder of its path
// again, and with the delivery-time search table it keeps. Folders created in a write
// batch the store then lost are gone: Forget before going on.
//
// The folders belong to the cache and must go before the session closes.
class FolderPathCache final {
 public:
  explicit FolderPathCache(DeviceStoreSession& session) : session_(session) {}

  // The folder of |path|, valid until the next call; on failure as ResolveFolderPath,
  // and nothing is kept.
  ResolvedFolder& Resolve(std::u16string_view path);
  void Forget();

 private:
  DeviceStoreSession& session_;
  std::u16string path_;
  ResolvedFolder last_;
};

}  // namespace device
