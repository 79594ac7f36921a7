// The simulated phone's message store as a command of parcelkeep-cli opens it: the
// phone's folder (--phone, else the default one) prepared, then its store file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "device/messaging/sqlite_platform.h"

namespace device_cli {

// Null with the reason in |error| when the folder cannot be made or the store file
// cannot be opened.
std::unique_ptr<messaging::SqliteMessagingPlatform> OpenPhoneStore(const std::optional<std::string>& phone_dir,
                                                                   std::u16string& error);

}  // namespace device_cli
