// The phone program from start to end, once the application object exists.
#pragma once

#include <filesystem>

namespace device {
class PhoneFolder;
}

namespace device_app {

class DeviceCommands;
class DevicePrompts;

inline constexpr int kExitClosed = 0;
inline constexpr int kExitNoPhone = 1;

// Prepares the simulated phone; when that fails, shows the reason and returns
// kExitNoPhone before any window exists. Otherwise shows the main window and runs
// the event loop until it closes: kExitClosed.
int RunDeviceApp(const device::PhoneFolder& phone, DeviceCommands& commands, DevicePrompts& prompts,
                 const std::filesystem::path& settings_file);

}  // namespace device_app
