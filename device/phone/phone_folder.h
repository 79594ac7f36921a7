// The simulated phone: one host folder holding everything the phone program finds on
// a real phone besides its messaging platform.
//
//   <root>/message-store.db   the phone's message store (device/store/)
//   <root>/registry.txt       the registry (registry_file.h)
//   <root>/files/             the phone's file system: the folder standing for "\",
//   <root>/files/My Documents   holding "My Documents" and the storage card folder
//   <root>/files/Storage Card   named by the registry ("Storage Card" by default)
//
// The root is PARCELKEEP_PHONE_DIR when that is set and not empty, otherwise the
// folder "phone" in the phone program's data folder (platform/data_location.h):
// beside the program in its build tree, $XDG_DATA_HOME/Parcelkeep/phone when
// installed. An object only holds the root, so it may be copied and used from any
// thread; the files it names are shared by all.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "device/phone/file_search.h"

namespace device {

// The registry value that names the storage card's folder under "\".
inline constexpr std::u16string_view kStorageCardKey =
    u"HKEY_LOCAL_MACHINE\\System\\StorageManager\\Profiles\\PCMCIA";
inline constexpr std::u16string_view kStorageCardValueName = u"Folder";
inline constexpr std::u16string_view kDefaultStorageCardFolder = u"Storage Card";

inline constexpr char kPhoneDirVariable[] = "PARCELKEEP_PHONE_DIR";
// The phone program's folder in the user's data home; its settings.dat lies there too.
inline constexpr char kPhoneProgramDataFolder[] = "Parcelkeep";

class PhoneFolder final {
 public:
  explicit PhoneFolder(std::filesystem::path root);
  // The phone the programs use unless told otherwise: --help names its root, as an
  // About box may. Makes nothing.
  static PhoneFolder FromEnvironment();

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path MessageStoreFile() const { return root_ / "message-store.db"; }
  std::filesystem::path RegistryFile() const { return root_ / "registry.txt"; }
  // The host folder standing for the phone's "\".
  std::filesystem::path FileSystemRoot() const { return root_ / "files"; }

  // Creates the root (mode 0700, as any missing folder above it), the file system
  // with "My Documents", the registry with the storage card value when it has none,
  // and the storage card folder the registry names (unless that name is no folder
  // below "\"). Keeps whatever exists, so running it again changes nothing. The
  // message store file is left to its owner.
  bool Prepare(std::u16string& error) const;

  // The registry of registry_file.h; |key| is the full path with the root first.
  bool ReadRegistryValue(std::u16string_view key, std::u16string_view name, std::u16string& value) const;
  bool SetRegistryValue(std::u16string_view key, std::u16string_view name, std::u16string_view value,
                        std::u16string& error) const;

  // A device path's place in the phone's file system (device_path.h); false for a
  // path that would leave it.
  bool MapDevicePath(std::u16string_view device_path, std::filesystem::path& host_path) const;
  // The phone's file search (file_search.h).
  std::vector<FoundFile> FindFiles(std::u16string_view device_pattern) const;

 private:
  std::filesystem::path root_;
};

}  // namespace device
