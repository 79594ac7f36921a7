// The desktop program's main window: the File menu, the status bar, and the splitter
// that holds the folder tree on the left and the message pane on the right. Imports
// and exports run from here as jobs with their progress window.
#pragma once

#include <QMainWindow>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

#include "desktop/jobs/export_job.h"
#include "formats/message_file.h"
#include "desktop/store/sqlite_database.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;

namespace desktop_store {
class SearchFileBuilder;
}

namespace desktop_ui {

class CChatledgerView;
class CLeftForm;
class StoreReader;
class UiPrompts;

class CMainFrame final : public QMainWindow {
  Q_OBJECT

 public:
  // The tree's width until the user drags the splitter.
  static constexpr int kLeftPaneWidth = 200;

  // |db| is the store, open for the whole run; the frame and its jobs only borrow it
  // for their writes, and the frame's store reader opens its own connection for the
  // panes' reads. Opens where the window was last closed (QSettings), or centred over
  // three quarters of the screen the first time.
  CMainFrame(korr::CSqliteDatabase& db, UiPrompts& prompts, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Lets the user choose a file of |file|'s format, imports it on a worker thread and
  // shows the progress window until the job ends.
  void RunImport(formats::MessageFile& file);
  // The same for writing |rows| in |file|'s format. |rows| stays untouched meanwhile.
  void RunExport(desktop_jobs::ExportRows& rows, formats::MessageFile& file);

  // The menu item of a command, for the panes' menus and for tests.
  QAction* CommandAction(int command) const;
  QSplitter* Splitter() const { return splitter_; }
  CLeftForm* LeftForm() const { return left_; }
  CChatledgerView* View() const { return view_; }
  // The reads the panes wait for; Reader().Wait() lets them arrive.
  StoreReader& Reader() const { return *reader_; }
  QString StatusText() const;

  // Where the default export name takes its time from; the local clock unless a test
  // needs a fixed one.
  void SetLocalClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }
  // The progress window's polling period for the jobs this frame starts.
  void SetProgressTick(std::chrono::milliseconds tick) { progress_tick_ = tick; }
  // The store the About box names; DefaultStorePath() until set.
  void SetStorePath(std::u16string path) { store_path_ = std::move(path); }
  // Where an import hands what it saw of the search file, so that the file is brought
  // up to date on the builder's worker instead of built anew; none by default.
  void SetSearchFileBuilder(desktop_store::SearchFileBuilder* builder) { search_file_ = builder; }

 signals:
  // After an import's progress window has closed: the tree and the "Range:" box show
  // what the store now holds.
  void ImportFinished();

 protected:
  // Remembers the window's place and the splitter for the next start.
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildMenus();
  QAction* AddCommand(QMenu* menu, const char* text, int command, const std::u16string& help);
  void ExportAll(formats::FileFormat format);
  // Every menu of the frame and its panes shows its items' help while open.
  void FollowMenuHelp();
  void ShowHelpOf(QAction* action);
  void ShowAbout();
  // Runs the progress window titled |title| until the job's |progress| is done.
  template <typename Progress>
  void ShowProgress(Progress& progress, const QString& title);
  // The tree pane as wide as its labels need, up to a third of the window, after each
  // rebuild of the first start until the user drags the splitter; later starts keep
  // where the user left it.
  void FitTreeWidth();

  korr::CSqliteDatabase& db_;
  UiPrompts& prompts_;
  // Before the panes, which use it, and gone after them (see the destructor).
  std::unique_ptr<StoreReader> reader_;
  QLabel* status_ = nullptr;
  QSplitter* splitter_ = nullptr;
  CLeftForm* left_ = nullptr;
  CChatledgerView* view_ = nullptr;
  std::function<std::tm()> clock_;
  std::chrono::milliseconds progress_tick_;
  desktop_store::SearchFileBuilder* search_file_ = nullptr;
  std::u16string store_path_;
  bool fit_tree_width_ = false;
};

}  // namespace desktop_ui
