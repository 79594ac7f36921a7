// The commands of the main window that start jobs. The window only routes them here;
// each call runs a whole command on the user-interface thread (file dialog, job,
// progress dialog, result box) and returns when it is over.
#pragma once

class QWidget;

namespace device_app {

enum class BackupFormat {
  kSms,          // Menu › Backup SMS › SMS File(.sms file)
  kUsms,         // › Unicode SMS File(.usms file), and the main view's Backup button
  kTextAnsi,     // › Text File(.txt file) › ANSI Encoding
  kTextUtf8,     // › Text File(.txt file) › UTF8 Encoding
  kTextUnicode,  // › Text File(.txt file) › Unicode Encoding
  kCsvAnsi,      // › CSV File(.csv file) › ANSI Encoding
  kCsvUtf8,      // › CSV File(.csv file) › UTF8 Encoding
};

class DeviceCommands {
 public:
  virtual ~DeviceCommands() = default;
  // |window| is the main window the command's dialogs cover.
  virtual void Backup(QWidget* window, BackupFormat format) = 0;
  // Both Restore SMS items and the Restore button: a restore from a .usms file.
  virtual void Restore(QWidget* window) = 0;
};

}  // namespace device_app
