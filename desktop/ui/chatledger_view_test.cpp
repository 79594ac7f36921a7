// The message pane inside the real window over a store filled by the import job, on
// the offscreen platform. Every modal question is answered by ScriptedPrompts.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "desktop/jobs/import_job.h"
#include "desktop/jobs/message_file.h"
#include "desktop/store/import.h"
#include "desktop/store/store_file.h"
#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/commands.h"
#include "desktop/ui/left_form.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/paging_bar.h"
#include "desktop/ui/widgets_test_support.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"

using namespace std::chrono_literals;

namespace desktop_ui {
namespace {

using formats::testing::StoredMessage;
using testing::ScriptedPrompts;

// |count| messages in the Inbox, "Message number 1" the oldest.
std::vector<StoredMessage> Inbox(int count) {
  std::vector<StoredMessage> out;
  for (int id = 1; id <= count; ++id) out.push_back(formats::testing::SampleMessage(id));
  return out;
}

StoredMessage Chat(int32_t id, const char16_t* folder, const char16_t* sender, const char16_t* address,
                   const char16_t* text, const char16_t* to_name = u"Me", const char16_t* to = u"+490000") {
  StoredMessage m = formats::testing::SampleMessage(id);
  m.record.Folder = folder;
  m.record.Sender = sender;
  m.record.SendAddress = address;
  m.record.Subject = text;
  m.recipients.front().RecName = to_name;
  m.recipients.front().RecAddress = to;
  return m;
}

// Anna's conversation holds four messages, three of them about lunch; Carl sent two.
std::vector<StoredMessage> Lunch() {
  return {
      Chat(1, u"Inbox", u"Anna", u"+491111", u"lunch today"),
      Chat(2, u"Inbox", u"Carl", u"+492222", u"lunch?"),
      Chat(3, u"Inbox", u"Anna", u"+491111", u"call me"),
      Chat(4, u"Sentedbox", u"Me", u"+490000", u"lunch ok", u"Anna", u"+491111"),
      Chat(5, u"Inbox", u"Carl", u"+492222", u"bye"),
      Chat(6, u"Inbox", u"Anna", u"+491111", u"lunch tomorrow"),
  };
}

}  // namespace

class ChatledgerViewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<formats::testing::TempDir> dir_;
  std::unique_ptr<korr::CSqliteDatabase> db_;
  std::unique_ptr<ScriptedPrompts> prompts_;
  std::unique_ptr<CMainFrame> frame_;

  CChatledgerView& View() { return *frame_->View(); }
  QString PageLabel() { return View().PagingBar()->Label()->text(); }

  // Fills the store, then opens the window on it.
  void Open(const std::vector<StoredMessage>& messages) {
    const std::u16string path = dir_->File("phone.usms");
    formats::CUSmsIo writer;
    QCOMPARE(QString::fromStdU16String(formats::testing::WriteAll(writer, path, messages)), QString());
    desktop_jobs::MessageFile reader(desktop_jobs::FileFormat::kUsms);
    desktop_store::ImportProgress progress;
    desktop_jobs::RunImportWorker(*db_, path, reader.io(), progress);
    QCOMPARE(QString::fromStdU16String(progress.result), QStringLiteral("Import Completed."));
    frame_ = std::make_unique<CMainFrame>(*db_, *prompts_);
    frame_->SetProgressTick(5ms);
    frame_->resize(1000, 700);
    frame_->show();
  }

  void ClickTree(const QString& text) {
    QTreeWidget* tree = frame_->LeftForm()->Tree();
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    tree->setCurrentItem(found.front());
  }

  void EditMode() { View().Tabs()->setCurrentIndex(CChatledgerView::kEditModeTab); }

  // The Content column of every list row.
  QStringList Contents() {
    QStringList out;
    for (int row = 0; row < View().List()->rowCount(); ++row) out << View().List()->item(row, 3)->text();
    return out;
  }
  QString FirstPageRowText() {
    return View().PageRows().empty() ? QString()
                                     : QString::fromStdString(View().PageRows()[0].GetText(u"subject"));
  }

