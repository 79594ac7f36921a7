// Where the running program's executable file lies: the programs keep their own
// files (the desktop store, the phone program's settings and simulated phone) there.
#pragma once

#include <filesystem>

namespace platform {

// The directory of the running executable, or an empty path when the system does
// not tell it. Safe from any thread.
std::filesystem::path ProgramDirectory();

}  // namespace platform
