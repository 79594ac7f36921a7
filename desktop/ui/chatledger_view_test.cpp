// The message pane inside the real window over a store filled by the import job, on
// the offscreen platform. Every modal question is answered by ScriptedPrompts.
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "desktop/jobs/import_job.h"
#include "desktop/ui/command_ids.h"
#include "desktop/ui/skinned_form_button.h"
#include "desktop/ui/skinned_form_label.h"
#include "desktop/ui/tree_pane.h"
#include "formats/message_file.h"
#include "desktop/store/import.h"
#include "desktop/store/store_file.h"
#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/paging_bar.h"
#include "desktop/ui/picture_loader.h"
#include "desktop/model/string_table.h"
#include "desktop/ui/sms_rich_edit.h"
#include "desktop/ui/store_reader.h"
#include "desktop/ui/widgets_test_support.h"
#include "formats/address_lines.h"
#include "formats/test_support.h"
#include "formats/time_text.h"
#include "formats/usms_io.h"

using namespace std::chrono_literals;

namespace desktop_ui {
namespace {

using formats::testing::StoredMessage;
using testing::ScriptedPrompts;

// |count| messages in the Inbox, "Message number 1" the oldest.
std::vector<StoredMessage> Inbox(int count) {
  std::vector<StoredMessage> out;
  // Ids run from 1 through |count|, so Inbox(0) is empty and Inbox(250) fills three pages of 100:
  // two full ones and a last one of 50, the newest.
  for (int id = 1; id <= count; ++id) out.push_back(formats::testing::SampleMessage(id));
  return out;
}

// Starts from the sample message for |id| and overwrites folder, sender, address, text and only
// the first recipient. The text goes into Subject, the field the list and the page rows read as
// the message text. front() needs the sample to carry at least one recipient. The defaults make a
// received message addressed to "Me".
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
  // Anna's messages are ids 1, 3, 4 and 6, where id 4 is the one sent to her, and the lunch hits
  // are ids 1, 2, 4 and 6. The tree therefore shows Inbox(5) and Sent Items(1), and Carl's
  // conversation holds ids 2 and 5.
  return {
      Chat(1, u"Inbox", u"Anna", u"+491111", u"lunch today"),
      Chat(2, u"Inbox", u"Carl", u"+492222", u"lunch?"),
      Chat(3, u"Inbox", u"Anna", u"+491111", u"call me"),
      Chat(4, u"Sentedbox", u"Me", u"+490000", u"lunch ok", u"Anna", u"+491111"),
      Chat(5, u"Inbox", u"Carl", u"+492222", u"bye"),
      Chat(6, u"Inbox", u"Anna", u"+491111", u"lunch tomorrow"),
  };
}

// A picture the test can find on the screen: one colour nothing else in the window has.
const QColor kPictureColour(200, 30, 160);

QByteArray PngPicture() {
  // A 240 by 120 picture in a single colour: PicturePixels later expects exactly 240 * 120 pixels
  // of it, so the transcript has to draw the picture at this natural size.
  QImage image(240, 120, QImage::Format_RGB32);
  image.fill(kPictureColour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Anna's MMS: text, a picture, a picture that is none and a voice note.
QByteArray MmsBackup(const QByteArray& png) {
  // Builds one MMS <part> element that carries its bytes base64-encoded in the data attribute, as
  // the Android backup reader takes them.
  const auto part = [](const char* seq, const char* type, const char* name, const QByteArray& data) {
    return QByteArray("<part seq=\"") + seq + "\" ct=\"" + type + "\" name=\"" + name + "\" data=\"" +
           data.toBase64() + "\" />";
  };
  // One SMS and one MMS from Anna, so the Inbox counts 2. Of the MMS parts, the SMIL part and the
  // text part become text, and three parts remain for the page: the PNG, a JPEG whose 15 bytes are
  // no image, and 2048 bytes of audio that the transcript lists as "2.0 KB".
  return QByteArray(
             "<?xml version='1.0' encoding='UTF-8'?>\n<smses>\n"
             "<sms address=\"+491111\" date=\"1709296100000\" type=\"1\" body=\"first\" contact_name=\"Anna\" />\n"
             "<mms date=\"1709296195000\" msg_box=\"1\" address=\"+491111\" contact_name=\"Anna\"><parts>"
             "<part seq=\"-1\" ct=\"application/smil\" text=\"&lt;smil/&gt;\" />"
             "<part seq=\"0\" ct=\"text/plain\" text=\"look at this\" />") +
         part("1", "image/png", "pic.png", png) + part("2", "image/jpeg", "broken.jpg", "no picture here") +
         part("3", "audio/amr", "voice.amr", QByteArray(2048, 'a')) + "</parts></mms>\n</smses>\n";
}

QString TimeOf(const StoredMessage& m) {
  // Formats the record's two time halves with the same TimeText the pane uses, so the expected
  // headers and dialog fields match whatever format it produces.
  return QString::fromStdU16String(formats::TimeText(m.record.LWDTime, m.record.HWDTime));
}

// One paragraph of the transcript as it is drawn.
struct Paragraph {
  QString text;
  QColor colour;
  bool indented = false;
  // Defaulted so that QCOMPARE on whole vectors compares text, colour and indentation together.
  bool operator==(const Paragraph&) const = default;
};

// The viewer's paragraphs that hold text; every fragment must be 10-point, plain text.
std::vector<Paragraph> Paragraphs(const CSMSRichEdit& viewer) {
  std::vector<Paragraph> out;
  // Walks every block of the document. Empty blocks are the blank separators between messages and
  // are skipped.
  for (QTextBlock block = viewer.document()->begin(); block.isValid(); block = block.next()) {
    if (block.text().isEmpty()) continue;
    // The first fragment's format stands for the whole paragraph. Every later fragment has to
    // match it, so any mixed run inside a paragraph is caught.
    const QTextCharFormat format = block.begin().fragment().charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (f.fontPointSize() != CSMSRichEdit::kPointSize || f.fontWeight() != QFont::Normal || f.fontItalic() ||
          f.fontUnderline() || f.foreground().color() != format.foreground().color()) {
        // Any stray size, weight, style or colour collapses the whole result into one "bad format"
        // paragraph naming the block, so the comparison fails and shows where.
        return {{QStringLiteral("bad format in ") + block.text(), {}, false}};
      }
    }
    const qreal margin = block.blockFormat().leftMargin();
    // A paragraph counts as indented only when its left margin equals the viewer's indent and is
    // above zero, so a zero indent can never pass as one.
    out.push_back({block.text(), format.foreground().color(), margin == viewer.IndentPixels() && margin > 0});
  }
  return out;
}

// The texts of the viewer's yellow marks in document order.
QStringList Marks(const CSMSRichEdit& viewer) {
  QStringList out;
  for (QTextBlock block = viewer.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      // A fragment counts as a mark when its background is the mark colour. Each such fragment is
      // one entry, so two hits in a row stay separate only if they are separate fragments.
      if (it.fragment().charFormat().background().color() == CSMSRichEdit::kMarkColour) {
        out << it.fragment().text();
      }
    }
  }
  return out;
}

}  // namespace

// Each test opens a fresh store in init() and writes into it before building the window. The
// window and the pane hold references to |db_|, so cleanup() drops the frame before the store
// closes.
class ChatledgerViewTest : public testing::StoreTest {
  Q_OBJECT

