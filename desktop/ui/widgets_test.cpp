// The desktop window on the offscreen platform: its menu, status bar and splitter,
// the import and export jobs through their progress window, and start-up. Every
// modal question is answered by ScriptedPrompts.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <vector>

#include "desktop/jobs/export_job.h"
#include "desktop/jobs/import_job.h"
#include "desktop/ui/command_ids.h"
#include "desktop/ui/tree_pane.h"
#include "formats/message_file.h"
#include "desktop/store/damaged_store_test_support.h"
#include "desktop/store/import.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/search_file/build.h"
#include "desktop/store/search_file/builder.h"
#include "desktop/store/search_file/format.h"
#include "desktop/store/store_file.h"
#include "desktop/ui/app_start.h"
#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/edit_sms_form.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/progress_view.h"
#include "desktop/ui/store_reader.h"
#include "desktop/ui/ui_prompts.h"
#include "desktop/ui/widgets_test_support.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/wide_text.h"

using namespace std::chrono_literals;

namespace desktop_ui {
namespace {

using formats::FileFormat;

// The frame's window title and the caption of every box that a job or start-up shows, as the tests
// below compare them.
const QString kCaption = QStringLiteral("Quillbright Chatledger v3.1");

using testing::ScriptedPrompts;

// Builds |count| numbered sample messages, 1 through |count|; a count of 0 gives an empty list,
// which still yields a valid backup with no messages.
std::vector<formats::testing::StoredMessage> Messages(int count) {
  std::vector<formats::testing::StoredMessage> out;
  for (int i = 1; i <= count; ++i) out.push_back(formats::testing::SampleMessage(i));
  return out;
}

// The leaf items of the menu bar with their paths ("&File|Export(&E)|Text File(.txt)|ANSI Encoding").
void CollectItems(const QList<QAction*>& actions, const QString& prefix, QList<QPair<QString, QAction*>>& out) {
  // Walks the menus depth first, so submenu items come out in menu order; the joined texts keep
  // their '&' mnemonics, which is why the expected paths contain "&File".
  for (QAction* action : actions) {
    // Separators have no text and no command, so they never become items; menuHoldsNothingElse
    // counts the File menu's separator on its own.
    if (action->isSeparator()) continue;
    const QString path = prefix.isEmpty() ? action->text() : prefix + u'|' + action->text();
    // An action with a submenu is only a branch: its own text becomes part of the path and only
    // its leaves are collected.
    if (action->menu()) {
      CollectItems(action->menu()->actions(), path, out);
    } else {
      out.append({path, action});
    }
  }
}

// Runs |answer| on the first modal dialog of type |Dialog| once it is up, from the
// event loop that |exec| starts.
template <typename Dialog>
void WhenModal(QObject* context, std::function<void(Dialog&)> answer) {
  // The timer is parented to |context| so it is deleted with the test object even if no dialog
  // ever shows; it must be set up before the blocking call that opens the dialog, since that call
  // only returns once |answer| closes it.
  auto* poll = new QTimer(context);
  QObject::connect(poll, &QTimer::timeout, context, [poll, answer] {
    // qobject_cast gives nullptr both when nothing is modal and when the modal widget is of
    // another type, so the poll simply waits for the next tick.
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopping before |answer| runs keeps it to one call even when answering spins a nested event
    // loop; deleteLater is used because the timer cannot be deleted inside its own timeout.
    poll->stop();
    poll->deleteLater();
    answer(*dialog);
  });
  poll->start(10);
}

}  // namespace

// Each test slot gets a new frame over the store that init opens; the frame and the store helpers
// (dir_, db_, prompts_) are shared by all slots, and ScriptedPrompts records every question the
// frame would have asked.
class WidgetsTest : public testing::StoreTest {
  Q_OBJECT

 private:
  // Held by pointer so a test can destroy it and make a new one, which is how a later start of the
  // program is imitated.
  std::unique_ptr<CMainFrame> frame_;

  QAction* Command(int id) {
    QAction* action = frame_->CommandAction(id);
    // qFatal ends the whole run rather than one test, since a missing command means no later step
    // of that test can work.
    if (action == nullptr) qFatal("no menu item for command %d", id);
    return action;
  }

  // Imports |bytes| as an Android backup through the menu; returns once the progress
  // window and its boxes are gone and the panes have read the store.
  void ImportAndroidXml(const std::string& bytes) {
    const std::u16string path = dir_->File("phone.xml");
    formats::testing::WriteFileBytes(path, bytes);
    // The answer is queued before the trigger because the chooser is asked synchronously inside
    // trigger() and takes the next queued answer.
    prompts_->answers << QString::fromStdU16String(path);
    frame_->show();
    Command(kCmdImportAndroidXml)->trigger();
    // trigger() returns once the job's boxes are done; Wait then lets the panes finish re-reading
    // the store before the test looks at them.
    frame_->Reader().Wait();
  }

 private slots:
  void init() {
    OpenStore();
    // When the store could not be opened no frame is made; cleanup copes because resetting an
    // empty pointer does nothing.
    if (QTest::currentTestFailed()) return;
    frame_ = std::make_unique<CMainFrame>(*db_, *prompts_);
    // The progress window's default tick is 1000 ms (progressFollowsCounters checks it); 5 ms
    // keeps jobs from waiting a second each.
    frame_->SetProgressTick(5ms);
  }

  void cleanup() {
    // The frame holds a reference to *db_, so it is destroyed before the store is closed.
    frame_.reset();
    CloseStore();
  }

