/*
 * Iterative depth-first walk. Next pops the folder at the back of pending_ and records it with its
 * depth. Descend then pushes that folder's subfolders in reverse, so the first subfolder comes out
 * next.
 */
#include "device/store/folder_tree_walk.h"

#include <tuple>

namespace device {

DeviceFolder* FolderTreeWalk::Next(size_t* depth) {
  if (pending_.empty()) {
    current_ = nullptr;
    return nullptr;
  }
  std::tie(current_, current_depth_) = pending_.back();
  pending_.pop_back();
  if (depth) *depth = current_depth_;
  return current_;
}

bool FolderTreeWalk::Descend() {
  // Before the first Next, or after the walk has ended, there is no folder to descend into.
  if (!current_) return false;
  const DeviceFolder::FolderList* subfolders = current_->Subfolders();
  if (!subfolders) return false;
  // Last first, so that the first comes off the back first.
  for (auto it = subfolders->rbegin(); it != subfolders->rend(); ++it) {
    pending_.push_back({it->get(), current_depth_ + 1});
  }
  return true;
}

}  // namespace device
