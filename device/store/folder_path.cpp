/*
 * Resolves a backslash path to a store folder: the first component picks a special folder of the
 * session, and each later one is opened or created below the previous. FolderPathCache returns the
 * result it holds when the same path comes again.
 */
#include "device/store/folder_path.h"

#include <vector>

#include "formats/sms_message.h"

namespace device {

ResolvedFolder ResolveFolderPath(DeviceStoreSession& session, std::u16string_view path) {
  std::vector<std::u16string_view> components;
  // Every separator ends a component, so "Inbox\" gives "Inbox" and "". An empty path still gives
  // one empty component, so components[0] always exists.
  for (size_t start = 0;;) {
    const size_t end = path.find(formats::kFolderSeparator, start);
    components.push_back(path.substr(start, end == std::u16string_view::npos ? end : end - start));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }

  DeviceFolder* top = nullptr;
  for (size_t k = 0; k < kSpecialFolderCount; ++k) {
    const auto kind = static_cast<SpecialFolderKind>(k);
    if (components[0] == SpecialFolderName(kind)) {
      top = session.SpecialFolder(kind);
      break;
    }
  }
  // An unknown first component returns an empty result with no error text.
  if (!top) return {};

  ResolvedFolder result;
  result.is_top = components.size() == 1;
  result.folder = top;
  for (size_t i = 1; i < components.size(); ++i) {
    std::unique_ptr<DeviceFolder> next = result.folder->CreateSubfolder(components[i]);
    if (!next) {
      ResolvedFolder failed;
      failed.error = result.folder->LastError();
      return failed;  // destroys the current folder unless it is the special one
    }
    // Move-assigning replaces the previous level's folder, which is destroyed here, so only the
    // deepest folder stays open.
    result.owned = std::move(next);
    result.folder = result.owned.get();
  }
  return result;
}

ResolvedFolder& FolderPathCache::Resolve(std::u16string_view path) {
  // A failed result is never reused, because last_ is then false.
  if (last_ && path == path_) return last_;
  last_ = ResolveFolderPath(session_, path);
  if (last_) {
    path_ = path;
  } else {
    path_.clear();
  }
  return last_;
}

void FolderPathCache::Forget() {
  last_ = {};
  path_.clear();
}

}  // namespace device
