// parcelkeep: the phone program's window over the simulated phone beside it (or the
// one PARCELKEEP_PHONE_DIR names).
#include <QApplication>

#include "device/app/app_start.h"
#include "device/app/device_prompts.h"
#include "device/app/placeholder_commands.h"
#include "device/app/settings.h"
#include "device/phone/phone_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const device::PhoneFolder phone = device::PhoneFolder::FromEnvironment();
  device_app::DeviceDialogPrompts prompts;
  device_app::PlaceholderCommands commands;
  return device_app::RunDeviceApp(phone, commands, prompts, device_app::DefaultSettingsPath());
}
