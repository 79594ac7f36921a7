// The commands of the main window that start jobs. The window only routes them here;
// each call runs a whole command on the user-interface thread (file dialog, job,
// progress dialog, result box) and returns when it is over.
#pragma once

#include "formats/message_file.h"

class QWidget;

namespace device_app {


class DeviceCommands {
 public:
  virtual ~DeviceCommands() = default;
  // |window| is the main window the command's dialogs cover. The .usms item and the
  // main view's Backup button both back up to .usms.
  virtual void Backup(QWidget* window, formats::FileFormat format) = 0;
  // Both Restore SMS items and the Restore button: a restore from a .usms file.
  virtual void Restore(QWidget* window) = 0;
};

}  // namespace device_app
