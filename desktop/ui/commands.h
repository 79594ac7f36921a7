// The frame's command ids, the resource numbers behaviour refers to, and the
// status-bar help of each command.
#pragma once

#include <string>

#include "formats/message_file.h"

namespace desktop_ui {

// Menu bar, window title and window icon all carry this number.
inline constexpr int kIdrMainFrame = 128;

// File › Import
inline constexpr int kCmdImportSms = 32775;
inline constexpr int kCmdImportUsms = 32799;
inline constexpr int kCmdImportAndroidXml = 32823;
// File › Export, in the order every group of export items keeps.
inline constexpr int kCmdExportSms = 32776;
inline constexpr int kCmdExportUsms = 32808;
inline constexpr int kCmdExportTxtAnsi = 32803;
inline constexpr int kCmdExportTxtUnicode = 32804;
inline constexpr int kCmdExportTxtUtf8 = 32805;
inline constexpr int kCmdExportCsvAnsi = 32806;
inline constexpr int kCmdExportCsvUtf8 = 32807;
inline constexpr int kCmdExportAndroidXml = 32824;
inline constexpr int kCmdExportHtml = 32825;
// The folder tree's contact menu
inline constexpr int kCmdDeleteContactSms = 32777;
// Help › About
inline constexpr int kCmdAppAbout = 57664;
// File › Exit
inline constexpr int kCmdAppExit = 57665;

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
