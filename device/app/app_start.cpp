/*
 * Checks the simulated phone, then builds the main frame over the phone's root, shows it and runs
 * the event loop; if the check fails, it reports the reason in an unowned box instead.
 */
#include "device/app/app_start.h"

#include <QApplication>

#include "device/app/device_prompts.h"
#include "device/app/main_frame.h"
#include "device/app/screen_scale.h"
#include "device/model/string_table.h"
#include "device/phone/phone_folder.h"

namespace device_app {

int RunDeviceApp(const device::PhoneFolder& phone, DeviceCommands& commands, DevicePrompts& prompts,
                 const std::filesystem::path& settings_file) {
  std::u16string error;
  if (!phone.Prepare(error)) {
    // No window exists yet, so the box has no owner.
    prompts.MessageBox(nullptr, QString::fromStdU16String(device_model::LoadString(device_model::kIdsAppTitle)),
                       QString::fromStdU16String(error), BoxIcon::kStop);
    return kExitNoPhone;
  }
  // The scale is set before the frame is constructed.
  ApplyScreenScale(ScreenScaleFactor());
  CParcelkeepFrame frame(commands, prompts, settings_file);
  frame.SetPhoneRoot(phone.Root());
  frame.show();
  QApplication::exec();
  // The event loop's own return value is dropped: a closed window always yields kExitClosed.
  return kExitClosed;
}

}  // namespace device_app
