// The frame's command ids, the resource numbers behaviour refers to, and the
// status-bar help of each command.
#pragma once

#include <string>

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
// File › Exit
inline constexpr int kCmdAppExit = 57665;

// The help a highlighted menu item shows in the status bar: the string that shares
// the command's number, up to its first line break; "" for a command without one.
inline std::u16string CommandHelp(int command) {
  if (command == kCmdAppExit) return u"Quit the application; prompts to save documents";
  return u"";
}

}  // namespace desktop_ui
