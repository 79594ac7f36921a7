// chatledger: the desktop program's window over its store (desktop/store/store_file.h).
#include <QApplication>

#include "desktop/store/sqlite_database.h"
#include "desktop/store/store_file.h"
#include "desktop/ui/app_start.h"
#include "desktop/ui/ui_prompts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Where the window's size and place are kept between runs.
  QApplication::setOrganizationName(QStringLiteral("Quillbright"));
  QApplication::setApplicationName(QStringLiteral("Chatledger"));
  QApplication::setDesktopFileName(QStringLiteral("chatledger"));
  // The store outlives every window and is closed last, when it goes out of scope.
  korr::CSqliteDatabase db;
  desktop_ui::DialogPrompts prompts;
  return desktop_ui::RunDesktopApp(db, desktop_store::DefaultStorePath(), prompts);
}
