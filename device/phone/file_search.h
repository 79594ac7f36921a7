// The phone's file search: the entries of one folder whose names match a pattern,
// with the attributes the phone would report.
//
// Attributes, from what the host knows of an entry:
//   directory 0x10  a folder (symbolic links are followed);
//   archive   0x20  every file that is not a folder;
//   hidden    0x02  a name starting with ".", file or folder;
//   read-only 0x01  the owner may not write it.
// So a folder named ".old" reports 0x12 and a folder without write permission 0x11.
// The host's "." and ".." entries are never reported, as on the phone, and neither
// are names that are not valid UTF-8 (no device path could reach them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace device {

inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeHidden = 0x02;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;

struct FoundFile {
  std::u16string name;   // the entry's own name, without its folder
  uint32_t attributes = 0;
};

// |device_pattern| is a device path whose last name is a pattern (device_path.h),
// such as "\My Documents\*.usms". The entries come sorted by name without regard to
// ASCII case (then exactly), so that repeated searches list them in the same order.
// A refused path or a folder that does not exist finds nothing.
std::vector<FoundFile> FindFiles(const std::filesystem::path& host_root, std::u16string_view device_pattern);

}  // namespace device
