/*
 * Finds the executable's directory by reading the Linux /proc/self/exe link. It returns an empty
 * path when the link cannot be read.
 */
#include "platform/program_dir.h"

#include <system_error>

namespace platform {

std::filesystem::path ProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace platform
