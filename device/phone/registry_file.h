// The simulated phone's registry: a small UTF-8 text file holding string values.
//
//   # comment (also ';'); blank lines are ignored
//   [HKEY_LOCAL_MACHINE\System\StorageManager\Profiles\PCMCIA]
//   Folder=Storage Card
//
// A line "[...]" opens a key, named by its full path with the root first; the lines
// "name=value" below it are its values. The name is trimmed of blanks; the value is
// everything after the first "=" up to the end of the line (a CR before the LF is
// dropped). Keys and value names compare without regard to ASCII case, as the
// phone's registry does; the first match wins. Other lines are kept as they are
// but mean nothing. Files over 1 MiB are not read.
//
// Only string values exist, and a value cannot span lines. Callers serialise
// writers; the file is replaced whole, so a reader never sees half a write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace device {

inline constexpr std::u16string_view kLocalMachine = u"HKEY_LOCAL_MACHINE";

// False when the file, the key or the value is missing or the file cannot be read.
bool ReadRegistryValue(const std::filesystem::path& file, std::u16string_view key,
                       std::u16string_view name, std::u16string& value);

// Sets the value, adding the key and the value where missing and keeping every other
// line. Refuses a key or name that is empty, names holding "=", keys holding "]" and
// any text with a line break or NUL. A missing file is created.
bool SetRegistryValue(const std::filesystem::path& file, std::u16string_view key,
                      std::u16string_view name, std::u16string_view value, std::u16string& error);

}  // namespace device
