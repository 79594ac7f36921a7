// The commands that run a backup or a restore, each whole on the user-interface
// thread: the file dialog, the job made with the chosen file, the worker thread, the
// progress dialog until the worker is done and its result has been shown, then the
// job (and with it the store session) and the format object go away.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "device/app/device_commands.h"

namespace device {
class PhoneFolder;
}
namespace formats {
class CSmsIoBase;
}
namespace messaging {
class MessagingPlatform;
}

namespace device_app {

class DevicePrompts;

// What every command needs besides its format object. Borrowed; all of it outlives
// the command.
struct CommandContext {
  QWidget* window;
  messaging::MessagingPlatform& platform;
  const device::PhoneFolder& phone;
  DevicePrompts& prompts;
  std::filesystem::path settings_file;
};

// The program's name and the fixed-width date and time of |local|, then ".*":
// 3 March 2009, 09:07 gives "Parcelkeep_20090303_0907.*".
std::u16string DefaultBackupName(const std::tm& local);

// |filter| as the Save as dialog takes it ("CSV File(*.csv)|*.csv"); |now| is the
// local time the proposed name is made of.
void RunBackupCommand(const CommandContext& context, formats::CSmsIoBase& writer, const std::u16string& filter,
                      const std::tm& now);
// |pattern| as the Open dialog takes it ("*.usms").
void RunRestoreCommand(const CommandContext& context, formats::CSmsIoBase& reader, const std::u16string& pattern);

// The window's commands, each making its format object for the phone program.
class JobCommands final : public DeviceCommands {
 public:
  JobCommands(messaging::MessagingPlatform& platform, const device::PhoneFolder& phone, DevicePrompts& prompts,
              std::filesystem::path settings_file);

  void Backup(QWidget* window, formats::FileFormat format) override;
  void Restore(QWidget* window) override;

  // Tests fix the time the proposed file name is made of.
  void SetLocalClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }

 private:
  messaging::MessagingPlatform& platform_;
  const device::PhoneFolder& phone_;
  DevicePrompts& prompts_;
  std::filesystem::path settings_file_;
  std::function<std::tm()> clock_;
};

}  // namespace device_app
