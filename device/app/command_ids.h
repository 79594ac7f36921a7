// The main window's command ids and the resource numbers behaviour refers to.
#pragma once

namespace device_app {

// Menu › Backup SMS, in menu order
inline constexpr int kCmdBackupSms = 32773;
inline constexpr int kCmdBackupUsms = 32779;
inline constexpr int kCmdBackupTxtAnsi = 32774;     // › Text File(.txt file)
inline constexpr int kCmdBackupTxtUtf8 = 32781;
inline constexpr int kCmdBackupTxtUnicode = 32782;
inline constexpr int kCmdBackupCsvAnsi = 32788;     // › CSV File(.csv file)
inline constexpr int kCmdBackupCsvUtf8 = 32789;
inline constexpr int kCmdBackupAndroidXml = 32790;
// Menu › Restore SMS; both restore from a .usms file
inline constexpr int kCmdRestoreSms = 32775;
inline constexpr int kCmdRestoreUsms = 32784;
inline constexpr int kCmdSettings = 32777;
inline constexpr int kCmdAppAbout = 57664;
// Left soft key and Ctrl+Q
inline constexpr int kCmdAppExit = 57665;
// The main view's buttons
inline constexpr int kCmdBackupButton = 1002;
inline constexpr int kCmdRestoreButton = 1003;

// The dialogs' soft keys
inline constexpr int kCmdFolderSelectSave = 59280;
inline constexpr int kCmdFolderSelectCancel = 59281;
inline constexpr int kCmdSaveAsSave = 40003;
inline constexpr int kCmdFileCancel = 40005;
inline constexpr int kCmdOpenDone = 40008;

}  // namespace device_app
