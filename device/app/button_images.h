// The pictures of the main view's Backup and Restore buttons (bitmaps 204 and 205),
// drawn in code: a phone and a file with an arrow from the phone to the file for the
// backup, from the file to the phone for the restore.
#pragma once

#include <QPixmap>

namespace device_app {

inline constexpr int kIdbBackup = 204;
inline constexpr int kIdbRestore = 205;

// |id| is kIdbBackup or kIdbRestore; |size| the square's side in pixels.
QPixmap ButtonImage(int id, int size);

}  // namespace device_app
