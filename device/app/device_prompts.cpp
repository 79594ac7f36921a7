/*
 * Real prompts: message boxes go through the shared widget helper, and dialogs run modally with
 * exec.
 */
#include "device/app/device_prompts.h"

#include <QDialog>
#include <QMessageBox>

#include "widgets/message_box.h"

namespace device_app {

void DeviceDialogPrompts::MessageBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) {
  QMessageBox::Icon shown = QMessageBox::NoIcon;
  // kNone keeps NoIcon; only kInformation and kStop get a Qt icon.
  if (icon == BoxIcon::kInformation) shown = QMessageBox::Information;
  if (icon == BoxIcon::kStop) shown = QMessageBox::Critical;
  shared_widgets::ShowMessageBox(owner, shown, caption, text);
}

int DeviceDialogPrompts::RunDialog(QDialog& dialog) { return dialog.exec(); }

}  // namespace device_app
