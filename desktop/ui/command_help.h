// The status-bar help of every menu item: what the item does, one line.
#pragma once

#include <string>

#include "formats/message_file.h"

namespace desktop_ui {

// The help a highlighted menu item shows in the status bar. Every item has one; an
// export item's depends on the menu it is in (ExportHelp), since the File menu and the
// list's "&Export Selection" share their ids.
std::u16string CommandHelp(int command);
// Which messages an export item writes, as its help says them: "Export the selected
// messages", and the format follows (" to a .sms file").
enum class ExportScope { kStore, kSelection, kPage, kAllPages };
std::u16string ExportHelp(ExportScope scope, formats::FileFormat format);
// The help of a submenu's own item: "Export(&E)" and the like.
inline constexpr char16_t kImportMenuHelp[] = u"Bring the messages of a backup file into the store";
inline constexpr char16_t kExportMenuHelp[] = u"Write messages to a file";

}  // namespace desktop_ui