 private:
  // Built anew by Open or OpenBackup in each test, and reset in cleanup().
  std::unique_ptr<CMainFrame> frame_;

  // The pane belongs to the frame, so the reference lasts only as long as |frame_|.
  CChatledgerView& View() { return *frame_->View(); }
  // The paging bar's label text, the test's usual proof of which page of which query is shown:
  // "first-last of total (page of pages)".
  QString PageLabel() { return View().PagingBar()->Label()->text(); }

  // Fills the store, then opens the window on it.
  void Open(const std::vector<StoredMessage>& messages) {
    // The import has to finish before the frame exists, so the tree the frame builds already
    // counts the messages, for example "Inbox(250)".
    ImportThroughJob(messages);
    frame_ = std::make_unique<CMainFrame>(*db_, *prompts_);
    frame_->SetProgressTick(5ms);
    frame_->resize(1000, 700);
    frame_->show();
    // Waits until the pane's initial request to the reader has been answered.
    Settle();
  }

  // The pane shows what it asked the store reader for.
  void Settle() { frame_->Reader().Wait(); }

  void ClickTree(const QString& text) {
    QTreeWidget* tree = frame_->LeftForm()->Tree();
    // Matches the item's full text including its count, such as "Inbox(5)" or "+491111(Anna)",
    // anywhere in the tree. A missing or repeated text fails the comparison.
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    // Making the item current is what starts the pane's query. Settle then waits for the page to
    // arrive.
    tree->setCurrentItem(found.front());
    Settle();
  }

  // Showing the list tab is also what fills the list from the page rows already loaded.
  void EditMode() { View().Tabs()->setCurrentIndex(CChatledgerView::kEditModeTab); }

  // Fills the store from an Android backup, then opens the window on it.
  void OpenBackup(const QByteArray& xml) {
    // The backup goes through a file in the test's directory because the import worker reads a
    // path.
    const std::u16string path = dir_->File("phone.xml");
    formats::testing::WriteFileBytes(path, xml.toStdString());
    formats::MessageFile reader(formats::FileFormat::kAndroidXml);
    desktop_store::ImportProgress progress;
    // Runs the worker directly with the Android XML reader. On failure the message shows the
    // progress result text.
    QVERIFY2(desktop_jobs::RunImportWorker(*db_, path, reader.io(), progress),
             QString::fromStdU16String(progress.result).toUtf8().constData());
    frame_ = std::make_unique<CMainFrame>(*db_, *prompts_);
    frame_->resize(1000, 700);
    frame_->show();
    Settle();
  }

