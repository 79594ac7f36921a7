// Paths of the phone ("\My Documents\a.usms") and where they lie in the simulated
// phone's file system on the host.
//
// A device path is absolute: it starts with "\" and its names are separated by "\";
// empty names ("\\") are skipped and "." stands for the folder itself. Names match
// the host's names exactly (no case folding). Refused, so that no device path can
// leave the phone's file system: a path not starting with "\", a ".." name, a "/"
// (which could only come from a host path) and NUL.
#pragma once

#include <filesystem>
#include <string_view>

namespace device {

// |host_root| is the folder standing for "\". False, with |host_path| untouched,
// for a refused path.
bool MapDevicePath(const std::filesystem::path& host_root, std::u16string_view device_path,
                   std::filesystem::path& host_path);

// The phone's file-name patterns: "*" is any run of characters, "?" exactly one,
// letters compare without regard to ASCII case, and a pattern ending in ".*" also
// matches names without a dot ("*.*" matches every name).
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace device
