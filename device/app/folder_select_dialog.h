// The folder-selection dialog (Menu › Settings): five check boxes over settings.dat.
// It reads the file when it opens and writes it on "Save"; a failed write shows the
// system's reason and keeps the dialog open.
#pragma once

#include <array>
#include <filesystem>

#include "device/app/device_dialog.h"
#include "device/model/settings.h"

class QCheckBox;

namespace device_app {

class DevicePrompts;

class CFolderSelectDialog final : public CDeviceDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CFolderSelectDialog)

 public:
  // |prompts| must outlive the dialog.
  CFolderSelectDialog(std::filesystem::path settings_file, DevicePrompts& prompts, QWidget* owner);

  // In the order Draft, Inbox, Outbox, Sent items, Deleted items.
  QCheckBox* Box(size_t folder) const { return boxes_[folder]; }

 private:
  void OnCommand(int id) override;
  void Save();

  std::filesystem::path settings_file_;
  DevicePrompts& prompts_;
  std::array<QCheckBox*, device_model::kFolderCount> boxes_{};
};

// Shows the dialog modally over |owner| through |prompts|.
void RunFolderSelection(QWidget* owner, const std::filesystem::path& settings_file, DevicePrompts& prompts);

}  // namespace device_app