  // Where the viewer shows the page's part |index| (the viewport's coordinates).
  QPoint PartPoint(int index) {
    CSMSRichEdit& viewer = *View().Viewer();
    for (QTextBlock block = viewer.document()->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        // Parts are linked as "part:<index>" anchors. The first fragment carrying the anchor of
        // |index| gives the position to aim at.
        if (it.fragment().charFormat().anchorHref() == QStringLiteral("part:%1").arg(index)) {
          QTextCursor cursor(viewer.document());
          cursor.setPosition(it.fragment().position());
          const QRect at = viewer.cursorRect(cursor);
          // Eight pixels right of the cursor's left edge at its vertical centre, so that the click
          // lands on the picture or icon rather than on its border.
          return QPoint(at.x() + 8, at.center().y());
        }
      }
    }
    // Returned when no fragment carries the anchor.
    return {-1, -1};
  }

  // How many of the viewer's pixels have the picture's colour.
  int PicturePixels() {
    // Grabs what the viewport actually paints. The count is 0 while the grey placeholder stands
    // and 240 * 120 once the decoded picture is drawn unscaled.
    const QImage shot = View().Viewer()->viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) n += shot.pixelColor(x, y) == kPictureColour;
    }
    return n;
  }

  // The Content column of every list row.
  QStringList Contents() {
    QStringList out;
    // Column 3 is the Content column, the message text.
    for (int row = 0; row < View().List()->rowCount(); ++row) out << View().List()->item(row, 3)->text();
    return out;
  }
  QString FirstPageRowText() {
    // Reads the row's "subject" field, the message text. An empty string means the page holds no
    // rows.
    return View().PageRows().empty() ? QString()
                                     : QString::fromStdString(View().PageRows()[0].GetText(u"subject"));
  }

  void SelectRows(std::initializer_list<int> rows) {
    QTableWidget* list = View().List();
    // Clears first, so only the given rows end up selected. Their order does not matter, since the
    // pane takes selected rows in ascending order.
    list->clearSelection();
    for (int row : rows) {
      // Selects whole rows through the selection model, which leaves the current cell (the
      // selection mark) where it was.
      list->selectionModel()->select(list->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

 private slots:
  void init() {
    // A fresh, empty store for every test.
    OpenStore();
  }

  void cleanup() {
    // The frame has to go first: the pane it owns still refers to the store.
    frame_.reset();
    CloseStore();
  }

  void paneStartsEmpty() {
    Open({});
    // With no query at all the label has no range, "0 of 0", unlike an empty query's "0-0 of 0".
    QCOMPARE(PageLabel(), QStringLiteral("0 of 0 (0 of 0 pages)"));
    QCOMPARE(View().Tabs()->tabText(0), QStringLiteral("View Mode"));
    QCOMPARE(View().Tabs()->tabText(1), QStringLiteral("Edit Mode"));
    QVERIFY(View().Viewer()->isVisible());
    QVERIFY(!View().List()->isVisible());
    QCOMPARE(View().List()->columnCount(), 4);
    QCOMPARE(View().List()->horizontalHeaderItem(1)->text(), QStringLiteral("Recipients"));
    // Only the empty entry, because the store holds no contacts.
    QCOMPARE(View().RangeBox()->count(), 1);
    // An empty store says how to fill it.
    QCOMPARE(View().Viewer()->placeholderText(), QString::fromStdU16String(desktop_model::kEmptyStoreHint));
    QVERIFY(View().Viewer()->placeholderText().contains(QStringLiteral("Android")));
    // The paging row is centred in the bar.
    CPagingBar* bar = View().PagingBar();
    // The row of buttons and label is kRowWidth wide and starts half of the leftover width in from
    // the left.
    QCOMPARE(bar->Button(kIdFirstPageButton)->x(), (bar->width() - CPagingBar::kRowWidth) / 2);
    // Its right edge ends exactly kRowWidth past that start, which together with the line before
    // proves it is centred.
    QCOMPARE(bar->Button(kIdLastPageButton)->geometry().right() + 1,
             (bar->width() - CPagingBar::kRowWidth) / 2 + CPagingBar::kRowWidth);
  }

  void pagingMovesWithinTheQuery() {
    Open(Inbox(250));
    ClickTree(QStringLiteral("Inbox(250)"));
    // A new query opens on its last page, the newest messages.
    QCOMPARE(PageLabel(), QStringLiteral("201-250 of 250 (3 of 3 pages)"));
    // The last page holds the remaining 50 of 250. Full pages hold 100, as the later labels show.
    QCOMPARE(View().PageRows().size(), size_t{50});
    QCOMPARE(FirstPageRowText(), QStringLiteral("Message number 201"));
    // A folder's page is shown in the detailed style.
    QCOMPARE(View().Style(), desktop_model::TranscriptStyle::kDetailed);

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
      // Tells the two kinds of step apart by value: ids below kCmdFirstPage are taken as paging
      // bar buttons and clicked, and all the others are list menu items and triggered.
      if (step.command < kCmdFirstPage) {
        QTest::mouseClick(View().PagingBar()->Button(step.command), Qt::LeftButton);
        Settle();
      } else {
        View().ListAction(step.command)->trigger();
        Settle();
      }
      QCOMPARE(PageLabel(), QString::fromUtf8(step.label));
      QCOMPARE(FirstPageRowText(), QString::fromUtf8(step.first_row));
    }
    // Paging never changes the query itself, only which page of it is shown.
    QCOMPARE(QString::fromStdU16String(View().Query().folder), QStringLiteral("Inbox"));
    // No step, not even a move past either end, raised a message box.
    QVERIFY(prompts_->boxes.empty());

    // A folder without messages: nothing to page.
    ClickTree(QStringLiteral("Outbox(0)"));
    // An empty query reads "0-0 of 0" and has no page. Each paging command below has to leave it
    // so, with no rows.
    QCOMPARE(PageLabel(), QStringLiteral("0-0 of 0 (0 of 0 pages)"));
    for (int command : {kCmdFirstPage, kCmdPrevPage, kCmdNextPage, kCmdLastPage}) {
      View().ListAction(command)->trigger();
      Settle();
      QCOMPARE(PageLabel(), QStringLiteral("0-0 of 0 (0 of 0 pages)"));
      QVERIFY(View().PageRows().empty());
    }
  }

  void clickShowsAtOnceAndPagesOnlyOnceCounted() {
    Open(Inbox(250));
    ClickTree(QStringLiteral("Inbox(250)"));
    View().RunCommand(kCmdFirstPage);
    Settle();
    QCOMPARE(PageLabel(), QStringLiteral("1-100 of 250 (1 of 3 pages)"));

    // Before the reader answers: the item is chosen, the old page and its numbers gone,
    // and the bar (still the Inbox's underneath) does not page the new query.
    QTreeWidget* tree = frame_->LeftForm()->Tree();
    // Chosen without Settle, so the checks that follow see the pane before the reader answers.
    QTreeWidgetItem* outbox = tree->findItems(QStringLiteral("Outbox(0)"), Qt::MatchExactly | Qt::MatchRecursive)[0];
    tree->setCurrentItem(outbox);
    // The count for the new query is still on its way.
    QVERIFY(frame_->Reader().Busy());
    QVERIFY(outbox->isSelected());
    QVERIFY(View().PageRows().empty());
    QVERIFY(View().Viewer()->document()->isEmpty());
    // The label is blanked at once and not left showing the Inbox's numbers.
    QCOMPARE(PageLabel(), QString());
    // Paging is ignored while the new query is being counted, so the old Inbox page position
    // cannot leak into the Outbox query.
    View().RunCommand(kCmdNextPage);
    QCOMPARE(PageLabel(), QString());
    Settle();
    // Once counted, the empty folder shows its own empty label.
    QCOMPARE(PageLabel(), QStringLiteral("0-0 of 0 (0 of 0 pages)"));
    QCOMPARE(QString::fromStdU16String(View().Query().folder), QStringLiteral("Outbox"));
  }

  void pagingLabelFitsItsTextCentred_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::newRow("none") << 0 << "0-0 of 0 (0 of 0 pages)";
    QTest::newRow("three digits") << 250 << "201-250 of 250 (3 of 3 pages)";
    // 57192 messages at 100 per page make 572 pages (571.92 rounded up), and the last page starts
    // at 57101.
    QTest::newRow("five digits") << 57192 << "57101-57192 of 57192 (572 of 572 pages)";
    // Close to the largest int (2147483647): 21474836 full pages, so the page and row numbers must
    // come out exact at that size.
    QTest::newRow("largest") << 2147483600 << "2147483501-2147483600 of 2147483600 (21474836 of 21474836 pages)";
  }

  void pagingLabelFitsItsTextCentred() {
    QFETCH(int, count);
    QFETCH(QString, label);
    Open({});
    CPagingBar* bar = View().PagingBar();
    // The total is set directly on the bar, 100 per page as the data's labels assume, and LastPage
    // then gives the widest numbers.
    bar->SetTotal(100, count);
    bar->LastPage();
    QCOMPARE(PageLabel(), label);
    const CTransLabel* text = bar->Label();
    // The label must be at least as wide as its text in the label's own font.
    QVERIFY2(text->width() >= text->fontMetrics().horizontalAdvance(label),
             qPrintable(QStringLiteral("%1 px").arg(text->width())));
    // Buttons either side of the label, never touching its text, the whole row centred
    // in the bar.
    QCOMPARE(bar->Button(kIdPrevPageButton)->geometry().right() + 1, text->x());
    QCOMPARE(text->geometry().right() + 1, bar->Button(kIdNextPageButton)->x());
    const int text_width = text->fontMetrics().horizontalAdvance(label);
    // Half of the label's spare width, the room on each side of the text, is at least kTextGap.
    QVERIFY2((text->width() - text_width) / 2 >= CPagingBar::kTextGap,
             qPrintable(QStringLiteral("%1 px around %2 px of text").arg(text->width()).arg(text_width)));
    const int left = bar->Button(kIdFirstPageButton)->x();
    const int right = bar->width() - bar->Button(kIdLastPageButton)->geometry().right() - 1;
    // The margins left of First and right of Last differ by at most one pixel, the remainder of
    // halving an odd width.
    QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("%1 | %2").arg(left).arg(right)));
  }

  void enterInKeywordSearches() {
    Open(Lunch());
    EditMode();
    // The leading space is trimmed before the search, and Return in the keyword field searches
    // like the button does.
    View().KeywordEdit()->setText(QStringLiteral(" lunch"));
    QTest::keyClick(View().KeywordEdit(), Qt::Key_Return);
    Settle();
    // The four hits across both folders, in the order of their ids.
    QCOMPARE(Contents(), (QStringList{"lunch today", "lunch?", "lunch ok", "lunch tomorrow"}));
    QCOMPARE(PageLabel(), QStringLiteral("1-4 of 4 (1 of 1 pages)"));
  }

  void editModePagesStartAtTheirCorner() {
    // The newest page holds a sender far wider than the list.
    std::vector<StoredMessage> messages = Inbox(150);
    // Only message 150 gets the 300-character sender. It is on the newest page (101-150), which
    // opens first.
    messages.back().record.Sender = std::u16string(300, u'N');
    Open(messages);
    EditMode();
    ClickTree(QStringLiteral("Inbox(150)"));
    QTableWidget* list = View().List();
    // The last page, 101-150.
    QCOMPARE(list->rowCount(), 50);
    QTest::qWait(0);  // the scroll bars settle
    int width = list->viewport()->width();
    // The message text keeps a readable share beside the wide sender.
    QVERIFY2(list->columnViewportPosition(3) <= width * 6 / 10,
             qPrintable(QStringLiteral("%1 of %2").arg(list->columnViewportPosition(3)).arg(width)));
    // The text column keeps at least a third of the viewport even though the sender column would
    // take far more.
    QVERIFY2(list->columnWidth(3) >= width / 3,
             qPrintable(QStringLiteral("%1 %2 %3 %4 of %5").arg(list->columnWidth(0)).arg(list->columnWidth(1))
                            .arg(list->columnWidth(2)).arg(list->columnWidth(3)).arg(width)));
    // One line of text per row: the page fills the list.
    QVERIFY(list->rowHeight(0) <= list->fontMetrics().height() + 8);
    // At least 20 rows fit in the viewport, so rows are single-line.
    QVERIFY2(list->rowAt(list->viewport()->height() - 1) >= 20,
             qPrintable(QStringLiteral("%1 rows").arg(list->rowAt(list->viewport()->height() - 1))));

    // Scrolled to both far ends, so the next page has to bring both scroll bars back to 0.
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    View().RunCommand(kCmdFirstPage);
    Settle();
    // The first page holds 100 rows.
    QCOMPARE(list->rowCount(), 100);
    QTest::qWait(0);
    width = list->viewport()->width();
    QCOMPARE(list->horizontalScrollBar()->value(), 0);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    // The first page's sender is short again: no column keeps the old width.
    QVERIFY(list->columnWidth(0) < width / 2);
    // The text column ends exactly at the viewport's right edge, so nothing is scrolled sideways.
    QCOMPARE(list->columnViewportPosition(3) + list->columnWidth(3), width);
  }

  void searchUsesRangeAndKeyword_data() {
    // findText("") picks the Range box's empty entry, which means no contact limit.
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
    // A blank keyword with a contact gives all four messages of Anna's conversation.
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
    // A contact click both loads the conversation and mirrors the contact in the Range box.
    ClickTree(QStringLiteral("+492222(Carl)"));
    QCOMPARE(View().RangeBox()->currentText(), QStringLiteral("+492222(Carl)"));
    QCOMPARE(Contents(), (QStringList{"lunch?", "bye"}));
    // A contact's page is shown in the conversation style.
    QCOMPARE(View().Style(), desktop_model::TranscriptStyle::kConversation);

    View().RangeBox()->setCurrentIndex(View().RangeBox()->findText(contact));
    View().KeywordEdit()->setText(keyword);
    // The search replaces Carl's query with whatever the Range box and keyword field now hold.
    QTest::mouseClick(View().SearchButton(), Qt::LeftButton);
    Settle();

    QCOMPARE(Contents(), contents);
    QCOMPARE(PageLabel(), label);
    // No case raised a message box, not even the empty search.
    QVERIFY(prompts_->boxes.empty());
  }

  void folderClickIgnoresSearchBar() {
    Open(Lunch());
    EditMode();
    View().RangeBox()->setCurrentIndex(View().RangeBox()->findText(QStringLiteral("+491111(Anna)")));
    View().KeywordEdit()->setText(QStringLiteral("lunch"));
    // Limits the search to Anna's lunch messages: three of them.
    View().Search();
    Settle();
    QCOMPARE(PageLabel(), QStringLiteral("1-3 of 3 (1 of 1 pages)"));

    // The folder query takes only the folder; the Range box and keyword left in the bar play no
    // part.
    ClickTree(QStringLiteral("Inbox(5)"));
    QCOMPARE(PageLabel(), QStringLiteral("1-5 of 5 (1 of 1 pages)"));
    QCOMPARE(Contents(), (QStringList{"lunch today", "lunch?", "call me", "bye", "lunch tomorrow"}));
  }

  void listFillsOnlyWhenItsTabIsShown() {
    Open(Lunch());
    // Loaded while the transcript tab is shown.
    ClickTree(QStringLiteral("Sent Items(1)"));
    QCOMPARE(View().PageRows().size(), size_t{1});
    // The page rows are there, but the list stays empty while its tab is hidden.
    QCOMPARE(View().List()->rowCount(), 0);

    EditMode();
    QVERIFY(View().List()->isVisible());
    QVERIFY(!View().Viewer()->isVisible());
    QCOMPARE(View().List()->rowCount(), 1);
    // The Recipients column quotes the name and puts the address in angle brackets.
    QCOMPARE(View().List()->item(0, 1)->text(), QStringLiteral("\"Anna\"<+491111>"));
    QCOMPARE(View().List()->item(0, 3)->text(), QStringLiteral("lunch ok"));

    // A load while the transcript is shown leaves the list empty until it is shown.
    View().Tabs()->setCurrentIndex(CChatledgerView::kViewModeTab);
    ClickTree(QStringLiteral("Inbox(5)"));
    // Loading the Inbox replaced the list's rows only in the page, so the hidden list is empty
    // again.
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
    // Without a query every item is disabled except paging.
    QTest::newRow("no query") << false << QList<int>{} << false << false << false;
    QTest::newRow("nothing selected") << true << QList<int>{} << false << false << true;
    // Editing needs exactly one selected row, and deleting or exporting the selection needs at
    // least one.
    QTest::newRow("one row") << true << QList<int>{1} << true << true << true;
    // Two rows still delete and export, but cannot be edited.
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
    // Without the click no query runs and the list stays empty.
    if (query) ClickTree(QStringLiteral("Inbox(5)"));
    QTableWidget* list = View().List();
    for (int row : selected) {
      list->selectionModel()->select(list->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    View().UpdateListMenu();

    QCOMPARE(View().ListAction(kCmdEditMessage)->isEnabled(), edit);
    QCOMPARE(View().ListAction(kCmdDeleteSelection)->isEnabled(), remove);
    // The selection's export group is found as the parent menu of its USMS item. Both the submenu
    // and the item that opens it must follow the selection.
    auto* selection_menu = qobject_cast<QMenu*>(View().ListAction(kCmdExportSms)->parent());
    QVERIFY(selection_menu);
    QCOMPARE(selection_menu->isEnabled() && selection_menu->menuAction()->isEnabled(), remove);
    // The page and all-pages groups are found the same way through their first items, and follow
    // whether there is a query.
    for (int command : {kCmdExportPageFirst, kCmdExportAllFirst}) {
      auto* menu = qobject_cast<QMenu*>(View().ListAction(command)->parent());
      QVERIFY(menu);
      QCOMPARE(menu->menuAction()->isEnabled(), page);
    }
    for (int command : {kCmdFirstPage, kCmdPrevPage, kCmdNextPage, kCmdLastPage}) {
      // The paging items stay enabled in every case, whatever the query and selection.
      QVERIFY(View().ListAction(command)->isEnabled());
    }
  }

  void deleteSelectionAsksThenRecounts() {
    Open(Inbox(250));
    EditMode();
    ClickTree(QStringLiteral("Inbox(250)"));
    // The last page, 201-250.
    QCOMPARE(View().List()->rowCount(), 50);

    // No: nothing happens.
    prompts_->yes = false;
    SelectRows({0});
    View().ListAction(kCmdDeleteSelection)->trigger();
    Settle();
    // The question counts the selected rows.
    QCOMPARE(prompts_->boxes.at(0).text, QStringLiteral("Delete 1 message?"));
    QCOMPARE(StoredCount(), 250);
    QCOMPARE(View().List()->rowCount(), 50);

    // Every row of the last page: the page before becomes the last one.
    prompts_->yes = true;
    // All 50 rows of the last page.
    View().List()->selectAll();
    View().ListAction(kCmdDeleteSelection)->trigger();
    Settle();
    QCOMPARE(prompts_->boxes.size(), size_t{2});
    QCOMPARE(prompts_->boxes[1].kind, QStringLiteral("question"));
    QCOMPARE(prompts_->boxes[1].text, QStringLiteral("Delete 50 messages?"));
    QCOMPARE(StoredCount(), 200);
    // The tree counts what is left and keeps the folder chosen, without loading it again.
    QTreeWidgetItem* inbox = frame_->LeftForm()->FoldersRoot()->child(1);
    QCOMPARE(inbox->text(0), QStringLiteral("Inbox(200)"));
    QVERIFY(inbox->isSelected());
    // With 200 left there are two pages, and the pane shows the one that is now last.
    QCOMPARE(PageLabel(), QStringLiteral("101-200 of 200 (2 of 2 pages)"));
    QCOMPARE(View().List()->rowCount(), 100);
    QCOMPARE(View().List()->item(0, 3)->text(), QStringLiteral("Message number 101"));

    // Rows 0 and 2 are messages 101 and 103. The page still starts at 101 afterwards, so 102 and
    // 104 move up to the first two rows.
    SelectRows({2, 0});
    View().ListAction(kCmdDeleteSelection)->trigger();
    Settle();
    QCOMPARE(StoredCount(), 198);
    QCOMPARE(PageLabel(), QStringLiteral("101-198 of 198 (2 of 2 pages)"));
    QCOMPARE(View().List()->item(0, 3)->text(), QStringLiteral("Message number 102"));
    QCOMPARE(View().List()->item(1, 3)->text(), QStringLiteral("Message number 104"));
  }

  // Delete in the list deletes its selected rows after the same question; elsewhere it
  // edits as it always does.
  void deleteKeyDeletesTheSelectedRows() {
    Open(Lunch());
    EditMode();
    // Anna's conversation: ids 1, 3, 4 and 6.
    ClickTree(QStringLiteral("+491111(Anna)"));
    QCOMPARE(View().RangeBox()->currentText(), QStringLiteral("+491111(Anna)"));
    QTableWidget* list = View().List();
    // Rows 0 and 1, ids 1 and 3, both in the Inbox.
    SelectRows({0, 1});
    // The key only deletes rows while the list has focus.
    list->setFocus();

    prompts_->yes = false;
    QTest::keyClick(list, Qt::Key_Delete);
    Settle();
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Delete 2 messages?"));
    QCOMPARE(StoredCount(), 6);

    prompts_->yes = true;
    QTest::keyClick(list, Qt::Key_Delete);
    Settle();
    // Two of the six messages gone, both from the Inbox, so it drops from 5 to 3.
    QCOMPARE(StoredCount(), 4);
    QCOMPARE(frame_->LeftForm()->FoldersRoot()->child(1)->text(0), QStringLiteral("Inbox(3)"));
    // Anna is still a contact, and still the one a search is limited to.
    QCOMPARE(View().RangeBox()->currentText(), QStringLiteral("+491111(Anna)"));

    // Focus moves to the keyword field with a row still selected in the list.
    View().KeywordEdit()->setText(QStringLiteral("lunch"));
    View().KeywordEdit()->setFocus();
    View().KeywordEdit()->setCursorPosition(0);
    SelectRows({0});
    QTest::keyClick(View().KeywordEdit(), Qt::Key_Delete);
    // In the field the key deletes the character after the cursor, with no question and no
    // deletion of the row.
    QCOMPARE(View().KeywordEdit()->text(), QStringLiteral("unch"));
    QCOMPARE(prompts_->boxes.size(), size_t{2});
    QCOMPARE(StoredCount(), 4);
  }

  // Deleting the last message brings back what an empty store says.
  void emptiedStoreSaysHowToFillIt() {
    Open(Lunch());
    // A store with messages shows no hint.
    QCOMPARE(View().Viewer()->placeholderText(), QString());
    EditMode();
    ClickTree(QStringLiteral("Inbox(5)"));
    View().List()->selectAll();
    // All five Inbox messages, and then the one sent message below, together empty the store.
    View().ListAction(kCmdDeleteSelection)->trigger();
    Settle();
    ClickTree(QStringLiteral("Sent Items(1)"));
    View().List()->selectAll();
    View().ListAction(kCmdDeleteSelection)->trigger();
    Settle();
    QCOMPARE(StoredCount(), 0);
    QCOMPARE(View().Viewer()->placeholderText(), QString::fromStdU16String(desktop_model::kEmptyStoreHint));
  }

  void failedDeletionChangesNothing() {
    Open(Lunch());
    EditMode();
    ClickTree(QStringLiteral("Inbox(5)"));
    // A temporary trigger makes every delete on SMSMsg fail with a known text.
    QVERIFY(db_->Execute(
        "create temp trigger refuse before delete on SMSMsg begin select raise(abort, 'refused here'); end"));
    SelectRows({0, 1});
    // The scripted prompts answer yes to the question, so the delete is tried.
    View().ListAction(kCmdDeleteSelection)->trigger();
    Settle();

    // The question and then the error box.
    QCOMPARE(prompts_->boxes.size(), size_t{2});
    QCOMPARE(prompts_->boxes[1].kind, QStringLiteral("error"));
    QVERIFY2(prompts_->boxes[1].text.contains(QStringLiteral("refused here")), qPrintable(prompts_->boxes[1].text));
    QCOMPARE(StoredCount(), 6);
    QCOMPARE(Contents(), (QStringList{"lunch today", "lunch?", "call me", "bye", "lunch tomorrow"}));
    // The failed delete keeps the rows and their selection.
    QCOMPARE(View().List()->selectionModel()->selectedRows().size(), 2);
  }

  void exportsHandRowsToTheFrame() {
    Open(Lunch());
    EditMode();
    ClickTree(QStringLiteral("Inbox(5)"));

    // Nothing selected: no chooser.
    View().ListAction(kCmdExportUsms)->trigger();
    QVERIFY(prompts_->filters.isEmpty());

    // Queues |name| as the file the chooser returns, runs the export and reads the written USMS
    // file back as a list of texts.
    const auto exported = [this](int command, const char* name) {
      const QString out = QString::fromStdU16String(dir_->File(name));
      prompts_->answers << out;
      View().ListAction(command)->trigger();
      Settle();
      formats::MessageFile reader(formats::FileFormat::kUsms);
      const formats::testing::ReadResult read = formats::testing::ReadAll(reader.io(), out.toStdU16String());
      QStringList texts;
      for (const StoredMessage& m : read.messages) texts << QString::fromStdU16String(m.record.Subject);
      return texts;
    };
    SelectRows({3, 1});
    // Rows 1 and 3 come out in row order, not in the order they were selected in.
    QCOMPARE(exported(kCmdExportUsms, "selection.usms"), (QStringList{"lunch?", "bye"}));
    QCOMPARE(prompts_->filters.back(), QStringLiteral("Unicode Chatledger File(*.usms)"));
    // The item after the first in each group is read back as USMS, the same format as the
    // selection's export.
    QCOMPARE(exported(kCmdExportPageFirst + 1, "page.usms"),
             (QStringList{"lunch today", "lunch?", "call me", "bye", "lunch tomorrow"}));
    ClickTree(QStringLiteral("+491111(Anna)"));
    // All pages of Anna's query: the four messages of her conversation.
    QCOMPARE(exported(kCmdExportAllFirst + 1, "all.usms"),
             (QStringList{"lunch today", "call me", "lunch ok", "lunch tomorrow"}));

    // A failing query shows the store's text alone and asks for no file.
    QVERIFY(db_->Execute("alter table SMSMsg rename to SMSMsgGone"));
    const qsizetype asked = prompts_->filters.size();
    const size_t boxes = prompts_->boxes.size();
    // The failing query is reported before any chooser opens, so the filter count stays the same.
    View().ListAction(kCmdExportAllFirst)->trigger();
    Settle();
    QCOMPARE(prompts_->filters.size(), asked);
    QCOMPARE(prompts_->boxes.size(), boxes + 1);
    QCOMPARE(prompts_->boxes.back().kind, QStringLiteral("error"));
    // The box shows the store's error text with no prefix added.
    QCOMPARE(prompts_->boxes.back().text, QStringLiteral("no such table: SMSMsg"));
  }

  // Every export group offers the two later formats; a search's page marks its hits,
  // a folder's page marks nothing.
  void exportGroupsOfferAndroidXmlAndAWebPage() {
    Open(Lunch());
    EditMode();
    const int groups[3][2] = {{kCmdExportAndroidXml, kCmdExportHtml},
                              {kCmdExportPageAndroidXml, kCmdExportPageHtml},
                              {kCmdExportAllAndroidXml, kCmdExportAllHtml}};
    for (const auto& ids : groups) {
      // Selection, page and all pages each offer both later formats with the same texts, in the
      // same submenu.
      QCOMPARE(View().ListAction(ids[0])->text(), QStringLiteral("Android XML (.xml)"));
      QCOMPARE(View().ListAction(ids[1])->text(), QStringLiteral("Web page (.html)"));
      QCOMPARE(View().ListAction(ids[0])->parent(), View().ListAction(ids[1])->parent());
    }

    // Exports with |command| to |name| and returns the file's raw text.
    const auto page = [this](int command, const char* name) {
      const QString out = QString::fromStdU16String(dir_->File(name));
      prompts_->answers << out;
      View().ListAction(command)->trigger();
      Settle();
      return QString::fromStdString(formats::testing::ReadFileBytes(out.toStdU16String()));
    };
    // An upper-case keyword. The mark keeps each text's own case.
    View().KeywordEdit()->setText(QStringLiteral("LUNCH"));
    View().Search();
    Settle();
    const QString found = page(kCmdExportPageHtml, "found.html");
    QCOMPARE(prompts_->filters.back(), QStringLiteral("Web Page(*.html)"));
    // Each lunch row's text holds "lunch" once, so the page has exactly one mark per row.
    QCOMPARE(found.count(QStringLiteral("<mark>lunch</mark>")), View().List()->rowCount());
    QVERIFY(View().List()->rowCount() > 0);

    SelectRows({0});
    prompts_->answers << QString::fromStdU16String(dir_->File("one.xml"));
    View().ListAction(kCmdExportAndroidXml)->trigger();
    Settle();
    formats::MessageFile reader(formats::FileFormat::kAndroidXml);
    // The single selected row comes back as one message with the row's text.
    const formats::testing::ReadResult read = formats::testing::ReadAll(reader.io(), dir_->File("one.xml"));
    QCOMPARE(read.messages.size(), size_t{1});
    QCOMPARE(QString::fromStdU16String(read.messages[0].record.Subject), View().List()->item(0, 3)->text());

    ClickTree(QStringLiteral("Inbox(5)"));
    // A folder's export marks nothing because its query has no keyword.
    QVERIFY(!page(kCmdExportAllHtml, "folder.html").contains(QStringLiteral("<mark>")));
  }

  void failedLoadShowsPrefixedError() {
    Open(Lunch());
    // Renaming the table makes the folder's count query fail.
    QVERIFY(db_->Execute("alter table SMSMsg rename to SMSMsgGone"));
    ClickTree(QStringLiteral("Inbox(5)"));
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    // The error box starts with the pane's prefix for the failed count.
    QVERIFY2(prompts_->boxes[0].text.startsWith(QStringLiteral("query sms count by folder error, ")),
             qPrintable(prompts_->boxes[0].text));
    // The failed query leaves the pane in its no-query state.
    QCOMPARE(PageLabel(), QStringLiteral("0 of 0 (0 of 0 pages)"));
  }

  void transcriptShowsPageInQueryStyle() {
    const std::vector<StoredMessage> lunch = Lunch();
    Open(lunch);
    const QColor blue = CSMSRichEdit::kHeaderColour, green = CSMSRichEdit::kSentHeaderColour,
                 black = CSMSRichEdit::kTextColour;
    ClickTree(QStringLiteral("+491111(Anna)"));
    QCOMPARE(View().Style(), desktop_model::TranscriptStyle::kConversation);
    // A conversation message is a header of sender line and time, followed by the indented text in
    // black.
    const auto conversation = [&](int i, const QColor& colour) {
      const StoredMessage& m = lunch[i];
      return std::vector<Paragraph>{
          {QString::fromStdU16String(formats::SenderLine(m.record)) + " " + TimeOf(m), colour, false},
          {QString::fromStdU16String(m.record.Subject), black, true}};
    };
    std::vector<Paragraph> expected;
    // Lunch() indices 0, 2, 3 and 5 are Anna's messages. Index 3 is the one sent to her, so its
    // header is green; the others are blue.
    for (auto [i, colour] : {std::pair{0, blue}, {2, blue}, {3, green}, {5, blue}}) {
      for (const Paragraph& p : conversation(i, colour)) expected.push_back(p);
    }
    QCOMPARE(Paragraphs(*View().Viewer()), expected);
    // A message's own line breaks stay inside its indented text.
    QVERIFY(View().Viewer()->toPlainText().startsWith(expected[0].text + "\nlunch today\n\n"));

    ClickTree(QStringLiteral("Sent Items(1)"));
    QCOMPARE(View().Style(), desktop_model::TranscriptStyle::kDetailed);
    // The detailed style puts Sender, Recipients and Time on separate blue lines, followed by the
    // indented text.
    QCOMPARE(Paragraphs(*View().Viewer()), (std::vector<Paragraph>{
                                               {"Sender:\"Me\"<+490000>", blue, false},
                                               {"Recipients:\"Anna\"<+491111>", blue, false},
                                               {"Time:" + TimeOf(lunch[3]), blue, false},
                                               {"lunch ok", black, true},
                                           }));
    // A folder query has no keyword, so nothing is marked.
    QVERIFY(Marks(*View().Viewer()).isEmpty());

    // A load while the list is shown leaves the viewer empty until its tab comes back.
    EditMode();
    ClickTree(QStringLiteral("Inbox(5)"));
    // Loading the Inbox while the list tab is shown leaves the viewer empty until its tab comes
    // back.
    QVERIFY(View().Viewer()->document()->isEmpty());
    View().Tabs()->setCurrentIndex(CChatledgerView::kViewModeTab);
    // Five messages of four detailed paragraphs each.
    QCOMPARE(Paragraphs(*View().Viewer()).size(), size_t{5 * 4});
  }

  void keywordMarksCoverEveryHit_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("marks");
    // The sender's "Lunch" is marked as well as both cases in the text.
    QTest::newRow("sender and text") << "Lunchbox" << "LUNCH now, lunch later" << "lunch"
                                     << QStringList{"Lunch", "LUNCH", "lunch"};
    // The store finds only the exact "ärger"; the viewer ignores case for every letter.
    QTest::newRow("beyond ascii") << "Bo" << "Ärger, xärgerx und ÄRGER." << "ärger"
                                  << QStringList{"Ärger", "ärger", "ÄRGER"};
    // After a hit the search goes on past it, so "ababab" yields the one "aba" at the start and no
    // overlapping second one.
    QTest::newRow("adjacent hits") << "Bo" << "ababab" << "aba" << QStringList{"aba"};
    // The detailed header's "Time" label is marked too.
    QTest::newRow("header words too") << "Bo" << "time for tea" << "time" << QStringList{"Time", "time"};
  }

  void keywordMarksCoverEveryHit() {
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(QString, keyword);
    QFETCH(QStringList, marks);
    Open({Chat(1, u"Inbox", sender.toStdU16String().c_str(), u"+493333", text.toStdU16String().c_str()),
          Chat(2, u"Inbox", u"Bo", u"+494444", u"nothing here")});
    View().KeywordEdit()->setText(keyword);
    View().Search();
    Settle();
    // The second message never matches.
    QCOMPARE(View().PageRows().size(), size_t{1});
    QCOMPARE(Marks(*View().Viewer()), marks);
    // Marking leaves no selection behind in the viewer.
    QVERIFY(!View().Viewer()->textCursor().hasSelection());
  }

  // A picture inline in the real window, a named line for a picture that is none and
  // for the voice note, the count in the list, and the parts opened and saved.
  void picturesShowInlineAndPartsAreSaved() {
    const QByteArray png = PngPicture();
    OpenBackup(MmsBackup(png));
    ClickTree(QStringLiteral("Inbox(2)"));
    const std::vector<CChatledgerView::PagePart>& parts = View().PageParts();
    // The SMIL and text parts are not counted here, only picture, broken JPEG and voice note.
    QCOMPARE(parts.size(), size_t{3});
    // The picture's size, as its header gives it.
    QCOMPARE(parts[0].natural, QSize(240, 120));

    // Decoded only once drawn: a grey place first, the picture after.
    QCOMPARE(PicturePixels(), 0);
    View().Pictures().Wait();
    QCOMPARE(PicturePixels(), 240 * 120);
    // Set the variable to a file path to keep a screenshot of the window.
    if (const QString shot = qEnvironmentVariable("SMSKEEP_TEST_SCREENSHOT"); !shot.isEmpty()) {
      View().window()->grab().save(shot);
    }
    const QString text = View().Viewer()->toPlainText();
    // Name, type, size and status are separated by an en dash with two spaces either side.
    const QString dash = QStringLiteral("  \u2013  ");
    QVERIFY2(text.contains(QStringLiteral("look at this")), qPrintable(text));
    // The broken JPEG's 15 bytes are the length of its "no picture here" data.
    QVERIFY2(text.contains(QStringLiteral("broken.jpg") + dash + "image/jpeg" + dash + "15 bytes" + dash +
                           "cannot be shown"),
             qPrintable(text));
    // 2048 bytes show as 2.0 KB.
    QVERIFY2(text.contains(QStringLiteral("voice.amr") + dash + "audio/amr" + dash + "2.0 KB"), qPrintable(text));
    // The text part came first in the message, the parts after it.
    QVERIFY(text.indexOf(QStringLiteral("look at this")) < text.indexOf(QStringLiteral("broken.jpg")));

    // The right button over the picture: both entries, the one for the part enabled.
    QMenu* menu = View().ViewerMenu();
    // The right button pressed over the picture, part 0.
    QTest::mousePress(View().Viewer()->viewport(), Qt::RightButton, {}, PartPoint(0));
    QTRY_VERIFY(menu->isVisible());
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"&Copy", "&Select all", "-", "Save Attachment As\u2026", "Save All Attachments\u2026",
                                 "-", "&First Page", "&Prev Page", "&Next Page", "&Last Page"}));
    QVERIFY(View().ViewerAction(kCmdSaveAttachment)->isEnabled());
    QVERIFY(View().ViewerAction(kCmdSaveAllAttachments)->isEnabled());
    menu->hide();
    const QString chosen = QString::fromStdU16String(dir_->File("chosen.png"));
    prompts_->answers << chosen;
    View().ViewerAction(kCmdSaveAttachment)->trigger();
    // The chooser is offered the part's own name.
    QCOMPARE(prompts_->default_names.back(), QStringLiteral("pic.png"));
    QCOMPARE(QByteArray::fromStdString(formats::testing::ReadFileBytes(chosen.toStdU16String())), png);

    // Save All twice: the second keeps the first's files and adds suffixed ones.
    const QString folder = QString::fromStdU16String(dir_->File("saved"));
    QVERIFY(QDir().mkpath(folder));
    // One answer for each Save All run.
    prompts_->answers << folder << folder;
    View().ViewerAction(kCmdSaveAllAttachments)->trigger();
    View().ViewerAction(kCmdSaveAllAttachments)->trigger();
    QStringList saved = QDir(folder).entryList(QDir::Files, QDir::Name);
    // Three parts saved twice. The second run keeps the first run's files and adds copies with "
    // (2)" in the name.
    QCOMPARE(saved.size(), 6);
    // The saved names carry the contact's name before the part's name.
    QVERIFY2(saved.filter(QStringLiteral("_Anna_pic (2).png")).size() == 1, qPrintable(saved.join(',')));
    QCOMPARE(QByteArray::fromStdString(formats::testing::ReadFileBytes(
                 QDir(folder).filePath(saved.filter(QStringLiteral("_Anna_pic.png")).front()).toStdU16String())),
             png);
    // The last box reports the count and the folder.
    QCOMPARE(prompts_->boxes.back().text, QStringLiteral("Saved 3 attachments in ") + folder + ".");

    // A double-click hands a copy to the desktop's program; the line's icon opens too.
    QStringList opened;
    // Replaces the desktop hand-off, so the test records each path instead of starting a program.
    View().SetPartOpener([&opened](const QString& path) {
      opened << path;
      return true;
    });
    QTest::mouseDClick(View().Viewer()->viewport(), Qt::LeftButton, {}, PartPoint(0));
    // Part 2 is the voice note, opened from its line's icon.
    QTest::mouseDClick(View().Viewer()->viewport(), Qt::LeftButton, {}, PartPoint(2));
    QCOMPARE(opened.size(), 2);
    // The copy sits in a folder named after the application's process id, under the part's own
    // name.
    QVERIFY2(opened[0].endsWith(QStringLiteral("/Chatledger-%1/pic.png").arg(QCoreApplication::applicationPid())),
             qPrintable(opened[0]));
    QCOMPARE(QByteArray::fromStdString(formats::testing::ReadFileBytes(opened[0].toStdU16String())), png);
    QVERIFY(opened[1].endsWith(QStringLiteral("/voice.amr")));
    for (const QString& path : opened) QFile::remove(path);

    // The list shows how many parts the message has.
    EditMode();
    // Row 0 is the SMS, which has no parts and therefore no icon.
    QVERIFY(View().List()->item(0, 3)->icon().isNull());
    QTableWidgetItem* content = View().List()->item(1, 3);
    QCOMPARE(content->text(), QStringLiteral("look at this"));
    QVERIFY(!content->icon().isNull());
    // The MMS row shows the icon and a tooltip with its part count.
    QCOMPARE(content->toolTip(), QStringLiteral("3 attachments"));
    // Only the two Save All reports were shown, the first an information box.
    QVERIFY(prompts_->boxes.size() == 2 && prompts_->boxes[0].kind == QStringLiteral("information"));
  }

  void viewerMenuCopiesAndPages() {
    Open(Inbox(150));
    ClickTree(QStringLiteral("Inbox(150)"));
    QMenu* menu = View().ViewerMenu();
    QStringList texts;
    // The menu is built once, so its items can be listed before it is ever shown.
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"&Copy", "&Select all", "-", "Save Attachment As\u2026", "Save All Attachments\u2026",
                                 "-", "&First Page", "&Prev Page", "&Next Page", "&Last Page"}));

    // The right button brings the menu up; Copy only with a selection.
    QWidget* area = View().Viewer()->viewport();
    QTest::mousePress(area, Qt::RightButton, {}, QPoint(20, 20));
    QTRY_VERIFY(menu->isVisible());
    // Copy is disabled while nothing is selected.
    QVERIFY(!View().ViewerAction(kCmdCopy)->isEnabled());
    menu->hide();

    View().ViewerAction(kCmdSelectAll)->trigger();
    // Select all moves focus to the viewer.
    QCOMPARE(View().window()->focusWidget(), View().Viewer());
    QTest::mousePress(area, Qt::RightButton, {}, QPoint(20, 20));
    QTRY_VERIFY(menu->isVisible());
    // The press kept the selection.
    QVERIFY(View().ViewerAction(kCmdCopy)->isEnabled());
    menu->hide();
    QGuiApplication::clipboard()->clear();
    View().ViewerAction(kCmdCopy)->trigger();
    // Copy takes the whole selection, which is the viewer's full text.
    QCOMPARE(QGuiApplication::clipboard()->text(), View().Viewer()->toPlainText());
    // The last page of 150, 101-150, holds the newest message.
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("Message number 150")));

    View().ViewerAction(kCmdFirstPage)->trigger();
    Settle();
    QCOMPARE(PageLabel(), QStringLiteral("1-100 of 150 (1 of 2 pages)"));
    // In the detailed style index 3 is the first message's text, after its Sender, Recipients and
    // Time lines.
    QCOMPARE(Paragraphs(*View().Viewer())[3].text, QStringLiteral("Message number 1"));
  }

  void editStoresChangedTextEverywhere() {
    Open(Lunch());
    ClickTree(QStringLiteral("Inbox(5)"));
    QVERIFY(!View().Viewer()->document()->isEmpty());
    EditMode();
    // The selection mark decides, not the rest of the selection.
    SelectRows({0, 3});
    // Moves the current cell to row 1 and adds it to the selection, so three rows are selected and
    // the mark is on row 1.
    View().List()->setCurrentCell(1, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompts_->edits << QStringLiteral("lunch at noon\nsee you");
    View().ListAction(kCmdEditMessage)->trigger();

    QCOMPARE(prompts_->dialogs.size(), size_t{1});
    // The dialog receives sender, recipients, time and text of row 1, Carl's "lunch?".
    QCOMPARE(prompts_->dialogs[0],
             (QStringList{"\"Carl\"<+492222>", "\"Me\"<+490000>", TimeOf(Lunch()[1]), "lunch?"}));
    QVERIFY(prompts_->boxes.empty());
    int64_t stored = 0;
    // Counts the rows stored with the two lines joined by a newline, char(10). The count lands in
    // |stored|, and the call's own result is compared with 0.
    QCOMPARE(db_->QueryInt(&stored, "select count(*) from SMSMsg where Subject = 'lunch at noon' || char(10) || 'see you'"), 0);
    QCOMPARE(stored, 1);
    QCOMPARE(View().List()->item(1, 3)->text(), QStringLiteral("lunch at noon\nsee you"));
    QCOMPARE(QString::fromStdString(View().PageRows()[1].GetText(u"subject")), QStringLiteral("lunch at noon\nsee you"));
    // The edit emptied the viewer because the list tab is shown. It is written again when its tab
    // comes back.
    QVERIFY(View().Viewer()->document()->isEmpty());
    View().Tabs()->setCurrentIndex(CChatledgerView::kViewModeTab);
    QVERIFY(View().Viewer()->toPlainText().contains(QStringLiteral("lunch at noon\nsee you")));
    // The tree is read again after a change; the folder stays chosen.
    Settle();
    // MessagesChanged makes the tree read again, and the folder stays chosen.
    QVERIFY(frame_->LeftForm()->FoldersRoot()->child(1)->isSelected());

    // A double click edits the row under it.
    EditMode();
    prompts_->edits << QStringLiteral("bye bye");
    QTableWidget* list = View().List();
    const QRect cell = list->visualRect(list->model()->index(3, 0));
    // The click moves the selection mark to row 3 before the double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(prompts_->dialogs.size(), size_t{2});
    QCOMPARE(prompts_->dialogs[1].back(), QStringLiteral("bye"));
    QCOMPARE(list->item(3, 3)->text(), QStringLiteral("bye bye"));
  }

  void unchangedCancelledOrFailedEditChangesNothing() {
    Open(Lunch());
    ClickTree(QStringLiteral("Inbox(5)"));
    const QString transcript = View().Viewer()->toPlainText();
    QVERIFY(!transcript.isEmpty());
    EditMode();
    // Any attempt to store shows up as an error box.
    QVERIFY(db_->Execute(
        "create temp trigger refuse before update on SMSMsg begin select raise(abort, 'refused here'); end"));
    View().List()->setCurrentCell(2, 0);
    // The same text, then an empty answer for the cancelled dialog, then a changed text. Only the
    // last one tries to store anything.
    prompts_->edits << QStringLiteral("call me") << QString() << QStringLiteral("call me later");
    for (int i = 0; i < 3; ++i) View().RunCommand(kCmdEditMessage);

    QCOMPARE(prompts_->dialogs.size(), size_t{3});
    // The single box is the failed store's error.
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("error"));
    // The box shows the store's last error text unchanged.
    QCOMPARE(prompts_->boxes[0].text, QString::fromStdU16String(db_->LastError()));
    QVERIFY2(prompts_->boxes[0].text.contains(QStringLiteral("refused here")), qPrintable(prompts_->boxes[0].text));
    QCOMPARE(Contents(), (QStringList{"lunch today", "lunch?", "call me", "bye", "lunch tomorrow"}));
    QCOMPARE(QString::fromStdString(View().PageRows()[2].GetText(u"subject")), QStringLiteral("call me"));
    // The failures left the transcript as it was.
    QCOMPARE(View().Viewer()->toPlainText(), transcript);

    // No row at the selection mark: no dialog.
    View().List()->setCurrentCell(-1, -1);
    View().RunCommand(kCmdEditMessage);
    QCOMPARE(prompts_->dialogs.size(), size_t{3});
  }

  void contactDeletionResetsPane() {
    Open(Lunch());
    ClickTree(QStringLiteral("+492222(Carl)"));
    // The empty entry and the two contacts.
    QCOMPARE(View().RangeBox()->count(), 3);
    // Deletes Carl's messages, and with them the contact.
    frame_->LeftForm()->DeleteSelectedContact();
    Settle();
    // The pane is reset instead of showing a query for a contact that no longer exists.
    QCOMPARE(PageLabel(), QStringLiteral("0-0 of 0 (0 of 0 pages)"));
    QVERIFY(View().PageRows().empty());
    QCOMPARE(View().RangeBox()->count(), 2);
    QCOMPARE(View().RangeBox()->currentIndex(), 0);
    // The box was filled again from the tree's contacts, with the empty entry chosen and Anna the
    // only contact left.
    QCOMPARE(View().RangeBox()->itemText(1), QStringLiteral("+491111(Anna)"));
  }
};

}  // namespace desktop_ui

// Creates the application and runs every private slot, between init() and cleanup(), once for each
// data row.
QTEST_MAIN(desktop_ui::ChatledgerViewTest)
#include "chatledger_view_test.moc"
