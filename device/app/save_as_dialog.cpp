/*
 * Builds the "Save as" dialog on the soft-key dialog base: a name edit plus folder, type and
 * location lists whose item data carry the pieces of the final path (location root, folder with a
 * trailing backslash or empty, type pattern). Choosing another location refills the folder list
 * from that root's plain subfolders. The Save command joins root, folder, name and extension; it
 * refuses unusable names and paths the phone folder cannot map to the host with a message box, and
 * otherwise stores both paths and accepts. AskSaveAs runs the dialog through the prompts and
 * copies the paths out only on acceptance.
 */
#include "device/app/save_as_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "device/app/command_ids.h"
#include "device/app/device_prompts.h"
#include "device/model/file_locations.h"
#include "device/model/string_table.h"

namespace device_app {
namespace {

// fromStdU16String takes a string, so the view is copied into one first.
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
QString Text(uint32_t id) { return QString::fromStdU16String(device_model::LoadString(id)); }

}  // namespace

// The base takes both soft-key labels with their command ids; pressing either comes back through
// OnCommand.
CSaveAsDialog::CSaveAsDialog(const device::PhoneFolder& phone, DevicePrompts& prompts, const QString& title,
                             const QString& proposed_name, std::u16string_view filter, QWidget* owner)
    : CDeviceDialog(owner, title, Text(device_model::kIdsSaveAsSave), kCmdSaveAsSave,
                    Text(device_model::kIdsFileCancel), kCmdFileCancel),
      phone_(phone),
      prompts_(prompts) {
  // Only the text after the last dot is dropped: "a.b.c" shows "a.b", a name without a dot shows
  // whole, and ".x" shows an empty edit.
  const qsizetype dot = proposed_name.lastIndexOf(u'.');
  name_ = new QLineEdit(dot < 0 ? proposed_name : proposed_name.left(dot), this);
  name_->setObjectName(QStringLiteral("name"));
  folder_ = new QComboBox(this);
  folder_->setObjectName(QStringLiteral("folder"));
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("type"));
  location_ = new QComboBox(this);
  location_->setObjectName(QStringLiteral("location"));

  auto* form = new QFormLayout;
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  form->addRow(QStringLiteral("Name:"), name_);
  form->addRow(QStringLiteral("Folder:"), folder_);
  form->addRow(QStringLiteral("Type:"), type_);
  form->addRow(QStringLiteral("Location:"), location_);
  Body()->addLayout(form);
  Body()->addStretch(1);

  // The shown text is the filter's description, and the pattern is kept as item data so that Save
  // can take the extension from it.
  for (const device_model::FileType& type : device_model::SplitFilter(filter)) {
    type_->addItem(Q(type.text), Q(type.pattern));
  }
  type_->setCurrentIndex(0);

  // Main memory is always the first location; the card is offered only when its root is known and
  // it exists.
  location_->addItem(Q(device_model::kMainMemoryText), Q(device_model::kMainMemoryRoot));
  if (const std::optional<std::u16string> card = device_model::StorageCardRoot(phone_);
      card && device_model::StorageCardExists(phone_, *card)) {
    location_->addItem(Q(device_model::kStorageCardText), Q(*card));
  }
  location_->setCurrentIndex(0);
  FillFolders();
  // Connected only after the first fill, so the index changes made while building the lists do not
  // fill the folders a second time.
  connect(location_, &QComboBox::currentIndexChanged, this, &CSaveAsDialog::FillFolders);
}

// "NONE" carries an empty string, so the path goes straight under the root; every other entry
// carries "Name\\", so Save can join the pieces with no separator of its own.
void CSaveAsDialog::FillFolders() {
  folder_->clear();
  folder_->addItem(QStringLiteral("NONE"), QString());
  const std::u16string root = location_->currentData().toString().toStdU16String();
  for (const std::u16string& name : device_model::PlainSubfolders(phone_, root)) {
    folder_->addItem(Q(name), Q(name + u"\\"));
  }
  folder_->setCurrentIndex(0);
}

// Ids other than Save and Cancel are ignored.
void CSaveAsDialog::OnCommand(int id) {
  if (id == kCmdSaveAsSave) {
    Save();
  } else if (id == kCmdFileCancel) {
    reject();
  }
}

// Main memory root, folder "Sub\\", name "b" and type "*.usms" give root + "Sub\\b" + the type's
// extension; a name typed as "b.usms" still gets the extension appended once more.
void CSaveAsDialog::Save() {
  const std::u16string name = name_->text().toStdU16String();
  const std::u16string path = location_->currentData().toString().toStdU16String() +
                              folder_->currentData().toString().toStdU16String() + name +
                              device_model::PatternExtension(type_->currentData().toString().toStdU16String());
  std::filesystem::path host;
  // A usable name cannot leave the folder, except a bare ".." under a type without an
  // extension; the phone would refuse that name too.
  if (!device_model::IsUsableFileName(name) || !phone_.MapDevicePath(path, host)) {
    // The dialog stays open behind the box so the name can be corrected.
    prompts_.MessageBox(this, QString(), Q(device_model::kDisallowedCharactersText), BoxIcon::kNone);
    return;
  }
  // Both paths are set only here, just before accepting, so they stay empty after Cancel.
  device_path_ = path;
  host_path_ = std::move(host);
  accept();
}

bool AskSaveAs(QWidget* owner, const device::PhoneFolder& phone, DevicePrompts& prompts, const std::u16string& title,
               const std::u16string& proposed_name, const std::u16string& filter, std::u16string& device_path,
               std::filesystem::path& host_path) {
  CSaveAsDialog dialog(phone, prompts, Q(title), Q(proposed_name), filter, owner);
  // Running through the prompts object, not exec(), lets the caller decide how the dialog is
  // shown.
  if (prompts.RunDialog(dialog) != QDialog::Accepted) return false;
  device_path = dialog.DevicePath();
  host_path = dialog.HostPath();
  return true;
}

}  // namespace device_app
