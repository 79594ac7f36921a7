/*
 * Implements the file picker used for restoring. A location combo stores each root as item data. A
 * folder combo lists the location itself plus its subfolders, and a list shows the files matching
 * the patterns. Changing the location refills the folders, and that refills the files; changing
 * the folder refills only the files. Done accepts only a selected file whose device path the phone
 * folder can map to a host path. AskOpen runs the dialog and copies both paths out.
 */
#include "device/app/open_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <algorithm>

#include "device/app/command_ids.h"
#include "device/app/device_prompts.h"
#include "device/model/file_locations.h"
#include "device/model/string_table.h"

namespace device_app {
namespace {

// Copies the view into a temporary std::u16string, because QString converts from the owning string
// type.
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
QString Text(uint32_t id) { return QString::fromStdU16String(device_model::LoadString(id)); }

// A location whose root is unknown (no storage card value in the registry) lists
// nothing; this data marks it.
const QString kNoRoot = QStringLiteral("");

}  // namespace

COpenDialog::COpenDialog(const device::PhoneFolder& phone, DevicePrompts& prompts, const QString& title,
                         std::u16string_view patterns, QWidget* owner)
    : CDeviceDialog(owner, title, Text(device_model::kIdsDone), kCmdOpenDone, Text(device_model::kIdsFileCancel),
                    kCmdFileCancel),
      phone_(phone),
      prompts_(prompts),
      patterns_(device_model::SplitPatterns(patterns)) {
  location_ = new QComboBox(this);
  location_->setObjectName(QStringLiteral("location"));
  folder_ = new QComboBox(this);
  folder_->setObjectName(QStringLiteral("folder"));
  file_ = new QListWidget(this);
  file_->setObjectName(QStringLiteral("file"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Location:"), location_);
  form->addRow(QStringLiteral("Folder:"), folder_);
  Body()->addLayout(form);
  Body()->addWidget(new QLabel(QStringLiteral("File:"), this));
  Body()->addWidget(file_, 1);

  // Each item's data is its root path, which Root() reads back for the current location.
  location_->addItem(Q(device_model::kMainMemoryText), Q(device_model::kMainMemoryRoot));
  const std::optional<std::u16string> card = device_model::StorageCardRoot(phone_);
  // The card entry is added even when no card root is known, so the list always has both
  // locations.
  location_->addItem(Q(device_model::kStorageCardText), card ? Q(*card) : kNoRoot);
  location_->setCurrentIndex(0);
  // The first fill runs directly, before the signals are connected, so it runs only once.
  FillFolders();
  connect(location_, &QComboBox::currentIndexChanged, this, &COpenDialog::FillFolders);
  connect(folder_, &QComboBox::currentIndexChanged, this, &COpenDialog::FillFiles);
}

std::u16string COpenDialog::Root() const { return location_->currentData().toString().toStdU16String(); }

std::u16string COpenDialog::FolderPart() const {
  const QString folder = folder_->currentText();
  // A folder named Backups yields "Backups\\", so root + FolderPart() + name is a full path. The
  // blank first item yields nothing, which means the root itself.
  return folder.isEmpty() ? std::u16string() : folder.toStdU16String() + u"\\";
}

void COpenDialog::FillFolders() {
  // This blocks the folder combo's index signals while it is rebuilt, so FillFiles runs once at
  // the end rather than on each change.
  const QSignalBlocker quiet(folder_);
  folder_->clear();
  folder_->addItem(QString());
  const std::u16string root = Root();
  if (!root.empty()) {
    for (const std::u16string& name : device_model::PlainSubfolders(phone_, root)) folder_->addItem(Q(name));
  }
  folder_->setCurrentIndex(0);
  FillFiles();
}

void COpenDialog::FillFiles() {
  file_->clear();
  const std::u16string root = Root();
  // With no root there is nothing to search, and the list stays empty.
  if (root.empty()) return;
  QStringList names;
  // Results for every pattern are collected first and only then sorted together.
  for (const std::u16string& pattern : patterns_) {
    for (const std::u16string& name : device_model::FilesMatching(phone_, root + FolderPart(), pattern)) {
      names << Q(name);
    }
  }
  // The list keeps its entries sorted as the phone's list box does: without regard
  // to case, whatever order they were found in.
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  file_->addItems(names);
}

// Only the two ids given to the base dialog are handled; any other id is ignored.
void COpenDialog::OnCommand(int id) {
  if (id == kCmdOpenDone) {
    Done();
  } else if (id == kCmdFileCancel) {
    reject();
  }
}

void COpenDialog::Done() {
  const QListWidgetItem* chosen = file_->currentItem();
  std::filesystem::path host;
  // The path is built only when a file is current, so there is no dereference of a null item.
  const std::u16string path =
      chosen == nullptr ? std::u16string() : Root() + FolderPart() + chosen->text().toStdU16String();
  // A missing or deselected item, or a path that does not map, shows the message and leaves the
  // dialog open for another choice.
  if (chosen == nullptr || !chosen->isSelected() || !phone_.MapDevicePath(path, host)) {
    prompts_.MessageBox(this, QString(), Q(device_model::kFileCannotBeUsedText), BoxIcon::kNone);
    return;
  }
  // The paths are stored only on success, just before accept, so they stay empty after a cancel.
  device_path_ = path;
  host_path_ = std::move(host);
  accept();
}

bool AskOpen(QWidget* owner, const device::PhoneFolder& phone, DevicePrompts& prompts, const std::u16string& title,
             const std::u16string& patterns, std::u16string& device_path, std::filesystem::path& host_path) {
  COpenDialog dialog(phone, prompts, Q(title), patterns, owner);
  // Any result other than Accepted leaves the caller's paths untouched.
  if (prompts.RunDialog(dialog) != QDialog::Accepted) return false;
  device_path = dialog.DevicePath();
  host_path = dialog.HostPath();
  return true;
}

}  // namespace device_app
