// What the "Save as" and "Open" dialogs show and build, without the widgets: the
// locations and their roots, the folders offered, the file types of a filter and the
// checks on a typed name. Paths here are the phone's ("\My Documents\"); they reach
// the host only through PhoneFolder, which refuses any that would leave the phone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/phone/phone_folder.h"

namespace device_model {

inline constexpr std::u16string_view kMainMemoryText = u"Main memory";
inline constexpr std::u16string_view kStorageCardText = u"Storage Card";
inline constexpr std::u16string_view kMainMemoryRoot = u"\\My Documents\\";

// The box "Save as" shows for an unusable name (no blank after "used.").
inline constexpr std::u16string_view kDisallowedCharactersText =
    u"This file name cannot be used.It contains one or more of the following disallowed "
    u"characters:\\/:*?\"<>|.";
// The box "Open" shows when no file is chosen.
inline constexpr std::u16string_view kFileCannotBeUsedText = u"This file cannot be used.";

// "\" + the registry's storage card folder + "\"; none when the registry holds no
// such value.
std::optional<std::u16string> StorageCardRoot(const device::PhoneFolder& phone);
// Whether a search of |root| (a "\" added when it does not end with one) + "*.*"
// finds any entry: an empty card counts as no card.
bool StorageCardExists(const device::PhoneFolder& phone, std::u16string_view root);

// The names of |root|'s entries whose attributes are exactly those of a plain
// directory (0x10), in the order the search gives them: hidden, read-only or archived
// folders are left out.
std::vector<std::u16string> PlainSubfolders(const device::PhoneFolder& phone, std::u16string_view root);

// The names of the entries matching |pattern| in the folder |folder| (a device path
// ending in "\") whose attributes are not exactly 0x10.
std::vector<std::u16string> FilesMatching(const device::PhoneFolder& phone, std::u16string_view folder,
                                          std::u16string_view pattern);

struct FileType {
  std::u16string text;      // "Unicode Chatledger File(*.usms)"
  std::u16string pattern;   // "*.usms"
};
// Splits "text|pattern|text|pattern"; a text without its pattern gets "".
std::vector<FileType> SplitFilter(std::u16string_view filter);
// From the pattern's last "." to its end (".usms" for "*.usms"); "" without a ".".
std::u16string PatternExtension(std::u16string_view pattern);
// Splits "*.usms;*.sms" into its patterns; empty ones are dropped.
std::vector<std::u16string> SplitPatterns(std::u16string_view patterns);

// False for an empty name and one holding any of \ / : * ? " < > |. Blanks are fine.
bool IsUsableFileName(std::u16string_view name);

}  // namespace device_model