  void SelectRows(std::initializer_list<int> rows) {
    QTableWidget* list = View().List();
    list->clearSelection();
    for (int row : rows) {
      list->selectionModel()->select(list->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  int StoredCount() {
    int32_t n = -1;
    if (db_->QueryInt(&n, "select count(*) from SMSMsg") != 0) return -1;
    return n;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<formats::testing::TempDir>();
    db_ = std::make_unique<korr::CSqliteDatabase>();
    std::u16string error;
    QVERIFY2(desktop_store::OpenMessageStore(*db_, dir_->File("db2.smsdb2"), error),
             QString::fromStdU16String(error).toUtf8());
    prompts_ = std::make_unique<ScriptedPrompts>();
  }

  void cleanup() {
    frame_.reset();
    prompts_.reset();
    db_.reset();
    dir_.reset();
  }

  void paneStartsEmpty() {
    Open({});
    QCOMPARE(PageLabel(), QStringLiteral("0 of 0 (0 of 0 pages)"));
    QCOMPARE(View().Tabs()->tabText(0), QStringLiteral("View Mode"));
    QCOMPARE(View().Tabs()->tabText(1), QStringLiteral("Edit Mode"));
    QVERIFY(View().Viewer()->isVisible());
    QVERIFY(!View().List()->isVisible());
    QCOMPARE(View().List()->columnCount(), 4);
    QCOMPARE(View().List()->horizontalHeaderItem(1)->text(), QStringLiteral("Recipients"));
    QCOMPARE(View().RangeBox()->count(), 1);
    // The paging row is centred in the bar.
    CPagingBar* bar = View().PagingBar();
    QCOMPARE(bar->Button(kIdFirstPageButton)->x(), (bar->width() - CPagingBar::kRowWidth) / 2);
    QCOMPARE(bar->Button(kIdLastPageButton)->geometry().right() + 1,
             (bar->width() - CPagingBar::kRowWidth) / 2 + CPagingBar::kRowWidth);
  }

  void pagingMovesWithinTheQuery() {
    Open(Inbox(250));
    ClickTree(QStringLiteral("Inbox(250)"));
    // A new query opens on its last page, the newest messages.
    QCOMPARE(PageLabel(), QStringLiteral("201-250 of 250 (3 of 3 pages)"));
    QCOMPARE(View().PageRows().size(), size_t{50});
    QCOMPARE(FirstPageRowText(), QStringLiteral("Message number 201"));
    QCOMPARE(View().Style(), TranscriptStyle::kDetailed);

    struct Step {
      int command;
      const char* label;
      const char* first_row;
    };
    // Bar buttons and menu items alike; a move past either end changes nothing.
    const Step steps[] = {
        {kIdNextPageButton, "201-250 of 250 (3 of 3 pages)", "Message number 201"},
        {kCmdLastPage, "201-250 of 250 (3 of 3 pages)", "Message number 201"},
        {kIdFirstPageButton, "1-100 of 250 (1 of 3 pages)", "Message number 1"},
        {kCmdPrevPage, "1-100 of 250 (1 of 3 pages)", "Message number 1"},
        {kIdPrevPageButton, "1-100 of 250 (1 of 3 pages)", "Message number 1"},
        {kCmdFirstPage, "1-100 of 250 (1 of 3 pages)", "Message number 1"},
        {kCmdNextPage, "101-200 of 250 (2 of 3 pages)", "Message number 101"},
        {kIdLastPageButton, "201-250 of 250 (3 of 3 pages)", "Message number 201"},
        {kIdPrevPageButton, "101-200 of 250 (2 of 3 pages)", "Message number 101"},
    };
    for (const Step& step : steps) {
      if (step.command < kCmdFirstPage) {
        QTest::mouseClick(View().PagingBar()->Button(step.command), Qt::LeftButton);
      } else {
        View().ListAction(step.command)->trigger();
      }
      QCOMPARE(PageLabel(), QString::fromUtf8(step.label));
      QCOMPARE(FirstPageRowText(), QString::fromUtf8(step.first_row));
    }
    QCOMPARE(QString::fromStdU16String(View().Query().folder), QStringLiteral("Inbox"));
    QVERIFY(prompts_->boxes.empty());

    // A folder without messages: nothing to page.
    ClickTree(QStringLiteral("Outbox(0)"));
    QCOMPARE(PageLabel(), QStringLiteral("0-0 of 0 (0 of 0 pages)"));
    for (int command : {kCmdFirstPage, kCmdPrevPage, kCmdNextPage, kCmdLastPage}) {
      View().ListAction(command)->trigger();
      QCOMPARE(PageLabel(), QStringLiteral("0-0 of 0 (0 of 0 pages)"));
      QVERIFY(View().PageRows().empty());
    }
  }

  void searchUsesRangeAndKeyword_data() {
    QTest::addColumn<QString>("contact");  // "" for the empty Range entry
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QString>("label");
    QTest::newRow("keyword everywhere")
        << "" << "lunch" << QStringList{"lunch today", "lunch?", "lunch ok", "lunch tomorrow"}
        << "1-4 of 4 (1 of 1 pages)";
    QTest::newRow("keyword within contact")
        << "+491111(Anna)" << "  lunch " << QStringList{"lunch today", "lunch ok", "lunch tomorrow"}
        << "1-3 of 3 (1 of 1 pages)";
    QTest::newRow("contact alone") << "+491111(Anna)" << "   "
                                   << QStringList{"lunch today", "call me", "lunch ok", "lunch tomorrow"}
                                   << "1-4 of 4 (1 of 1 pages)";
    // Nothing to search: the pane empties and the bar keeps the previous query's text.
    QTest::newRow("nothing") << "" << "   " << QStringList{} << "1-2 of 2 (1 of 1 pages)";
  }

  void searchUsesRangeAndKeyword() {
    QFETCH(QString, contact);
    QFETCH(QString, keyword);
    QFETCH(QStringList, contents);
    QFETCH(QString, label);
    Open(Lunch());
    EditMode();
    ClickTree(QStringLiteral("+492222(Carl)"));
    QCOMPARE(View().RangeBox()->currentText(), QStringLiteral("+492222(Carl)"));
    QCOMPARE(Contents(), (QStringList{"lunch?", "bye"}));
    QCOMPARE(View().Style(), TranscriptStyle::kConversation);

    View().RangeBox()->setCurrentIndex(View().RangeBox()->findText(contact));
    View().KeywordEdit()->setText(keyword);
    QTest::mouseClick(View().SearchButton(), Qt::LeftButton);

    QCOMPARE(Contents(), contents);
    QCOMPARE(PageLabel(), label);
    QVERIFY(prompts_->boxes.empty());
  }

  void folderClickIgnoresSearchBar() {
    Open(Lunch());
    EditMode();
    View().RangeBox()->setCurrentIndex(View().RangeBox()->findText(QStringLiteral("+491111(Anna)")));
    View().KeywordEdit()->setText(QStringLiteral("lunch"));
    View().Search();
    QCOMPARE(PageLabel(), QStringLiteral("1-3 of 3 (1 of 1 pages)"));

    ClickTree(QStringLiteral("Inbox(5)"));
    QCOMPARE(PageLabel(), QStringLiteral("1-5 of 5 (1 of 1 pages)"));
    QCOMPARE(Contents(), (QStringList{"lunch today", "lunch?", "call me", "bye", "lunch tomorrow"}));
  }

  void listFillsOnlyWhenItsTabIsShown() {
    Open(Lunch());
    ClickTree(QStringLiteral("Sent Items(1)"));
    QCOMPARE(View().PageRows().size(), size_t{1});
    QCOMPARE(View().List()->rowCount(), 0);

    EditMode();
    QVERIFY(View().List()->isVisible());
    QVERIFY(!View().Viewer()->isVisible());
    QCOMPARE(View().List()->rowCount(), 1);
    QCOMPARE(View().List()->item(0, 1)->text(), QStringLiteral("\"Anna\"<+491111>"));
    QCOMPARE(View().List()->item(0, 3)->text(), QStringLiteral("lunch ok"));

    // A load while the transcript is shown leaves the list empty until it is shown.
    View().Tabs()->setCurrentIndex(CChatledgerView::kViewModeTab);
    ClickTree(QStringLiteral("Inbox(5)"));
    QCOMPARE(View().List()->rowCount(), 0);
    EditMode();
    QCOMPARE(View().List()->rowCount(), 5);
  }

  void listMenuFollowsSelection_data() {
    QTest::addColumn<bool>("query");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("page");
    QTest::newRow("no query") << false << QList<int>{} << false << false << false;
    QTest::newRow("nothing selected") << true << QList<int>{} << false << false << true;
    QTest::newRow("one row") << true << QList<int>{1} << true << true << true;
    QTest::newRow("two rows") << true << QList<int>{0, 2} << false << true << true;
  }

  void listMenuFollowsSelection() {
    QFETCH(bool, query);
    QFETCH(QList<int>, selected);
    QFETCH(bool, edit);
    QFETCH(bool, remove);
    QFETCH(bool, page);
    Open(Lunch());
    EditMode();
    if (query) ClickTree(QStringLiteral("Inbox(5)"));
    QTableWidget* list = View().List();
    for (int row : selected) {
      list->selectionModel()->select(list->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    View().UpdateListMenu();

    QCOMPARE(View().ListAction(kCmdEditMessage)->isEnabled(), edit);
    QCOMPARE(View().ListAction(kCmdDeleteSelection)->isEnabled(), remove);
    auto* selection_menu = qobject_cast<QMenu*>(View().ListAction(kCmdExportSms)->parent());
    QVERIFY(selection_menu);
    QCOMPARE(selection_menu->isEnabled() && selection_menu->menuAction()->isEnabled(), remove);
    for (int command : {kCmdExportPageFirst, kCmdExportAllFirst}) {
      auto* menu = qobject_cast<QMenu*>(View().ListAction(command)->parent());
      QVERIFY(menu);
      QCOMPARE(menu->menuAction()->isEnabled(), page);
    }
    for (int command : {kCmdFirstPage, kCmdPrevPage, kCmdNextPage, kCmdLastPage}) {
      QVERIFY(View().ListAction(command)->isEnabled());
    }
  }

  void deleteSelectionAsksThenRecounts() {
    Open(Inbox(250));
    EditMode();
    ClickTree(QStringLiteral("Inbox(250)"));
    QCOMPARE(View().List()->rowCount(), 50);

    // No: nothing happens.
    prompts_->yes = false;
    SelectRows({0});
    View().ListAction(kCmdDeleteSelection)->trigger();
    QCOMPARE(StoredCount(), 250);
    QCOMPARE(View().List()->rowCount(), 50);

    // Every row of the last page: the page before becomes the last one.
    prompts_->yes = true;
    View().List()->selectAll();
    View().ListAction(kCmdDeleteSelection)->trigger();
    QCOMPARE(prompts_->boxes.size(), size_t{2});
    QCOMPARE(prompts_->boxes[1].kind, QStringLiteral("question"));
    QCOMPARE(prompts_->boxes[1].text, QStringLiteral("Confirm to delete these SMS?"));
    QCOMPARE(StoredCount(), 200);
    QCOMPARE(PageLabel(), QStringLiteral("101-200 of 200 (2 of 2 pages)"));
    QCOMPARE(View().List()->rowCount(), 100);
    QCOMPARE(View().List()->item(0, 3)->text(), QStringLiteral("Message number 101"));

    SelectRows({2, 0});
    View().ListAction(kCmdDeleteSelection)->trigger();
    QCOMPARE(StoredCount(), 198);
    QCOMPARE(PageLabel(), QStringLiteral("101-198 of 198 (2 of 2 pages)"));
    QCOMPARE(View().List()->item(0, 3)->text(), QStringLiteral("Message number 102"));
    QCOMPARE(View().List()->item(1, 3)->text(), QStringLiteral("Message number 104"));
  }

  void failedDeletionChangesNothing() {
    Open(Lunch());
    EditMode();
    ClickTree(QStringLiteral("Inbox(5)"));
    QVERIFY(db_->Execute(
        "create temp trigger refuse before delete on SMSMsg begin select raise(abort, 'refused here'); end"));
    SelectRows({0, 1});
    View().ListAction(kCmdDeleteSelection)->trigger();

    QCOMPARE(prompts_->boxes.size(), size_t{2});
    QCOMPARE(prompts_->boxes[1].kind, QStringLiteral("error"));
    QVERIFY2(prompts_->boxes[1].text.contains(QStringLiteral("refused here")), qPrintable(prompts_->boxes[1].text));
    QCOMPARE(StoredCount(), 6);
    QCOMPARE(Contents(), (QStringList{"lunch today", "lunch?", "call me", "bye", "lunch tomorrow"}));
    QCOMPARE(View().List()->selectionModel()->selectedRows().size(), 2);
  }

  void exportsHandRowsToTheFrame() {
    Open(Lunch());
    EditMode();
    ClickTree(QStringLiteral("Inbox(5)"));

    // Nothing selected: no chooser.
    View().ListAction(kCmdExportUsms)->trigger();
    QVERIFY(prompts_->filters.isEmpty());

    const auto exported = [this](int command, const char* name) {
      const QString out = QString::fromStdU16String(dir_->File(name));
      prompts_->answers << out;
      View().ListAction(command)->trigger();
      desktop_jobs::MessageFile reader(desktop_jobs::FileFormat::kUsms);
      const formats::testing::ReadResult read = formats::testing::ReadAll(reader.io(), out.toStdU16String());
      QStringList texts;
      for (const StoredMessage& m : read.messages) texts << QString::fromStdU16String(m.record.Subject);
      return texts;
    };
    SelectRows({3, 1});
    QCOMPARE(exported(kCmdExportUsms, "selection.usms"), (QStringList{"lunch?", "bye"}));
    QCOMPARE(prompts_->filters.back(), QStringLiteral("Unicode Chatledger File(*.usms)"));
    QCOMPARE(exported(kCmdExportPageFirst + 1, "page.usms"),
             (QStringList{"lunch today", "lunch?", "call me", "bye", "lunch tomorrow"}));
    ClickTree(QStringLiteral("+491111(Anna)"));
    QCOMPARE(exported(kCmdExportAllFirst + 1, "all.usms"),
             (QStringList{"lunch today", "call me", "lunch ok", "lunch tomorrow"}));

    // A failing query shows the store's text alone and asks for no file.
    QVERIFY(db_->Execute("alter table SMSMsg rename to SMSMsgGone"));
    const qsizetype asked = prompts_->filters.size();
    const size_t boxes = prompts_->boxes.size();
    View().ListAction(kCmdExportAllFirst)->trigger();
    QCOMPARE(prompts_->filters.size(), asked);
    QCOMPARE(prompts_->boxes.size(), boxes + 1);
    QCOMPARE(prompts_->boxes.back().kind, QStringLiteral("error"));
    QCOMPARE(prompts_->boxes.back().text, QString::fromStdU16String(db_->LastError()));
  }

  void failedLoadShowsPrefixedError() {
    Open(Lunch());
    QVERIFY(db_->Execute("alter table SMSMsg rename to SMSMsgGone"));
    ClickTree(QStringLiteral("Inbox(5)"));
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QVERIFY2(prompts_->boxes[0].text.startsWith(QStringLiteral("query sms count by folder error, ")),
             qPrintable(prompts_->boxes[0].text));
    QCOMPARE(PageLabel(), QStringLiteral("0 of 0 (0 of 0 pages)"));
  }

  void contactDeletionResetsPane() {
    Open(Lunch());
    ClickTree(QStringLiteral("+492222(Carl)"));
    QCOMPARE(View().RangeBox()->count(), 3);
    frame_->LeftForm()->DeleteSelectedContact();
    QCOMPARE(PageLabel(), QStringLiteral("0-0 of 0 (0 of 0 pages)"));
    QVERIFY(View().PageRows().empty());
    QCOMPARE(View().RangeBox()->count(), 2);
    QCOMPARE(View().RangeBox()->currentIndex(), 0);
    QCOMPARE(View().RangeBox()->itemText(1), QStringLiteral("+491111(Anna)"));
  }
};

}  // namespace desktop_ui

QTEST_MAIN(desktop_ui::ChatledgerViewTest)
#include "chatledger_view_test.moc"
