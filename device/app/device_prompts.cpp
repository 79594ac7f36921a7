#include "device/app/device_prompts.h"

#include <QDialog>
#include <QMessageBox>

namespace device_app {

void DeviceDialogPrompts::MessageBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) {
  QMessageBox::Icon shown = QMessageBox::NoIcon;
  if (icon == BoxIcon::kInformation) shown = QMessageBox::Information;
  if (icon == BoxIcon::kStop) shown = QMessageBox::Critical;
  QMessageBox box(shown, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

int DeviceDialogPrompts::RunDialog(QDialog& dialog) { return dialog.exec(); }

}  // namespace device_app
