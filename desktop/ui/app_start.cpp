#include "desktop/ui/app_start.h"

#include <QApplication>

#include "desktop/store/store_file.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/string_table.h"
#include "desktop/ui/ui_prompts.h"

namespace desktop_ui {

int RunDesktopApp(korr::CSqliteDatabase& db, const std::u16string& store_path, UiPrompts& prompts) {
  std::u16string error;
  if (!desktop_store::OpenMessageStore(db, store_path, error)) {
    prompts.Error(nullptr, QString::fromStdU16String(LoadString(kIdsAppTitle)), QString::fromStdU16String(error));
    return kExitNoStore;
  }
  CMainFrame frame(db, prompts);
  frame.show();
  QApplication::exec();
  // The loop's own code says nothing here: ending means the frame was closed.
  return kExitClosed;
}

}  // namespace desktop_ui
