#include "desktop/ui/app_start.h"

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <thread>

#include "desktop/model/string_table.h"
#include "desktop/store/search_file/builder.h"
#include "desktop/store/store_file.h"
#include "desktop/store/part_tables.h"
#include "desktop/store/store_indexes.h"
#include "desktop/ui/progress_view.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/ui_prompts.h"
#include "platform/wait_budget.h"

namespace desktop_ui {

namespace {

constexpr int kSearchFileCheckMs = 5000;

// A store from an earlier build gains its indexes here, once. On a large store that
// takes a while, so the work runs on a worker behind the progress window. A store
// that cannot take them (a read-only file) works on without them, only slower.
void AddStoreIndexes(korr::CSqliteDatabase& db, UiPrompts& prompts) {
  constexpr int64_t kQuietMessages = 20000;
  const int64_t messages = desktop_store::StoreMessageCount(db);
  bool ok = false;
  if (messages >= 0 && messages < kQuietMessages) {
    ok = desktop_store::CreateStoreIndexes(db);
  } else {
    std::atomic<bool> done{false};
    std::atomic<int32_t> total{1}, current{0};
    std::u16string result;
    std::thread worker([&, budget = platform::CurrentWaitBudget()] {
      const platform::WaitScope waits(budget);
      ok = desktop_store::CreateStoreIndexes(db);
      if (ok) current.store(1);
      if (!ok) result = db.LastError();
      done.store(true, std::memory_order_release);
    });
    CProgressView view(done, total, current, result, prompts, nullptr);
    view.setWindowTitle(QStringLiteral("Preparing the store"));
    view.exec();  // shows a failure's text before it closes
    worker.join();
    return;
  }
  if (!ok) {
    prompts.Error(nullptr, QString::fromStdU16String(desktop_model::LoadString(desktop_model::kIdsAppTitle)),
                  QString::fromStdU16String(db.LastError()));
  }
}

}  // namespace

int RunDesktopApp(korr::CSqliteDatabase& db, const std::u16string& store_path, UiPrompts& prompts) {
  {
    // The start is one action: it ends before the window's own actions begin.
    const platform::WaitScope waits;
    std::u16string error;
    if (!desktop_store::OpenMessageStore(db, store_path, error)) {
      prompts.Error(nullptr, QString::fromStdU16String(desktop_model::LoadString(desktop_model::kIdsAppTitle)),
                    QString::fromStdU16String(error));
      return kExitNoStore;
    }
    if (desktop_store::StoreIndexesMissing(db)) AddStoreIndexes(db, prompts);
    // Parts whose messages another program deleted; a store that cannot be written
    // keeps them, and they stay out of sight.
    desktop_store::SweepOrphanParts(db);
  }
  // The keyword search's file is built and kept current on a worker, never on this
  // thread; until it matches the store (after any write, ours or another program's)
  // searches scan. After our own import the worker adds its messages instead. A look
  // every few seconds costs a header read when nothing changed.
  desktop_store::SearchFileBuilder search_file(store_path);
  search_file.Poke();
  QTimer search_file_check;
  QObject::connect(&search_file_check, &QTimer::timeout, [&search_file] { search_file.Poke(); });
  search_file_check.start(kSearchFileCheckMs);
  CMainFrame frame(db, prompts);
  frame.SetStorePath(store_path);
  frame.SetSearchFileBuilder(&search_file);
  frame.show();
  QApplication::exec();
  // The loop's own code says nothing here: ending means the frame was closed.
  return kExitClosed;
}

}  // namespace desktop_ui
