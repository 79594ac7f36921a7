/*
 * Lays the phone out under one host root and prepares that layout. FromEnvironment picks the root,
 * and Prepare makes the private root, the "My Documents" folder of the file system and the storage
 * card folder the registry names. The other methods only pass the registry file or the file system
 * root on to the functions of registry_file.h, device_path.h and file_search.h.
 */
#include "device/phone/phone_folder.h"

#include <cstdlib>
#include <system_error>

#include "device/phone/device_path.h"
#include "device/phone/registry_file.h"
#include "platform/data_location.h"
#include "platform/system_message.h"

namespace device {
namespace {

// Creates the folder and any missing parents; a folder that already exists is not an error, so
// Prepare can run again. On failure it puts the system's message for the error code into |error|.
bool CreateFolder(const std::filesystem::path& folder, std::u16string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = u"Cannot prepare the phone folder, " + platform::SystemMessageFor(ec.value());
    return false;
  }
  return true;
}

}  // namespace

PhoneFolder::PhoneFolder(std::filesystem::path root) : root_(std::move(root)) {}

PhoneFolder PhoneFolder::FromEnvironment() {
  const char* dir = std::getenv(kPhoneDirVariable);
  // An empty variable counts as unset, so the root falls back to the data folder.
  if (dir != nullptr && *dir != '\0') return PhoneFolder(dir);
  return PhoneFolder(platform::DataDirectory(kPhoneProgramDataFolder) / "phone");
}

bool PhoneFolder::Prepare(std::u16string& error) const {
  // The root and whatever is missing above it are private: the phone holds messages.
  if (!platform::MakeDataDirectory(root_)) {
    error = u"Cannot prepare the phone folder, " + platform::SystemMessage();
    return false;
  }
  if (!CreateFolder(FileSystemRoot() / "My Documents", error)) return false;

  std::u16string card;
  // The default is written only when the registry lacks the value, so a card name set later
  // survives another Prepare. If that write fails, Prepare fails.
  if (!ReadRegistryValue(kStorageCardKey, kStorageCardValueName, card)) {
    card = kDefaultStorageCardFolder;
    if (!SetRegistryValue(kStorageCardKey, kStorageCardValueName, card, error)) return false;
  }
  // A value naming no folder of "\" leaves the phone without a card, as on a phone.
  std::filesystem::path card_folder;
  // The card folder is made only when the name maps inside the file system and is not the root
  // folder itself. A name that cannot be mapped leaves Prepare succeeding without a card.
  if (MapDevicePath(u"\\" + card, card_folder) && card_folder != FileSystemRoot()) {
    if (!CreateFolder(card_folder, error)) return false;
  }
  return true;
}

bool PhoneFolder::ReadRegistryValue(std::u16string_view key, std::u16string_view name,
                                    std::u16string& value) const {
  return device::ReadRegistryValue(RegistryFile(), key, name, value);
}

bool PhoneFolder::SetRegistryValue(std::u16string_view key, std::u16string_view name,
                                   std::u16string_view value, std::u16string& error) const {
  return device::SetRegistryValue(RegistryFile(), key, name, value, error);
}

bool PhoneFolder::MapDevicePath(std::u16string_view device_path, std::filesystem::path& host_path) const {
  return device::MapDevicePath(FileSystemRoot(), device_path, host_path);
}

std::vector<FoundFile> PhoneFolder::FindFiles(std::u16string_view device_pattern) const {
  return device::FindFiles(FileSystemRoot(), device_pattern);
}

}  // namespace device
