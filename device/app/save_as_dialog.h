// The "Save as" dialog every backup command asks: a name, a folder directly below
// the chosen location, a file type and a location (main memory, or the storage card
// when one is in). The chosen path is location root + folder + name + the type's
// extension, which is appended even when the name already ends with it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "device/app/device_dialog.h"
#include "device/phone/phone_folder.h"

class QComboBox;
class QLineEdit;

namespace device_app {

class DevicePrompts;

class CSaveAsDialog final : public CDeviceDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CSaveAsDialog)

 public:
  // |filter| is "text|pattern|..." ("Unicode Chatledger File(*.usms)|*.usms"). The
  // name edit starts with |proposed_name| up to its last "." ("Parcelkeep_20090303_0907.*"
  // shows "Parcelkeep_20090303_0907"), or all of it when it has none.
  // |phone| and |prompts| must outlive the dialog.
  CSaveAsDialog(const device::PhoneFolder& phone, DevicePrompts& prompts, const QString& title,
                const QString& proposed_name, std::u16string_view filter, QWidget* owner);

  QLineEdit* NameEdit() const { return name_; }
  QComboBox* FolderList() const { return folder_; }
  QComboBox* TypeList() const { return type_; }
  QComboBox* LocationList() const { return location_; }

  // Set when the dialog closed with "Save".
  const std::u16string& DevicePath() const { return device_path_; }
  const std::filesystem::path& HostPath() const { return host_path_; }

 private:
  void OnCommand(int id) override;
  void FillFolders();
  void Save();

  const device::PhoneFolder& phone_;
  DevicePrompts& prompts_;
  QLineEdit* name_;
  QComboBox* folder_;
  QComboBox* type_;
  QComboBox* location_;
  std::u16string device_path_;
  std::filesystem::path host_path_;
};

// Asks through |prompts|; true with both paths set when the user chose "Save".
bool AskSaveAs(QWidget* owner, const device::PhoneFolder& phone, DevicePrompts& prompts, const std::u16string& title,
               const std::u16string& proposed_name, const std::u16string& filter, std::u16string& device_path,
               std::filesystem::path& host_path);

}  // namespace device_app
