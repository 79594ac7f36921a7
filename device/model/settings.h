// settings.dat: which of the five special folders a backup takes.
//
// Five bytes, one per folder in the order Draft, Inbox, Outbox, Sent items, Deleted
// items; 0 is off and any other value on. Written as 1 and 0. Bytes after the fifth
// are ignored, and a missing byte reads as on. No copy is kept in memory: the
// folder-selection dialog and every backup read the file afresh. Used from one
// thread: the window's user-interface thread, or the command line's.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>

namespace device_model {

inline constexpr size_t kFolderCount = 5;
inline constexpr size_t kDraft = 0;
inline constexpr size_t kInbox = 1;
inline constexpr size_t kOutbox = 2;
inline constexpr size_t kSentItems = 3;
inline constexpr size_t kDeletedItems = 4;

struct FolderSelection {
  std::array<bool, kFolderCount> folders{true, true, true, true, true};  // indexed by kDraft...
  bool operator==(const FolderSelection&) const = default;
};

// "settings.dat" in the program's data folder (platform/data_location.h): beside the
// program in its build tree, $XDG_DATA_HOME/Parcelkeep/settings.dat when installed,
// next to the simulated phone's default place; the bare name when neither is known.
// Makes nothing.
std::filesystem::path DefaultSettingsPath();

// Reads the selection. A file that cannot be opened gives the default (all on),
// which is then written to |file| whatever comes of that; the result says whether the
// file was found.
bool LoadSettings(const std::filesystem::path& file, FolderSelection& selection);
bool LoadSettings(FolderSelection& selection);

// Replaces the file whole with the five bytes (platform/file_replacement.h); the
// default file's missing folder is made first (mode 0700). False when any step fails,
// with the reason as the thread's last error (platform/system_message.h); the file
// then keeps its old bytes.
bool SaveSettings(const std::filesystem::path& file, const FolderSelection& selection);
bool SaveSettings(const FolderSelection& selection);

}  // namespace device_model
