// The folder and contact tree's pictures, drawn here so that the program carries no
// picture files. The numbers are the icon resources the tree's images refer to.
#pragma once

#include <QPixmap>

namespace desktop_ui {

inline constexpr int kIconFolderClosed = 211;
inline constexpr int kIconFolderOpen = 212;
inline constexpr int kIconFoldersRoot = 213;
inline constexpr int kIconWasteBin = 214;
inline constexpr int kIconContactSelected = 215;
inline constexpr int kIconContact = 216;
inline constexpr int kIconContactsRoot = 217;

inline constexpr int kTreeIconSize = 20;

// The 20 × 20 picture of icon |id|; a null pixmap for any other number.
QPixmap TreeIcon(int id);

}  // namespace desktop_ui
