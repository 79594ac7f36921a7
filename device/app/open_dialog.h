// The "Open" dialog every restore command asks: a location (both are always
// offered), a folder directly below it (or the location itself) and a file matching
// the patterns, listed sorted. The chosen path is location root + folder + file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "device/app/device_dialog.h"
#include "device/phone/phone_folder.h"

class QComboBox;
class QListWidget;

namespace device_app {

class DevicePrompts;

class COpenDialog final : public CDeviceDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(COpenDialog)

 public:
  // |patterns| is "*.usms", several separated by ";". |phone| and |prompts| must
  // outlive the dialog.
  COpenDialog(const device::PhoneFolder& phone, DevicePrompts& prompts, const QString& title,
              std::u16string_view patterns, QWidget* owner);

  QComboBox* LocationList() const { return location_; }
  QComboBox* FolderList() const { return folder_; }
  QListWidget* FileList() const { return file_; }

  // Set when the dialog closed with "Done".
  const std::u16string& DevicePath() const { return device_path_; }
  const std::filesystem::path& HostPath() const { return host_path_; }

 private:
  void OnCommand(int id) override;
  void FillFolders();
  void FillFiles();
  void Done();
  std::u16string Root() const;
  std::u16string FolderPart() const;

  const device::PhoneFolder& phone_;
  DevicePrompts& prompts_;
  std::vector<std::u16string> patterns_;
  QComboBox* location_;
  QComboBox* folder_;
  QListWidget* file_;
  std::u16string device_path_;
  std::filesystem::path host_path_;
};

// Asks through |prompts|; true with both paths set when the user chose "Done".
bool AskOpen(QWidget* owner, const device::PhoneFolder& phone, DevicePrompts& prompts, const std::u16string& title,
             const std::u16string& patterns, std::u16string& device_path, std::filesystem::path& host_path);

}  // namespace device_app
