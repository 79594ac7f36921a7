// parcelkeep: the phone program's window over the simulated phone in its data folder
// (or the one PARCELKEEP_PHONE_DIR names).
#include <QApplication>

#include <optional>

#include "device/app/app_start.h"
#include "device/app/device_prompts.h"
#include "device/app/job_commands.h"
#include "device/messaging/sqlite_platform.h"
#include "device/model/settings.h"
#include "device/phone/phone_folder.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quillbright"));
  QApplication::setApplicationName(QStringLiteral("Parcelkeep"));
  QApplication::setDesktopFileName(QStringLiteral("parcelkeep"));
  const device::PhoneFolder phone = device::PhoneFolder::FromEnvironment();
  // The store lives inside the phone's folder, so that folder must exist first; when
  // it cannot be made, RunDeviceApp says why and ends before any command runs.
  std::u16string ignored;
  phone.Prepare(ignored);
  // Opening the store is one action, with a wait budget that ends with it; each job has
  // its own.
  std::optional<platform::WaitScope> opening(std::in_place);
  messaging::SqliteMessagingPlatform store(platform::Utf8ToUtf16(phone.MessageStoreFile().string()));
  opening.reset();
  device_app::DeviceDialogPrompts prompts;
  device_app::JobCommands commands(store, phone, prompts, device_model::DefaultSettingsPath());
  return device_app::RunDeviceApp(phone, commands, prompts, device_model::DefaultSettingsPath());
}