  // Fourteen rows, one per leaf of the menu bar; menuHoldsNothingElse checks that there are no
  // more.
  void menuItems_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("command");
    QTest::newRow("import sms") << "&File|Import(&I)|SMS File(.sms)" << kCmdImportSms;
    QTest::newRow("import usms") << "&File|Import(&I)|USMS File(.usms)" << kCmdImportUsms;
    QTest::newRow("import xml") << "&File|Import(&I)|Android XML (.xml)" << kCmdImportAndroidXml;
    QTest::newRow("export sms") << "&File|Export(&E)|SMS File(.sms)" << kCmdExportSms;
    QTest::newRow("export usms") << "&File|Export(&E)|USMS File(.usms)" << kCmdExportUsms;
    QTest::newRow("txt ansi") << "&File|Export(&E)|Text File(.txt)|ANSI Encoding" << kCmdExportTxtAnsi;
    QTest::newRow("txt unicode") << "&File|Export(&E)|Text File(.txt)|Unicode Encoding" << kCmdExportTxtUnicode;
    QTest::newRow("txt utf8") << "&File|Export(&E)|Text File(.txt)|UTF8 Encoding" << kCmdExportTxtUtf8;
    QTest::newRow("csv ansi") << "&File|Export(&E)|CSV File(.csv)|ANSI Encoding" << kCmdExportCsvAnsi;
    QTest::newRow("csv utf8") << "&File|Export(&E)|CSV File(.csv)|UTF8 Encoding" << kCmdExportCsvUtf8;
    QTest::newRow("export xml") << "&File|Export(&E)|Android XML (.xml)" << kCmdExportAndroidXml;
    QTest::newRow("export html") << "&File|Export(&E)|Web page (.html)" << kCmdExportHtml;
    QTest::newRow("exit") << "&File|E&xit" << kCmdAppExit;
    QTest::newRow("about") << "&Help|&About Chatledger" << kCmdAppAbout;
  }

  void menuItems() {
    QFETCH(QString, path);
    QFETCH(int, command);
    QList<QPair<QString, QAction*>> items;
    CollectItems(frame_->menuBar()->actions(), QString(), items);
    QAction* found = nullptr;
    // The loop keeps the last item with a matching path, so a duplicate path would hide the first
    // one from this check.
    for (const auto& [item_path, action] : items) {
      if (item_path == path) found = action;
    }
    QVERIFY2(found != nullptr, qPrintable(path));
    // Each item carries its command id as a "command" property, and CommandAction must hand back
    // that same QAction.
    QCOMPARE(found->property("command").toInt(), command);
    QCOMPARE(frame_->CommandAction(command), found);
    // No menu item has a keyboard shortcut.
    QVERIFY(found->shortcut().isEmpty());
  }

  void menuHoldsNothingElse() {
    QList<QPair<QString, QAction*>> items;
    CollectItems(frame_->menuBar()->actions(), QString(), items);
    // 14 leaves under exactly two top menus; the File menu holds four entries, with Import first
    // as statusHelpFollowsHighlightedItem relies on.
    QCOMPARE(items.size(), 14);
    QCOMPARE(frame_->menuBar()->actions().size(), 2);
    // Exit stands apart from the jobs, below a separator.
    const QList<QAction*> file = frame_->menuBar()->actions().front()->menu()->actions();
    QCOMPARE(file.size(), 4);
    QVERIFY(file[2]->isSeparator());
    QCOMPARE(file[3], frame_->CommandAction(kCmdAppExit));
    QCOMPARE(frame_->windowTitle(), kCaption);
  }

  // Hovering a menu item puts its status tip in the status bar, and hiding the menu puts "Ready"
  // back; the status bar says "Ready" before any menu is opened.
  void statusHelpFollowsHighlightedItem() {
    frame_->show();
    QCOMPARE(frame_->StatusText(), QStringLiteral("Ready"));
    QMenu* file = frame_->menuBar()->actions().front()->menu();
    // The menu must be exposed before hover() has an effect, hence the wait after popup.
    file->popup(frame_->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(file));

    Command(kCmdAppExit)->hover();
    QCOMPARE(frame_->StatusText(), QStringLiteral("Quit Chatledger"));
    Command(kCmdImportSms)->hover();
    QCOMPARE(frame_->StatusText(), QStringLiteral("Import the messages of a .sms backup"));
    file->actions().front()->hover();  // the Import submenu's own item
    QCOMPARE(frame_->StatusText(), QStringLiteral("Bring the messages of a backup file into the store"));
    file->hide();
    QCOMPARE(frame_->StatusText(), QStringLiteral("Ready"));

    // The panes' menus too; an export item says which messages it writes.
    QMenu* list = frame_->View()->ListMenu();
    // The list pane's context menu feeds the same status bar as the menu bar does.
    list->popup(frame_->mapToGlobal(QPoint(300, 300)));
    QVERIFY(QTest::qWaitForWindowExposed(list));
    frame_->View()->ListAction(kCmdExportCsvUtf8)->hover();
    QCOMPARE(frame_->StatusText(), QStringLiteral("Export the selected messages to a spreadsheet file (.csv) in UTF-8"));
    list->hide();
    QCOMPARE(frame_->StatusText(), QStringLiteral("Ready"));
  }

