/*
 * Stores the five folder switches as one byte each. Loading reads them, taking on as the default
 * for any missing byte. Saving writes a whole new file through the platform's replace-and-publish
 * steps.
 */
#include "device/model/settings.h"

#include "device/phone/phone_folder.h"
#include "platform/data_location.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace device_model {
namespace {

std::u16string Wide(const std::filesystem::path& path) { return platform::Utf8ToUtf16(path.string()); }

}  // namespace

std::filesystem::path DefaultSettingsPath() {
  const std::filesystem::path dir = platform::DataDirectory(device::kPhoneProgramDataFolder);
  // With no data folder known, the bare name is used, which resolves against the working
  // directory.
  if (dir.empty()) return "settings.dat";
  return dir / "settings.dat";
}

bool LoadSettings(const std::filesystem::path& file, FolderSelection& selection) {
  // Reset first, so both a failed open and a short file leave the unread folders on.
  selection = FolderSelection{};
  platform::File in;
  if (!in.OpenForRead(Wide(file))) {
    // The result of this write is ignored; the caller learns only that the file was missing.
    SaveSettings(file, selection);
    return false;
  }
  for (bool& on : selection.folders) {
    unsigned char byte = 1;
    // A failed read keeps 1, so a two-byte file of zeros gives off, off, on, on, on.
    if (!in.ReadExactly(&byte, 1)) byte = 1;
    on = byte != 0;
  }
  return true;
}

bool LoadSettings(FolderSelection& selection) { return LoadSettings(DefaultSettingsPath(), selection); }

bool SaveSettings(const std::filesystem::path& file, const FolderSelection& selection) {
  // The default file's folder is ours to make; a folder the user names must exist.
  const std::filesystem::path dir = file.parent_path();
  if (!dir.empty() && file == DefaultSettingsPath() && !platform::MakeDataDirectory(dir)) return false;
  unsigned char bytes[kFolderCount];
  for (size_t i = 0; i < kFolderCount; ++i) bytes[i] = selection.folders[i] ? 1 : 0;
  // Replaced whole, so that a crash while writing keeps the user's choice from before.
  platform::File out;
  // Each step runs only when the one before succeeded, so a failed create or write never reaches
  // Publish.
  return out.CreateReplacement(Wide(file)) && out.WriteAll(bytes, sizeof bytes) && out.Publish();
}

bool SaveSettings(const FolderSelection& selection) { return SaveSettings(DefaultSettingsPath(), selection); }

}  // namespace device_model
