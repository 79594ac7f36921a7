// Every modal question the phone program asks goes through here, so that tests can
// answer in place of a person and read what would have been shown.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace device_app {

enum class BoxIcon { kNone, kInformation, kStop };

class DevicePrompts {
 public:
  virtual ~DevicePrompts() = default;

  // A message box with an OK button; an empty |caption| shows none.
  virtual void MessageBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) = 0;
  // Runs one of the program's dialogs modally and returns its result code
  // (QDialog::Accepted or QDialog::Rejected). The dialog decides when it closes.
  virtual int RunDialog(QDialog& dialog) = 0;
};

// The real boxes and dialogs.
class DeviceDialogPrompts final : public DevicePrompts {
 public:
  void MessageBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) override;
  int RunDialog(QDialog& dialog) override;
};

}  // namespace device_app
