// Folders as a writer that publishes a group of files needs them: made, listed, synced
// so that the names in them survive a crash, and removed again.
//
// Every routine that can fail returns false and leaves the reason as the calling
// thread's last error (system_message.h). Paths are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Makes the folder |path| (its parent must exist); fails with EEXIST when anything
// stands there, so that a new folder is known to be this caller's own.
bool MakeFolder(const std::string& path);

// Flushes the folder's names to the disk. A file system that cannot sync a folder
// counts as synced: its names are as durable as they get.
bool SyncFolder(const std::string& folder);

// Replaces |names| with the names in |folder| other than "." and "..", in no order.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);

// Whether |path| is a folder (not following a last link).
bool IsFolder(const std::string& path);

// Removes the file (or link) |path|.
bool RemoveFile(const std::string& path);

// Removes the empty folder |path|; fails with ENOTEMPTY or EEXIST when it is not empty.
bool RemoveEmptyFolder(const std::string& path);

}  // namespace platform
