/*
 * Builds the folder-selection dialog on CDeviceDialog. The constructor reads the settings file
 * into a FolderSelection and makes one check box per folder from it. The soft keys' commands reach
 * OnCommand, which calls Save or reject. Save builds a new FolderSelection from the boxes and
 * writes it; only a successful write accepts the dialog, and on failure a stop box shows the
 * system's message while the dialog stays open. RunFolderSelection builds the dialog on the stack
 * and hands it to the prompts object to run.
 */
#include "device/app/folder_select_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "device/app/command_ids.h"
#include "device/app/device_prompts.h"
#include "device/model/string_table.h"
#include "platform/system_message.h"

namespace device_app {
namespace {

// Turns a UTF-16 string-table entry into a QString for the widgets.
QString Text(uint32_t id) { return QString::fromStdU16String(device_model::LoadString(id)); }

}  // namespace

CFolderSelectDialog::CFolderSelectDialog(std::filesystem::path settings_file, DevicePrompts& prompts,
                                         QWidget* owner)
    : CDeviceDialog(owner, QString(), Text(device_model::kIdsSave), kCmdFolderSelectSave,
                    Text(device_model::kIdsCancel), kCmdFolderSelectCancel),
      settings_file_(std::move(settings_file)),
      prompts_(prompts) {
  auto* label = new QLabel(QStringLiteral("Select folders:"), this);
  label->setObjectName(QStringLiteral("selectFolders"));
  label->setFont(ScaledFont(12, true));
  Body()->addWidget(label);

  // Each row pairs an object name with the shown text, in folder-index order, so row i labels
  // boxes_[i] and matches selection.folders[i].
  static constexpr const char* kNames[device_model::kFolderCount][2] = {
      {"draft", "Draft"},
      {"inbox", "Inbox"},
      {"outbox", "Outbox"},
      {"sentItems", "Sent items"},
      {"deletedItems", "Deleted items"},
  };
  device_model::FolderSelection selection;
  // LoadSettings' result is not checked, so the boxes show whatever it leaves in selection; with
  // no file, every box starts ticked.
  device_model::LoadSettings(settings_file_, selection);
  for (size_t i = 0; i < device_model::kFolderCount; ++i) {
    boxes_[i] = new QCheckBox(QString::fromUtf8(kNames[i][1]), this);
    boxes_[i]->setObjectName(QString::fromUtf8(kNames[i][0]));
    boxes_[i]->setChecked(selection.folders[i]);
    Body()->addWidget(boxes_[i]);
  }
  Body()->addStretch(1);
}

void CFolderSelectDialog::OnCommand(int id) {
  if (id == kCmdFolderSelectSave) {
    Save();
  } else if (id == kCmdFolderSelectCancel) {
    reject();
  }
}

void CFolderSelectDialog::Save() {
  device_model::FolderSelection selection;
  // The new selection comes only from the boxes, so the file gets exactly what is ticked at the
  // moment Save is pressed.
  for (size_t i = 0; i < device_model::kFolderCount; ++i) selection.folders[i] = boxes_[i]->isChecked();
  if (device_model::SaveSettings(settings_file_, selection)) {
    accept();
    return;
  }
  prompts_.MessageBox(this, Text(device_model::kIdsAppTitle), QString::fromStdU16String(platform::SystemMessage()),
                      BoxIcon::kStop);
}

void RunFolderSelection(QWidget* owner, const std::filesystem::path& settings_file, DevicePrompts& prompts) {
  CFolderSelectDialog dialog(settings_file, prompts, owner);
  prompts.RunDialog(dialog);
}

}  // namespace device_app