  // Every item of every menu has its own help, and none speaks of documents to save.
  void everyMenuItemHasHelp() {
    QStringList helps;
    // findChildren reaches every QMenu owned by the frame, the panes' context menus included,
    // which is why more than 60 tips are expected.
    for (const QMenu* menu : frame_->findChildren<QMenu*>()) {
      for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        QVERIFY2(!action->statusTip().isEmpty(), qPrintable(action->text()));
        QVERIFY2(!action->statusTip().contains(QStringLiteral("document")), qPrintable(action->statusTip()));
        helps << action->statusTip();
      }
    }
    QVERIFY(helps.size() > 60);
    QVERIFY(helps.contains(QStringLiteral("Export every stored message to a .sms file")));
    QVERIFY(helps.contains(QStringLiteral("Export the messages of this page to a web page (.html)")));
    QVERIFY(helps.contains(QStringLiteral("Export every message of this list to an Android backup (.xml)")));
  }

  void aboutNamesVersionStoreAndLicences() {
    // The store path set here must show up word for word in the About text.
    frame_->SetStorePath(u"/home/someone/.local/share/Chatledger/db2.smsdb2");
    frame_->show();
    Command(kCmdAppAbout)->trigger();
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].caption, QStringLiteral("About Chatledger"));
    const QString text = prompts_->boxes[0].text;
    // The version comes from the SMSKEEP_VERSION macro, joined to the literal at compile time.
    for (const char* part : {"Chatledger " SMSKEEP_VERSION, "Store: /home/someone/.local/share/Chatledger/db2.smsdb2",
                             "Qt ", "GNU Lesser General Public License, version 3", "SQLite 3.", "public domain",
                             "OpenSSL libcrypto 3.", "Apache License 2.0", "Expat 2.", "MIT License",
                             "All rights reserved."}) {
      QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QStringLiteral("%1 in:\n%2").arg(part, text)));
    }
    QVERIFY(!text.contains(QStringLiteral("expat_")));
  }

  // On a first start the frame takes three quarters of the available area with integer division,
  // so 1024x768 gives 768x576; the centre may be one pixel off when the difference is odd.
  void firstStartTakesThreeQuartersOfTheScreenCentred() {
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    const QRect available = frame_->screen()->availableGeometry();
    QCOMPARE(frame_->size(), QSize(available.width() * 3 / 4, available.height() * 3 / 4));
    QVERIFY(qAbs(frame_->geometry().center().x() - available.center().x()) <= 1);
    QVERIFY(qAbs(frame_->geometry().center().y() - available.center().y()) <= 1);
    // Splitter sizes settle only after layout, so QTRY polls until the left pane reaches its
    // default width.
    QTRY_COMPARE(frame_->Splitter()->sizes().value(0), CMainFrame::kLeftPaneWidth);
    QCOMPARE(frame_->Splitter()->widget(0), frame_->LeftForm());
  }

  void draggedSplitterKeepsItsPlace() {
    frame_->resize(800, 600);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    QSplitter* splitter = frame_->Splitter();
    // At 800x600 the left pane starts at 200.
    QTRY_COMPARE(splitter->sizes().value(0), 200);

    // As if the user had dragged the bar.
    splitter->setSizes({450, splitter->contentsRect().width() - splitter->handleWidth() - 450});
    QCOMPARE(splitter->sizes().value(0), 450);
    // Growing and shrinking the window leaves the left pane where it was dragged; only the right
    // pane absorbs the change, and the three widths still add up to the contents width.
    for (const QSize size : {QSize(900, 650), QSize(700, 500)}) {
      frame_->resize(size);
      QTRY_COMPARE(frame_->size(), size);
      QCOMPARE(splitter->sizes().value(0), 450);
      QCOMPARE(splitter->sizes().value(0) + splitter->sizes().value(1) + splitter->handleWidth(),
               splitter->contentsRect().width());
    }
  }

  // Closing the frame keeps its geometry, splitter position and maximised state; the next frame
  // made over the same store shows with them.
  void laterStartsOpenWhereTheWindowWasLeft() {
    frame_->setGeometry(60, 50, 640, 480);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    QTRY_COMPARE(frame_->geometry(), QRect(60, 50, 640, 480));
    QSplitter* splitter = frame_->Splitter();
    splitter->setSizes({310, splitter->contentsRect().width() - splitter->handleWidth() - 310});
    QVERIFY(frame_->close());

    frame_ = std::make_unique<CMainFrame>(*db_, *prompts_);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    QTRY_COMPARE(frame_->geometry(), QRect(60, 50, 640, 480));
    QTRY_COMPARE(frame_->Splitter()->sizes().value(0), 310);
    QVERIFY(!frame_->isMaximized());

    // Maximised it stays, and the size it had before comes back with Restore.
    frame_->showMaximized();
    QTRY_VERIFY(frame_->isMaximized());
    QVERIFY(frame_->close());
    frame_ = std::make_unique<CMainFrame>(*db_, *prompts_);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    QTRY_VERIFY(frame_->isMaximized());
    frame_->showNormal();
    QTRY_COMPARE(frame_->geometry(), QRect(60, 50, 640, 480));
  }

  // The truncated row stores nothing, shows "File Validation Failed." and leaves the counter at 0
  // / 0.
  void importShowsResult_data() {
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("counter");
    QTest::newRow("three messages") << 3 << false
                                    << "Import Completed.\n3 messages read, 3 added, 0 skipped as duplicates." << 3
                                    << "3 / 3";
    QTest::newRow("no messages") << 0 << false
                                 << "Import Completed.\n0 messages read, 0 added, 0 skipped as duplicates." << 0
                                 << "0 / 0";
    QTest::newRow("truncated file") << 3 << true << "File Validation Failed." << 0 << "0 / 0";
  }

  void importShowsResult() {
    QFETCH(int, messages);
    QFETCH(bool, truncated);
    QFETCH(QString, result);
    QFETCH(int, stored);
    QFETCH(QString, counter);
    const std::u16string path = dir_->File("phone.usms");
    formats::CUSmsIo writer;
    // WriteAll returns the error text, which is empty on success.
    QCOMPARE(QString::fromStdU16String(formats::testing::WriteAll(writer, path, Messages(messages))), QString());
    if (truncated) {
      // The validation block records the file's size, so one byte less fails it.
      const std::string bytes = formats::testing::ReadFileBytes(path);
      formats::testing::WriteFileBytes(path, bytes.substr(0, bytes.size() - 1));
    }
    prompts_->answers << QString::fromStdU16String(path);
    QSignalSpy finished(frame_.get(), &CMainFrame::ImportFinished);
    frame_->show();
    // The panes' first read of the store must finish before the Inbox item is read, or the test
    // could see a tree that is still being built.
    frame_->Reader().Wait();
    // Child 1 of the folders root is the Inbox, whose label carries its count.
    QTreeWidgetItem* inbox = frame_->LeftForm()->FoldersRoot()->child(1);
    QCOMPARE(inbox->text(0), QStringLiteral("Inbox(0)"));

    // Returns once the progress window has shown its result and closed.
    Command(kCmdImportUsms)->trigger();
    frame_->Reader().Wait();

    // filters records each filter the frame passed to a chooser, one entry per chooser shown.
    QCOMPARE(prompts_->filters, QStringList{QStringLiteral("Unicode Chatledger File(*.usms)")});
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("information"));
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    QCOMPARE(prompts_->boxes[0].text, result);
    QCOMPARE(prompts_->boxes[0].counter, counter);
    // owner_title is the title of the window that owned the box: the progress window, named after
    // the chosen file.
    QCOMPARE(prompts_->boxes[0].owner_title, QStringLiteral("Importing phone.usms"));
    QCOMPARE(StoredCount(), stored);
    QCOMPARE(finished.count(), 1);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The tree was rebuilt, so the item read before is gone.
    QCOMPARE(frame_->LeftForm()->FoldersRoot()->child(1)->text(0), QStringLiteral("Inbox(%1)").arg(stored));
    // The contacts root has children only when something was stored.
    QCOMPARE(frame_->LeftForm()->ContactsRoot()->childCount() > 0, stored > 0);
  }

  // A search file that matched the store before the import matches it after, updated
  // in place by the builder's worker; the window goes on as soon as the box is closed.
  void importKeepsACurrentSearchFileCurrent() {
    const std::u16string store = dir_->File("db2.smsdb2");
    // The search file sits beside the store at the path SearchFilePath derives; it is built before
    // the frame is given a builder.
    const std::string search_file = platform::Utf16ToUtf8(desktop_store::SearchFilePath(store));
    std::u16string error;
    QVERIFY(desktop_store::BuildSearchFile(store, nullptr, error));
    // Gives 0 when stat fails, so a missing file never matches the inode recorded while it
    // existed.
    const auto inode = [&] {
      struct stat st {};
      return ::stat(search_file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t built = inode();
    desktop_store::SearchFileBuilder builder(store);
    frame_->SetSearchFileBuilder(&builder);
    const std::u16string path = dir_->File("phone.usms");
    formats::CUSmsIo writer;
    QCOMPARE(QString::fromStdU16String(formats::testing::WriteAll(writer, path, Messages(3))), QString());
    prompts_->answers << QString::fromStdU16String(path);
    Command(kCmdImportUsms)->trigger();
    // No Reader().Wait() is needed for the count, since trigger() returns only after the import
    // job has finished.
    QCOMPARE(StoredCount(), 3);
    builder.Wait();
    QVERIFY(desktop_store::SearchFileCurrent(store));
    // The same inode means the builder changed the existing file instead of writing a new one in
    // its place.
    QCOMPARE(inode(), built);
    // The builder is destroyed when this slot returns while the frame lives until cleanup, so the
    // frame must drop its pointer first.
    frame_->SetSearchFileBuilder(nullptr);
  }

  // The count of an Android backup is only a hint (0 here): the progress follows the
  // messages read, and the result names the attachments kept.
  void importOfAnAndroidBackupReportsWhatItCouldNotKeep() {
    // One MMS with an image part and a text part; the image is kept as an attachment small enough
    // to show as 0.0 MB.
    ImportAndroidXml(
        "<?xml version='1.0' encoding='UTF-8'?>\n<smses count=\"0\">\n"
        "<mms date=\"1709296300000\" msg_box=\"1\" read=\"0\"><parts><part seq=\"0\" ct=\"image/gif\" data=\"R0lG\" />"
        "<part seq=\"1\" ct=\"text/plain\" text=\"our cat\" /></parts>"
        "<addrs><addr address=\"+4915100001\" type=\"137\" /></addrs></mms>\n</smses>\n");

    QCOMPARE(prompts_->filters, QStringList{QStringLiteral("Android XML File(*.xml)")});
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].text,
             QStringLiteral("Import Completed.\n1 message read, 1 added, 0 skipped as duplicates.\n1 attachment kept (0.0 MB)"));
    // The counter reads 1 / 1 although the file's count attribute says 0: the total follows the
    // messages actually read.
    QCOMPARE(prompts_->boxes[0].counter, QStringLiteral("1 / 1"));
    QCOMPARE(StoredCount(), 1);
  }

  // A backup cut short fails whole; its box offers the complete messages before the
  // cut, and pressing the offer's button imports exactly those. OK leaves the store as
  // it was.
  void cutBackupOffersToSalvage() {
    QFETCH(bool, take);
    // With real offers the box is a real QMessageBox, which the timer below finds and answers with
    // one of its buttons.
    prompts_->real_offers = true;
    QStringList buttons;
    // The timer lives on the stack and its lambda captures by reference; it stops as soon as a box
    // is modal, so it presses only once.
    QTimer press;
    press.setInterval(10);
    connect(&press, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      press.stop();
      // Button texts are compared without '&', since the box may add mnemonics to them.
      for (QAbstractButton* button : box->buttons()) buttons << button->text().remove(u'&');
      for (QAbstractButton* button : box->buttons()) {
        if (button->text().remove(u'&') == (take ? QStringLiteral("Import 2 Messages") : QStringLiteral("OK"))) {
          button->click();
        }
      }
    });
    press.start();
    // The third message is cut off inside its date attribute, so only the first two are complete.
    ImportAndroidXml(
        "<?xml version='1.0' encoding='UTF-8'?>\n<smses count=\"3\">\n"
        "<sms address=\"+4915100001\" date=\"1709296200000\" type=\"1\" body=\"one\" />\n"
        "<sms address=\"+4915100002\" date=\"1709296300000\" type=\"1\" body=\"two\" />\n"
        "<sms address=\"+4915100003\" date=\"17092");

    // Pressing the offer's button runs a second import whose result is a second box; OK leaves
    // only the offer.
    QCOMPARE(prompts_->boxes.size(), size_t{take ? 2u : 1u});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("offer"));
    QCOMPARE(prompts_->boxes[0].text,
             QStringLiteral("No.3:read xml error, line 5: unclosed token; 2 complete messages come before it"));
    QCOMPARE(prompts_->boxes[0].action, QStringLiteral("Import 2 Messages"));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Import 2 Messages"), QStringLiteral("OK")}));
    QCOMPARE(StoredCount(), take ? 2 : 0);
    if (take) {
      QCOMPARE(prompts_->boxes[1].kind, QStringLiteral("information"));
      QCOMPARE(prompts_->boxes[1].text,
               QStringLiteral("Import Completed.\n2 messages read, 2 added, 0 skipped as duplicates.\n"
                              "Salvaged 2 complete messages from before the fault (read xml error, line 5: "
                              "unclosed token)"));
      QCOMPARE(frame_->LeftForm()->FoldersRoot()->child(1)->text(0), QStringLiteral("Inbox(2)"));
    }
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }
  void cutBackupOffersToSalvage_data() {
    QTest::addColumn<bool>("take");
    QTest::newRow("taken") << true;
    QTest::newRow("declined") << false;
  }

  void cancelledChooserStartsNoJob_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("import") << kCmdImportSms;
    QTest::newRow("export") << kCmdExportTxtUtf8;
  }

  // An empty answer is a cancelled chooser: the chooser is asked once, and then no job runs, no
  // box shows and no file but the store appears in the temporary folder.
  void cancelledChooserStartsNoJob() {
    QFETCH(int, command);
    QSignalSpy finished(frame_.get(), &CMainFrame::ImportFinished);
    prompts_->answers << QString();
    Command(command)->trigger();
    frame_->Reader().Wait();
    QCOMPARE(prompts_->filters.size(), 1);
    QVERIFY(prompts_->boxes.empty());
    QCOMPARE(finished.count(), 0);
    // The store file is the only file in the temporary folder, so the export wrote nothing.
    QCOMPARE(QDir(TempFile("")).entryList(QDir::Files), QStringList{QStringLiteral("db2.smsdb2")});
  }

  // The format column is an int because the enum is not registered as a QTest column type.
  void exportWritesEveryMessage_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    // Each export's filter and default suffix; all three text formats share one filter, as do both
    // CSV formats.
    QTest::newRow("sms") << kCmdExportSms << int(FileFormat::kSms) << "Chatledger File(*.sms)" << "sms";
    QTest::newRow("usms") << kCmdExportUsms << int(FileFormat::kUsms) << "Unicode Chatledger File(*.usms)"
                          << "usms";
    QTest::newRow("txt ansi") << kCmdExportTxtAnsi << int(FileFormat::kTxtAnsi) << "Text File(*.txt)" << "txt";
    QTest::newRow("txt unicode") << kCmdExportTxtUnicode << int(FileFormat::kTxtUnicode) << "Text File(*.txt)"
                                 << "txt";
    QTest::newRow("txt utf8") << kCmdExportTxtUtf8 << int(FileFormat::kTxtUtf8) << "Text File(*.txt)" << "txt";
    QTest::newRow("csv ansi") << kCmdExportCsvAnsi << int(FileFormat::kCsvAnsi) << "CSV File(*.csv)" << "csv";
    QTest::newRow("csv utf8") << kCmdExportCsvUtf8 << int(FileFormat::kCsvUtf8) << "CSV File(*.csv)" << "csv";
    QTest::newRow("android xml") << kCmdExportAndroidXml << int(FileFormat::kAndroidXml) << "Android XML File(*.xml)"
                                 << "xml";
    QTest::newRow("html") << kCmdExportHtml << int(FileFormat::kHtml) << "Web Page(*.html)" << "html";
  }

  void exportWritesEveryMessage() {
    QFETCH(int, command);
    QFETCH(int, format);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    {
      const std::u16string phone = dir_->File("phone.usms");
      formats::CUSmsIo writer;
      // The store is filled by running the import worker directly, so that step shows no box and
      // the export's box is the only one recorded.
      QCOMPARE(QString::fromStdU16String(formats::testing::WriteAll(writer, phone, Messages(2))), QString());
      formats::MessageFile reader(FileFormat::kUsms);
      desktop_store::ImportProgress progress;
      QVERIFY2(desktop_jobs::RunImportWorker(*db_, phone, reader.io(), progress),
               QString::fromStdU16String(progress.result).toUtf8().constData());
    }
    // 3:07 on 5 January 2010: every part of fixed width.
    frame_->SetLocalClock([] {
      std::tm t{};
      // std::tm counts years from 1900 and months from 0; the default file name is built from this
      // clock.
      t.tm_year = 110;
      t.tm_mon = 0;
      t.tm_mday = 5;
      t.tm_hour = 3;
      t.tm_min = 7;
      return t;
    });
    // The answer already has the suffix, so the written name is exactly this path.
    const QString out = TempFile("exported") + u'.' + suffix;
    prompts_->answers << out;
    frame_->show();

    Command(command)->trigger();
    frame_->Reader().Wait();

    QCOMPARE(prompts_->filters, QStringList{filter});
    QCOMPARE(prompts_->default_names, QStringList{QStringLiteral("Chatledger_20100105_0307")});
    QCOMPARE(prompts_->default_suffixes, QStringList{suffix});
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("information"));
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Export Completed."));
    QCOMPARE(prompts_->boxes[0].counter, QStringLiteral("2 / 2"));
    QCOMPARE(prompts_->boxes[0].owner_title, QStringLiteral("Exporting exported.") + suffix);
    QVERIFY(QFileInfo(out).size() > 0);
    const auto written = static_cast<FileFormat>(format);
    // Only the three backup formats are read back and their messages counted; the others are
    // checked only for a non-empty file.
    if (written == FileFormat::kSms || written == FileFormat::kUsms || written == FileFormat::kAndroidXml) {
      formats::MessageFile reader(written);
      const formats::testing::ReadResult read = formats::testing::ReadAll(reader.io(), out.toStdU16String());
      QCOMPARE(QString::fromStdU16String(read.error), QString());
      QCOMPARE(read.messages.size(), size_t{2});
    }
  }

  // The frame is never shown here; triggering the command still runs the whole export.
  void exportOfEmptyStoreStillWritesAFile() {
    const QString out = TempFile("empty.usms");
    prompts_->answers << out;
    Command(kCmdExportUsms)->trigger();
    frame_->Reader().Wait();
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Export Completed."));
    formats::MessageFile reader(FileFormat::kUsms);
    const formats::testing::ReadResult read = formats::testing::ReadAll(reader.io(), out.toStdU16String());
    // An export of an empty store still writes a file, which reads back with a total of 0.
    QCOMPARE(read.total, 0);
  }

  void exportQueryFailureAsksNothing_data() {
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("text");
    // A renamed table makes the query fail as soon as it is prepared.
    QTest::newRow("statement refused") << false << "no such table: smsmsg";
    // Fails only while the rows are read.
    QTest::newRow("damaged store") << true << "database disk image is malformed";
  }

  void exportQueryFailureAsksNothing() {
    QFETCH(bool, damaged);
    QFETCH(QString, text);
    // The tree is read first, so that only the export meets the broken store.
    frame_->Reader().Wait();
    if (damaged) {
      // Many pages of messages are needed so that damaging the last page breaks only the rows read
      // late, not the opening of the store.
      ImportThroughJob(desktop_store::testing::ManyPagesOfMessages());
      const std::u16string path = dir_->File("db2.smsdb2");
      // The store is closed while its file is damaged and then opened again.
      db_->Close();
      QCOMPARE(QString::fromStdString(desktop_store::testing::DamageLastPageOf(path, "SMSMsg")), QString());
      QVERIFY(db_->Open(path));
    } else {
      QVERIFY(db_->Execute("alter table SMSMsg rename to SMSMsgGone"));
    }
    prompts_->answers << TempFile("never.sms");
    Command(kCmdExportSms)->trigger();
    frame_->Reader().Wait();
    // The query runs before the chooser, so a failure asks no question at all and the queued
    // answer is never used.
    QVERIFY(prompts_->filters.isEmpty());
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("error"));
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Error occurred while exporting, ") + text);
  }

  void progressFollowsCounters_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<int>("bar");
    QTest::newRow("total unknown") << 0 << 0 << "0 / 0" << 0;
    // The bar is the integer percentage current * 100 / total, so 1 of 3 gives 33, and a zero
    // total gives 0 rather than a division by zero.
    QTest::newRow("a third") << 1 << 3 << "1 / 3" << 33;
    QTest::newRow("all") << 3 << 3 << "3 / 3" << 100;
    // current * 100 would not fit in 32 bits.
    QTest::newRow("large") << 2000000000 << 2100000000 << "2000000000 / 2100000000" << 95;
  }

  void progressFollowsCounters() {
    QFETCH(int, current);
    QFETCH(int, total);
    QFETCH(QString, counter);
    QFETCH(int, bar);
    std::atomic<bool> done{false};
    std::atomic<int32_t> total_count{0}, current_count{0};
    std::u16string result;
    CProgressView view(done, total_count, current_count, result, *prompts_, nullptr);
    QCOMPARE(view.TickInterval(), 1000ms);
    // Before the first tick the label reads "0 /  0" with two spaces; ticks rewrite it without the
    // extra space.
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("counter"))->text(), QStringLiteral("0 /  0"));
    view.SetTickInterval(5ms);
    view.show();
    current_count = current;
    total_count = total;
    // The counters are written after show(), so the label changes only at a later tick, hence
    // QTRY.
    QTRY_COMPARE(view.findChild<QLabel*>(QStringLiteral("counter"))->text(), counter);
    QCOMPARE(view.findChild<QProgressBar*>()->value(), bar);
    // No box shows while |done| is false, however far the counters go.
    QVERIFY(prompts_->boxes.empty());
  }

  void progressClosesOnlyWhenDone() {
    std::atomic<bool> done{false};
    std::atomic<int32_t> total{0}, current{0};
    std::u16string result;
    CProgressView view(done, total, current, result, *prompts_, nullptr);
    view.SetTickInterval(5ms);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // While the job runs, close() is refused, Escape does nothing and there is no close button.
    QVERIFY(!view.close());
    QTest::keyClick(&view, Qt::Key_Escape);
    QVERIFY(view.isVisible());
    QVERIFY(!view.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(view.windowTitle(), QStringLiteral("Quillbright Chatledger"));

    // |result| is written before |done| is stored with release, so once the view sees |done| it
    // also sees the finished text.
    result = u"No.7:insert sms error, disk full";
    done.store(true, std::memory_order_release);
    QTRY_VERIFY(!view.isVisible());
    // The view ends as Accepted and shows |result| in an information box, even when the text
    // reports a failure.
    QCOMPARE(view.result(), int(QDialog::Accepted));
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("information"));
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("No.7:insert sms error, disk full"));
  }

  void progressHasATitleAndNoButtonsAndStaysUp() {
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    std::atomic<bool> done{false};
    std::atomic<int32_t> total{0}, current{0};
    std::u16string result;
    CProgressView view(done, total, current, result, *prompts_, frame_.get());
    const Qt::WindowFlags flags = view.windowFlags();
    // Title bar only: CustomizeWindowHint removes the buttons that the window manager would
    // otherwise add.
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    for (Qt::WindowType button : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                  Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint}) {
      QVERIFY2(!flags.testFlag(button), qPrintable(QString::number(button, 16)));
    }
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // A window manager that minimises it anyway gets both windows back.
    view.showMinimized();
    frame_->showMinimized();
    QTRY_VERIFY(!view.isMinimized() && view.isVisible());
    QTRY_VERIFY(!frame_->isMinimized());
  }

  void editDialogHasOneSize() {
    CEditSMSForm form(*db_, formats::testing::SampleMessage(1).record, frame_.get());
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes fix the dialog's size, alongside the missing minimise and
    // maximise buttons.
    QCOMPARE(form.minimumSize(), form.maximumSize());
  }

  void progressLayoutScalesWithWindow() {
    std::atomic<bool> done{false};
    std::atomic<int32_t> total{0}, current{0};
    std::u16string result;
    CProgressView view(done, total, current, result, *prompts_, nullptr);
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.size(), QSize(640, 480));

    // The pixel near the top-left corner is the progress window's painted background colour.
    QCOMPARE(view.grab().toImage().pixelColor(2, 2), QColor(0, 48, 115));
    const auto* title = view.findChild<QLabel*>(QStringLiteral("title"));
    const auto* counter = view.findChild<QLabel*>(QStringLiteral("counter"));
    const auto* address = view.findChild<QLabel*>(QStringLiteral("address"));
    const auto* bar = view.findChild<QProgressBar*>();
    QCOMPARE(title->text(), QStringLiteral("Quillbright Chatledger"));
    QVERIFY(title->font().italic());
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::white));
    // Font sizes follow the window's height: 0.04375 and 0.0375 of 480 are 21 and 18.
    QCOMPARE(title->font().pixelSize(), 21);    // 0.04375 of 480
    QCOMPARE(counter->font().pixelSize(), 21);
    QCOMPARE(address->font().pixelSize(), 18);  // 0.0375 of 480
    QVERIFY(!address->text().isEmpty());

    QCOMPARE(title->geometry().top(), 30);
    QCOMPARE(title->geometry().width(), 640);
    const int title_bottom = 30 + QFontMetrics(title->font()).height() + 4;
    // At 640 wide the bar starts a tenth in (64) and spans what is left after that margin on both
    // sides (512), 15 below the title and 30 high.
    QCOMPARE(bar->geometry(), QRect(64, title_bottom + 15, 512, 30));
    // Below it come the counter, 7 under the bar and one font height plus 3 tall, then the address
    // 15 under the counter.
    QCOMPARE(counter->geometry().top(), title_bottom + 15 + 30 + 7);
    QCOMPARE(counter->geometry().height(), QFontMetrics(counter->font()).height() + 3);
    QCOMPARE(address->geometry().top(), counter->geometry().top() + counter->geometry().height() + 15);
  }

  void progressCoversOwner() {
    frame_->setGeometry(120, 90, 700, 500);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    std::atomic<bool> done{false};
    std::atomic<int32_t> total{0}, current{0};
    std::u16string result;
    CProgressView view(done, total, current, result, *prompts_, frame_.get());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The progress window takes its owner's whole frame, so the owner cannot be reached while a
    // job runs.
    QTRY_COMPARE(view.frameGeometry(), frame_->frameGeometry());
    // Of one size, which window managers do not offer to maximise.
    QCOMPARE(view.minimumSize(), view.maximumSize());
  }

  // Which window is active once a dialog closes is the window manager's choice, and
  // some leave the keyboard in a window already gone: after a job the frame takes it
  // back, whatever was active meanwhile.
  void theFrameIsActiveAgainAfterAJob() {
    const std::u16string path = dir_->File("phone.usms");
    formats::CUSmsIo writer;
    QCOMPARE(QString::fromStdU16String(formats::testing::WriteAll(writer, path, Messages(2))), QString());
    frame_->show();
    frame_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
    QWidget elsewhere;
    bool elsewhere_was_active = false;
    // on_box runs whenever a box would be shown; here it makes another window active, as a window
    // manager might while the box is up.
    prompts_->on_box = [&](QWidget*) {
      elsewhere.show();
      elsewhere.activateWindow();
      elsewhere_was_active = QTest::qWaitForWindowActive(&elsewhere);
    };
    for (const int command : {kCmdImportUsms, kCmdExportCsvUtf8}) {
      prompts_->answers << (command == kCmdImportUsms ? QString::fromStdU16String(path) : TempFile("out.csv"));
      Command(command)->trigger();
      // After each job, import and export alike, the frame must be active again even though
      // another window took over while its box was showing.
      frame_->Reader().Wait();
      QVERIFY(elsewhere_was_active);
      QTRY_VERIFY(frame_->isActiveWindow());
      // The flag is reset so the second job must activate the other window again to pass.
      elsewhere_was_active = false;
    }
  }

  // The real boxes: Enter answers a question with No, and the window that asked has the
  // keyboard again once the box is gone.
  void questionsDefaultToNoAndGiveTheKeyboardBack() {
    frame_->show();
    frame_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
    // The real prompts are used, so the box is a QMessageBox that WhenModal finds and answers.
    DialogPrompts real;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    WhenModal<QMessageBox>(this, [&](QMessageBox& box) {
      default_button = box.standardButton(box.defaultButton());
      parent = box.parentWidget();
      // Return presses the default button, so the question gets No without the test naming a
      // button.
      QTest::keyClick(&box, Qt::Key_Return);
    });
    // The question is asked from a pane, yet the box's parent must be the frame, the pane's
    // top-level window.
    QVERIFY(!real.Question(frame_->View(), kCaption, QStringLiteral("Delete 3 messages?")));
    QCOMPARE(default_button, QMessageBox::No);
    QCOMPARE(parent, frame_.get());
    QTRY_VERIFY(frame_->isActiveWindow());
  }

  // Backups come from one folder and exports go to another: each chooser starts where
  // a file of its kind was chosen last.
  void fileChoosersStartWhereTheirKindWasLastChosen() {
    const QString backups = TempFile("backups"), exports = TempFile("exports");
    QVERIFY(QDir().mkpath(backups) && QDir().mkpath(exports));
    // The file must exist because the open chooser accepts only existing files.
    formats::testing::WriteFileBytes((backups + QStringLiteral("/a.usms")).toStdU16String(), "x");
    frame_->show();
    DialogPrompts real;
    QStringList started;
    const auto choose = [&](const QString& file) {
      WhenModal<QFileDialog>(this, [&started, file](QFileDialog& dialog) {
        started << dialog.directory().absolutePath();
        dialog.selectFile(file);
        // accept is invoked as a slot, so the dialog closes the way its OK button would close it.
        QMetaObject::invokeMethod(&dialog, "accept");
      });
    };
    choose(backups + QStringLiteral("/a.usms"));
    QCOMPARE(real.OpenFile(frame_.get(), QStringLiteral("Unicode Chatledger File(*.usms)")),
             backups + QStringLiteral("/a.usms"));
    choose(exports + QStringLiteral("/b.csv"));
    QCOMPARE(real.SaveFile(frame_.get(), QStringLiteral("CSV File(*.csv)"), QStringLiteral("b"),
                           QStringLiteral("csv")),
             exports + QStringLiteral("/b.csv"));
    choose(backups + QStringLiteral("/a.usms"));
    real.OpenFile(frame_.get(), QStringLiteral("Unicode Chatledger File(*.usms)"));
    choose(exports + QStringLiteral("/c.csv"));
    real.SaveFile(frame_.get(), QStringLiteral("CSV File(*.csv)"), QStringLiteral("c"), QStringLiteral("csv"));
    // The first chooser of each kind starts in the home folder; after that, each starts in the
    // folder last chosen for its own kind, unaffected by the other kind.
    QCOMPARE(started, (QStringList{QDir::homePath(), QDir::homePath(), backups, exports}));
  }

  // However many recipients a message has, the dialog shows all of them.
  void editDialogShowsEveryRecipient() {
    formats::testing::StoredMessage group = formats::testing::SampleMessage(1);
    group.recipients.clear();
    QStringList expected;
    // Forty recipients, each with its own name and address, more than the field can show at once.
    for (int i = 0; i < 40; ++i) {
      formats::SmsRecipient recipient = formats::testing::SampleMessage(1).recipients.front();
      recipient.RecName = u"Person " + platform::DecimalText(i);
      recipient.RecAddress = u"+4917000" + platform::DecimalText(100 + i);
      group.recipients.push_back(recipient);
    }
    ImportThroughJob({group});
    korr::CSqliteVector rows;
    QVERIFY(desktop_store::QueryAllMessages(*db_, rows));
    CEditSMSForm form(*db_, desktop_store::ReadMessageRow(rows[0]), frame_.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPlainTextEdit* field = form.RecipientsText();
    QVERIFY(field->isReadOnly());
    QVERIFY(field->lineWrapMode() != QPlainTextEdit::NoWrap);
    for (int i = 0; i < 40; ++i) {
      // Each address must appear in the field's text; the index in the message names the one that
      // is missing.
      QVERIFY2(field->toPlainText().contains(QStringLiteral("+4917000%1").arg(100 + i)), qPrintable(QString::number(i)));
    }
    // What does not fit scrolls, inside the dialog and above "Time:".
    QVERIFY(field->verticalScrollBar()->maximum() > 0);
    QVERIFY(form.rect().contains(field->geometry()));
    QVERIFY(field->geometry().bottom() < form.TimeText()->geometry().top());
  }

  // On the first start the tree is as wide as its longest label, up to a third of the
  // window; with short labels it keeps its default width, and the first import widens it.
  void treeStartsWideEnoughForItsLabels() {
    frame_->setGeometry(50, 50, 1500, 700);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    frame_->Reader().Wait();
    // With only short labels the tree keeps its default width.
    QCOMPARE(frame_->Splitter()->sizes().value(0), CMainFrame::kLeftPaneWidth);

    formats::testing::StoredMessage wordy = formats::testing::SampleMessage(1);
    wordy.record.Folder = u"Inbox";
    wordy.record.Sender = u"Maximiliane von Hohenzollern";
    wordy.record.SendAddress = u"+4915112345678";
    ImportThroughJob({wordy});
    // The tree is rebuilt from the store by hand, and Wait lets the read finish before it is
    // measured.
    frame_->LeftForm()->BuildTree();
    frame_->Reader().Wait();
    QTreeWidget* tree = frame_->LeftForm()->Tree();
    const QTreeWidgetItem* contact = frame_->LeftForm()->ContactsRoot()->child(0);
    QTRY_VERIFY(frame_->Splitter()->sizes().value(0) > CMainFrame::kLeftPaneWidth);
    // In a 1500-wide window the pane may widen up to a third, 500, and the long contact label must
    // then fit inside the viewport.
    QVERIFY(frame_->Splitter()->sizes().value(0) <= 1500 / 3);
    QVERIFY(tree->visualItemRect(contact).left() + tree->fontMetrics().horizontalAdvance(contact->text(0)) <
            tree->viewport()->width());

    // In a narrow window a third is the limit.
    QVERIFY(frame_->close());
    // Clearing the settings makes the next frame a first start again, with no remembered geometry
    // or splitter position.
    QSettings().clear();
    frame_ = std::make_unique<CMainFrame>(*db_, *prompts_);
    frame_->setGeometry(50, 50, 700, 500);
    frame_->show();
    frame_->Reader().Wait();
    // In a 700-wide window a third is 233, and the pane must land within 2 pixels of it.
    QTRY_VERIFY(qAbs(frame_->Splitter()->sizes().value(0) - 700 / 3) <= 2);
  }

  void unopenableStoreShowsErrorAndNoWindow() {
    const std::u16string path = dir_->File("missing-folder/db2.smsdb2");
    korr::CSqliteDatabase expected_db;
    std::u16string expected;
    // The same call the program uses gives the expected error text, so the box can be compared
    // with it word for word.
    QVERIFY(!desktop_store::OpenMessageStore(expected_db, path, expected));

    korr::CSqliteDatabase db;
    // No store means one error box, the kExitNoStore code and no visible top-level window.
    QCOMPARE(RunDesktopApp(db, path, *prompts_), kExitNoStore);
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("error"));
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    QVERIFY(!expected.empty());
    QCOMPARE(prompts_->boxes[0].text, QString::fromStdU16String(expected));
    for (QWidget* widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible());
  }

  void exitClosesTheFrameWithCodeOne() {
    bool shown = false;
    // A zero-delay timer fires only once RunDesktopApp runs its event loop, after the frame has
    // been shown.
    QTimer::singleShot(0, this, [&shown] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<CMainFrame*>(widget);
        if (frame == nullptr || !frame->isVisible()) continue;
        shown = true;
        // Exit is triggered on the visible frame as if chosen from the menu; the run must end with
        // kExitClosed and show no box.
        frame->CommandAction(kCmdAppExit)->trigger();
      }
    });
    korr::CSqliteDatabase db;
    QCOMPARE(RunDesktopApp(db, dir_->File("second.smsdb2"), *prompts_), kExitClosed);
    QVERIFY(shown);
    QVERIFY(prompts_->boxes.empty());
  }
};

}  // namespace desktop_ui

// QTEST_MAIN makes the QApplication and runs each private slot between init and cleanup; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(desktop_ui::WidgetsTest)
#include "widgets_test.moc"
