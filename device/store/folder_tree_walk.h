// A walk through a folder and everything below it, depth first, each folder before
// its subfolders and the subfolders in list order: the order a backup writes them.
//
// The folders still to visit are kept on the heap, not on the call stack, so a chain
// of folders of any depth is walked in bounded stack space.
//
// The walk borrows the folders; they must outlive it. Not thread-safe.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "device/store/device_folder.h"

namespace device {

class FolderTreeWalk final {
 public:
  explicit FolderTreeWalk(DeviceFolder& root) { pending_.push_back({&root, 0}); }

  // The next folder, or null when every folder has been handed out. |depth| (may be
  // null) receives its depth below the root, which is 0.
  DeviceFolder* Next(size_t* depth = nullptr);

  // Puts the subfolders of the folder Next handed out last in line to come next.
  // False, with nothing queued, when its subfolder list cannot be had; the walk may
  // still go on with the folders after it.
  bool Descend();

 private:
  std::vector<std::pair<DeviceFolder*, size_t>> pending_;  // next one at the back
  DeviceFolder* current_ = nullptr;
  size_t current_depth_ = 0;
};

}  // namespace device
