/*
 * Opens the simulated phone's message store. The folder from --phone, or the environment's
 * default, is prepared first, then its store file is opened as a SqliteMessagingPlatform. Either
 * failure returns null and leaves the reason in |error|, and Prepare fills in its own reason.
 */
#include "device/cli/phone_store.h"

#include <filesystem>

#include "device/phone/phone_folder.h"
#include "platform/wide_text.h"

namespace device_cli {

std::unique_ptr<messaging::SqliteMessagingPlatform> OpenPhoneStore(const std::optional<std::string>& phone_dir,
                                                                   std::u16string& error) {
  const device::PhoneFolder phone =
      phone_dir ? device::PhoneFolder(std::filesystem::path(*phone_dir)) : device::PhoneFolder::FromEnvironment();
  if (!phone.Prepare(error)) return nullptr;
  auto store = std::make_unique<messaging::SqliteMessagingPlatform>(
      platform::Utf8ToUtf16(phone.MessageStoreFile().string()));
  if (!store->IsOpen()) {
    error = u"open message store error, " + store->LastError();
    return nullptr;
  }
  return store;
}

}  // namespace device_cli
