// The desktop program from start to end, once the application object exists.
#pragma once

#include <string>

#include "desktop/store/sqlite_database.h"

namespace desktop_ui {

class UiPrompts;

inline constexpr int kExitNoStore = 0;
inline constexpr int kExitClosed = 1;

// Opens the store at |store_path| into |db|; when that fails, shows the reason and
// returns kExitNoStore before any window exists. Otherwise shows the frame and runs
// the event loop until the frame closes: kExitClosed.
int RunDesktopApp(korr::CSqliteDatabase& db, const std::u16string& store_path, UiPrompts& prompts);

}  // namespace desktop_ui
