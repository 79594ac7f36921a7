// The frame's command ids and the resource numbers behaviour refers to.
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
// Help › About
inline constexpr int kCmdAppAbout = 57664;
// File › Exit
inline constexpr int kCmdAppExit = 57665;

}  // namespace desktop_ui
