// The window part: the real window (offscreen) over the big store, each action timed
// until what the store reader read is painted, beside one scan of the table; beside
// them the longest stretch of work of the window's thread during each action, and the
// window's resident memory after each step. Each click is preceded by a click
// elsewhere, so that every measured click is a change of selection, as a person's is.

#include <malloc.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "bench/store_bench/plain_sqlite.h"
#include "bench/store_bench/store_bench.h"
#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/paging_bar.h"
#include "desktop/ui/store_reader.h"
#include "desktop/ui/tree_pane.h"
#include "desktop/ui/ui_prompts.h"

namespace store_bench {
namespace {

void NoteStall(Results& results, const std::string& name, const BusySpan& busy) {
  for (WindowStall& s : results.window_stalls) {
    if (s.name == name) {
      s.longest.wall_ms = std::max(s.longest.wall_ms, busy.wall_ms);
      s.longest.cpu_ms = std::max(s.longest.cpu_ms, busy.cpu_ms);
      return;
    }
  }
  results.window_stalls.push_back({name, busy});
}

// One action in the window, timed until what it asked for is on screen: the click or
// the search asks the store reader, whose results the event loop applies and paints.
// |busy| gets the longest stretch of the window thread's work meanwhile.
template <class Action>
[[gnu::noinline]] double InWindow(desktop_ui::CMainFrame& frame, Action&& action, BusySpan* busy = nullptr) {
  App().longest = {};
  const auto start = Clock::now();
  App().Span([&] { action(); });
  if (App().longest.cpu_ms > 30 && std::getenv("STORE_BENCH_TRACE")) {
    std::fprintf(stderr, "window thread: %.1f ms in the click itself\n", App().longest.cpu_ms);
  }
  frame.Reader().Wait();
  App().Span([&] { frame.repaint(); });
  QApplication::processEvents();
  const double seconds = Seconds(start, Clock::now());
  if (busy) *busy = App().longest;
  return seconds;
}

QTreeWidgetItem* TreeItem(desktop_ui::CLeftForm& left, std::u16string_view key) {
  for (QTreeWidgetItem* root : {left.FoldersRoot(), left.ContactsRoot()}) {
    for (int i = 0; root != nullptr && i < root->childCount(); ++i) {
      const desktop_model::TreeNode* node = desktop_ui::CLeftForm::NodeOf(root->child(i));
      if (node != nullptr && node->key == key) return root->child(i);
    }
  }
  Die("no tree item for " + bench::Narrow(key));
}

// Start-up: the store opened, the window built and shown, its tree read and painted;
// then the first click on the busiest contact once the window has read ahead while
// idle. A new window each repetition.
void MeasureWindowStartUp(Context& context, sqlite3* raw, desktop_ui::DialogPrompts& prompts) {
  Row start_up{"window: start-up to painted tree", 0, {}, {}, 0.3};
  Row first_click{"window: first contact click", 0, {}, {}, 0.3};
  for (int rep = 0; rep < context.options.reps; ++rep) {
    App().longest = {};
    const auto start = Clock::now();
    korr::CSqliteDatabase fresh;
    std::unique_ptr<desktop_ui::CMainFrame> first;
    App().Span([&] {
      OpenStore(fresh, context.big);
      first = std::make_unique<desktop_ui::CMainFrame>(fresh, prompts);
      first->resize(1100, 760);
      first->show();
    });
    first->Reader().Wait();
    App().Span([&] { first->repaint(); });
    QApplication::processEvents();
    start_up.times.push_back(Seconds(start, Clock::now()));
    NoteStall(context.results, start_up.name, App().longest);
    start_up.rows = first->LeftForm()->ContactsRoot()->childCount();
    // What the window reads ahead while idle must not share the machine with the baseline.
    first->Reader().WaitForIdleWork();
    start_up.base.push_back(OneScan(raw));

    BusySpan stall;
    first_click.times.push_back(InWindow(
        *first,
        [&] {
          desktop_ui::CLeftForm& first_left = *first->LeftForm();
          first_left.Tree()->setCurrentItem(TreeItem(first_left, context.busy_contact));
        },
        &stall));
    NoteStall(context.results, first_click.name, stall);
    first_click.rows = static_cast<double>(first->View()->PageRows().size());
    first_click.base.push_back(OneScan(raw));
  }
  context.results.table.push_back(start_up);
  context.results.table.push_back(first_click);
}

// The folder click, the contact click and the keyword search, each checked to have run
// the query the queries part measures.
void MeasureWindowClicks(Context& context, desktop_ui::CMainFrame& frame, sqlite3* raw) {
  desktop_ui::CLeftForm& left = *frame.LeftForm();
  desktop_ui::CChatledgerView& view = *frame.View();
  // Each click is a change of selection, even where the search left the tree as it was.
  const auto choose = [&](std::u16string_view key) {
    left.Tree()->clearSelection();
    left.Tree()->setCurrentItem(TreeItem(left, key));
  };
  const auto search = [&] {
    view.RangeBox()->setCurrentIndex(0);
    view.KeywordEdit()->setText(QString::fromStdU16String(std::u16string(kKeyword)));
    view.SearchButton()->click();
  };
  struct WindowCase {
    const char* label;
    const char* memory_step;
    std::function<void()> before, action;
    const MessageQuery* query;
  };
  const std::vector<QueryCase>& queries = context.query_cases;
  const std::vector<WindowCase> window_cases = {
      {"window: folder click", "after a folder click", [&] { choose(u"Draft"); }, [&] { choose(u"Inbox"); },
       &queries[0].query},
      {"window: contact click", "after a contact click", [&] { choose(u"Inbox"); },
       [&] { choose(context.busy_contact); }, &queries[1].query},
      {"window: keyword search", "after a keyword search", [&] { choose(u"Draft"); }, search, &queries[2].query},
  };
  for (const WindowCase& w : window_cases) {
    w.before();
    frame.Reader().Wait();
    InWindow(frame, w.action);
    const MessageQuery& ran = view.Query();
    if (ran.address != w.query->address || ran.folder != w.query->folder || ran.keyword != w.query->keyword) {
      Die(std::string(w.label) + ": the window ran another query");
    }
    Row row{w.label, 0, {}, {}, w.query->keyword.empty() ? 0.3 : 1.5};
    for (int rep = 0; rep < context.options.reps; ++rep) {
      w.before();
      frame.Reader().Wait();
      QApplication::processEvents();
      BusySpan stall;
      row.times.push_back(InWindow(frame, w.action, &stall));
      NoteStall(context.results, row.name, stall);
      row.base.push_back(OneScan(raw));
    }
    row.rows = static_cast<double>(view.PageRows().size());
    if (row.rows == 0) Die(std::string(w.label) + ": the window shows no rows");
    context.results.table.push_back(row);
    context.results.window_memory.push_back({w.memory_step, bench::RssKb()});
  }
}

// A page anywhere in the biggest folder: the bar set to a page in the middle, then one
// step on, as the Next button takes it.
void MeasureWindowPageFlip(Context& context, desktop_ui::CMainFrame& frame, sqlite3* raw) {
  desktop_ui::CChatledgerView& view = *frame.View();
  Row row{"window: page flip, middle of Inbox", 0, {}, {}, 0.3};
  frame.LeftForm()->Tree()->setCurrentItem(TreeItem(*frame.LeftForm(), u"Inbox"));
  frame.Reader().Wait();
  desktop_model::PagingState& paging = view.PagingBar()->MutableState();
  const int32_t middle = paging.page_count() / 2;
  for (int rep = 0; rep < context.options.reps; ++rep) {
    paging.GoTo(middle + 7 * rep);
    BusySpan stall;
    row.times.push_back(InWindow(frame, [&] { view.RunCommand(desktop_ui::kCmdNextPage); }, &stall));
    NoteStall(context.results, row.name, stall);
    row.base.push_back(OneScan(raw));
    if (view.PagingBar()->State().current_page() != middle + 7 * rep + 1) Die("page flip: wrong page");
  }
  row.rows = static_cast<double>(view.PageRows().size());
  context.results.table.push_back(row);
}

// The tree read again after the store changed, as after an import. The change is a
// real one (a write of the same bytes leaves the file as it was, and the reader's
// connection rightly keeps what it knows), undone by the next repetition.
void MeasureWindowTreeRebuild(Context& context, desktop_ui::CMainFrame& frame, korr::CSqliteDatabase& db,
                              sqlite3* raw) {
  desktop_ui::CLeftForm& left = *frame.LeftForm();
  Row row{"window: tree rebuild after a change", 0, {}, {}, 0.3};
  const auto touch = [&](int step) {
    Execute(db, "update SMSMsg set MsgSize = MsgSize + " + std::to_string(step) + " where MsgID = 1");
  };
  for (int rep = 0; rep < context.options.reps; ++rep) {
    touch(rep % 2 == 0 ? 1 : -1);
    BusySpan stall;
    row.times.push_back(InWindow(frame, [&] { left.BuildTree(); }, &stall));
    NoteStall(context.results, row.name, stall);
    frame.Reader().WaitForIdleWork();
    row.base.push_back(OneScan(raw));
  }
  if (context.options.reps % 2 != 0) touch(-1);
  row.rows = left.ContactsRoot()->childCount();
  context.results.table.push_back(row);
}

}  // namespace

void MeasureWindow(Context& context) {
  // As the program's start does: the search file kept by a builder, which builds it
  // when stale and checks it whole before the window's searches trust it.
  const KeptSearchFile search_file(context.big);
  malloc_trim(0);
  context.results.rss_before_window_kb = bench::RssKb();
  korr::CSqliteDatabase db;
  OpenStore(db, context.big);
  sqlite3* raw = OpenPlain(context.big, SQLITE_OPEN_READWRITE);
  desktop_ui::DialogPrompts prompts;  // nothing measured here asks a question

  MeasureWindowStartUp(context, raw, prompts);

  desktop_ui::CMainFrame frame(db, prompts);
  frame.resize(1100, 760);
  frame.show();
  frame.Reader().Wait();
  frame.Reader().WaitForIdleWork();
  QApplication::processEvents();
  context.results.window_memory.push_back({"after start-up", bench::RssKb()});

  MeasureWindowClicks(context, frame, raw);
  MeasureWindowPageFlip(context, frame, raw);
  MeasureWindowTreeRebuild(context, frame, db, raw);
  sqlite3_close(raw);
  std::fprintf(stderr, "window done\n");
}

}  // namespace store_bench
