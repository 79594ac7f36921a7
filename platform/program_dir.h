// Where the running program's executable file lies: run from the build tree, the
// programs keep their own files there (data_location.h).
#pragma once

#include <filesystem>

namespace platform {

// The directory of the running executable, or an empty path when the system does
// not tell it. Safe from any thread.
std::filesystem::path ProgramDirectory();

}  // namespace platform
