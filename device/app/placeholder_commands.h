// Stands in for the backup and restore commands until the jobs exist: the window's
// items and buttons work, and do nothing.
#pragma once

#include "device/app/device_commands.h"

namespace device_app {

class PlaceholderCommands final : public DeviceCommands {
 public:
  void Backup(QWidget*, BackupFormat) override {}
  void Restore(QWidget*) override {}
};

}  // namespace device_app
