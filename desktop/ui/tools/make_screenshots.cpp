// chatledger_screenshots: draws the desktop window over an invented message history
// and saves the pictures README shows, so that they can be made again after the
// window changes. Usage: chatledger_screenshots OUTPUT_FOLDER [WEB_PAGE [PICTURES_PAGE]];
// with WEB_PAGE, the search the first picture shows is also exported there as a web
// page, and with PICTURES_PAGE Anna's picture messages, chosen in the list, with their
// pictures beside it (scripts/make-screenshots.sh draws both with a browser).
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLinearGradient>
#include <QScrollBar>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTableWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "desktop/store/store_file.h"
#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/command_ids.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/picture_loader.h"
#include "desktop/ui/sms_rich_edit.h"
#include "desktop/ui/progress_view.h"
#include "desktop/ui/store_reader.h"
#include "desktop/ui/tree_pane.h"
#include "desktop/ui/ui_prompts.h"
#include "formats/record_message.h"
#include "formats/sms_message.h"
#include "formats/usms_io.h"
#include "platform/file.h"
#include "platform/file_time.h"

namespace {

struct Contact {
  const char16_t* name;
  const char16_t* address;
};

// Invented people with numbers from ranges no phone company hands out.
constexpr Contact kContacts[] = {
    {u"Anna", u"+49 151 00000142"}, {u"Ben", u"+49 151 00000257"}, {u"Clara", u"+1 555 0134"},
    {u"David", u"+49 151 00000318"}, {u"Emma", u"+1 555 0172"},
};
constexpr Contact kMe = {u"Me", u"+49 151 00000001"};

constexpr const char16_t* kIncoming[] = {
    u"Are we still on for dinner on Friday?",
    u"Running ten minutes late, sorry!",
    u"Did you see the game last night?",
    u"Can you pick up bread on your way home?",
    u"Happy birthday! Hope you have a great day.",
    u"The train is delayed again, start without me.",
    u"Thanks for dinner yesterday, it was lovely.",
    u"Call me when you have a minute.",
    u"I found the keys, they were in my jacket.",
    u"What time does the cinema open on Sundays?",
    u"Let's try the new Italian place for dinner.",
    u"Meeting moved to 3 pm.",
    u"Got the tickets! Row 12, seats 4 and 5.",
    u"Can you send me the photos from the weekend?",
    u"Dinner is ready, come downstairs.",
};
constexpr const char16_t* kOutgoing[] = {
    u"Yes, dinner at 7 works for me.",
    u"On my way.",
    u"No worries, see you soon.",
    u"Sure, I'll bring some wine for dinner.",
    u"Thank you! Talk later.",
    u"I can pick you up at the station.",
    u"Sounds good, I'll book a table.",
    u"Just landed, will call tomorrow.",
    u"Sending them tonight.",
    u"Great, see you there!",
};
constexpr const char16_t* kDrafts[] = {
    u"Don't forget to bring the charger",
    u"Shopping: milk, eggs, tomatoes, basil",
    u"Reminder: dinner reservation Saturday 8 pm",
};

class DemoRecipients final : public formats::RecipientSource {
 public:
  void Add(int64_t id, const Contact& who) {
    formats::SmsRecipient r;
    r.RecName = who.name;
    r.RecAddress = who.address;
    r.RecFlag = 1;
    by_message_[id].push_back(r);
  }
  bool LoadRecipients(int64_t id, formats::RecipientList& out, std::u16string&) override {
    for (const auto& r : by_message_[id]) out.push_back(std::make_unique<formats::SmsRecipient>(r));
    return true;
  }

 private:
  std::map<int64_t, std::vector<formats::SmsRecipient>> by_message_;
};

void SetTimes(formats::SmsMessage& m, uint64_t t) {
  m.LWMTime = platform::FileTimeLow(t);
  m.HWMTime = platform::FileTimeHigh(t);
  m.LWDTime = platform::FileTimeLow(t);
  m.HWDTime = platform::FileTimeHigh(t);
}

// About 150 messages over one year: conversations that go back and forth, a few
// filed under Inbox\Family, and some drafts.
bool WriteDemoFile(const std::u16string& path, std::u16string& error) {
  std::vector<formats::SmsMessage> messages;
  DemoRecipients recipients;
  const uint64_t start = platform::CivilToFileTime({2024, 1, 6, 8, 15, 0});
  constexpr uint64_t kMinute = 60ULL * 10'000'000ULL;
  uint64_t t = start;
  uint32_t seed = 7;
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int32_t id = 1; id <= 150; ++id) {
    // Roughly 2.4 days apart, so the year is covered; replies follow within minutes.
    t += (next(3) == 0 ? 3 + next(20) : 2400 + next(2400)) * kMinute;
    const Contact& who = kContacts[next(std::size(kContacts))];
    formats::SmsMessage m;
    m.MsgID = id;
    m.MsgClass = std::u16string(formats::kSmsMessageClass);
    if (id % 25 == 0) {
      m.Folder = std::u16string(formats::kDraftFolder);
      m.Subject = kDrafts[(id / 25) % std::size(kDrafts)];
      m.MsgFlag = 0x0;
      recipients.Add(id, who);
    } else if (next(5) < 2) {
      m.Folder = std::u16string(formats::kSentFolder);
      m.Subject = kOutgoing[next(std::size(kOutgoing))];
      m.Sender = kMe.name;
      m.SendAddress = kMe.address;
      m.MsgFlag = 0x23;
      recipients.Add(id, who);
    } else {
      // Anna and Ben are family; their messages were filed in a subfolder.
      const bool family = who.address == kContacts[0].address || who.address == kContacts[1].address;
      m.Folder = std::u16string(formats::kInboxFolder);
      if (family && next(2) == 0) m.Folder += formats::kFolderSeparator + std::u16string(u"Family");
      m.Subject = kIncoming[next(std::size(kIncoming))];
      m.Sender = who.name;
      m.SendAddress = who.address;
      m.MsgFlag = 0x21;
      recipients.Add(id, kMe);
    }
    m.MsgSize = static_cast<uint32_t>(m.Subject.size() * 2);
    SetTimes(m, t);
    messages.push_back(std::move(m));
  }

  formats::CUSmsIo io;
  platform::File file;
  std::u16string ignored;
  if (!io.BeginBackup(path, file, error)) return false;
  bool ok = io.ReserveHeader(file, error) && io.WriteTotal(file, static_cast<uint32_t>(messages.size()), error);
  for (size_t i = 0; ok && i < messages.size(); ++i) {
    ok = io.WriteSms(file, formats::RecordMessage(messages[i], recipients), error);
  }
  ok = ok && io.WriteValidate(file, error) && io.PublishBackup(file, error);
  io.EndBackup(file, ignored);
  return ok;
}

// A picture to send: a sunset over hills (|kind| 0), balloons (1) or a beach (2).
QByteArray DemoPicture(int kind) {
  QImage image(640, 480, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 480);
  if (kind == 0) {
    sky.setColorAt(0, QColor(40, 60, 130));
    sky.setColorAt(0.6, QColor(250, 140, 70));
    sky.setColorAt(1, QColor(255, 210, 120));
  } else {
    sky.setColorAt(0, QColor(90, 160, 230));
    sky.setColorAt(1, QColor(200, 230, 255));
  }
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  if (kind == 0) {
    p.setBrush(QColor(255, 230, 150));
    p.drawEllipse(QPointF(420, 300), 60, 60);
    p.setBrush(QColor(50, 90, 60));
    p.drawEllipse(QRectF(-200, 320, 700, 400));
    p.setBrush(QColor(30, 70, 45));
    p.drawEllipse(QRectF(250, 350, 600, 400));
  } else if (kind == 1) {
    const QColor colours[] = {{230, 60, 60}, {250, 200, 40}, {60, 170, 90}, {70, 110, 220}, {200, 80, 200}};
    for (int i = 0; i < 9; ++i) {
      const QPointF at(70 + i * 62, 150 + (i * 53) % 140);
      p.setPen(QPen(QColor(90, 90, 90), 2));
      p.drawLine(at + QPointF(0, 52), QPointF(320, 470));
      p.setPen(Qt::NoPen);
      p.setBrush(colours[i % 5]);
      p.drawEllipse(at, 40, 52);
    }
  } else {
    p.setBrush(QColor(30, 120, 190));
    p.drawRect(0, 260, 640, 120);
    p.setBrush(QColor(235, 215, 160));
    p.drawRect(0, 360, 640, 120);
    p.setBrush(QColor(255, 250, 220));
    p.drawEllipse(QPointF(120, 110), 45, 45);
  }
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

// A few picture messages with Anna as a phone's Android backup holds them: her
// pictures and one sent back, early in the next year.
bool WriteDemoPictures(const QString& path) {
  const QByteArray anna = "+49 151 00000142";
  const auto mms = [&anna](const char* date, int box, const char* text, const char* name, int kind) {
    QByteArray out = QByteArray("<mms date=\"") + date + "\" msg_box=\"" + QByteArray::number(box) +
                     "\" read=\"1\" address=\"" + anna + "\" contact_name=\"Anna\"" +
                     "><parts><part seq=\"-1\" ct=\"application/smil\" text=\"&lt;smil/&gt;\" />";
    if (name != nullptr) {
      out += QByteArray("<part seq=\"0\" ct=\"image/jpeg\" name=\"") + name + "\" data=\"" +
             DemoPicture(kind).toBase64() + "\" />";
    }
    if (text != nullptr) out += QByteArray("<part seq=\"1\" ct=\"text/plain\" text=\"") + text + "\" />";
    const QByteArray from = box == 1 ? anna : QByteArray("+49 151 00000001");
    const QByteArray to = box == 1 ? QByteArray("+49 151 00000001") : anna;
    return out + "</parts><addrs><addr address=\"" + from + "\" type=\"137\" charset=\"106\" /><addr address=\"" +
           to + "\" type=\"151\" charset=\"106\" /></addrs></mms>\n";
  };
  const QByteArray xml = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"4\">\n" +
                         mms("1735934400000", 1, "Sunset from the hill after dinner", "IMG_2041.jpg", 0) +
                         mms("1735934700000", 1, nullptr, "IMG_2042.jpg", 2) +
                         mms("1735935000000", 2, "Beautiful! Here are the balloons from Sunday", "balloons.jpg", 1) +
                         "</smses>\n";
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
}

// Answers the import's file chooser with the demo file and keeps every box silent, so
// the run needs nobody at the keyboard.
class DemoPrompts final : public desktop_ui::UiPrompts {
 public:
  QString file, save_as;
  QString OpenFile(QWidget*, const QString&) override { return file; }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return save_as; }
  QString ChooseFolder(QWidget*) override { return {}; }
  void Information(QWidget*, const QString&, const QString&) override {}
  void Error(QWidget*, const QString& caption, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
  }
  bool Question(QWidget*, const QString&, const QString&) override { return false; }
  bool Offer(QWidget*, const QString&, const QString&, const QString&) override { return false; }
  bool EditMessage(desktop_ui::CEditSMSForm&) override { return false; }
};

// The window's reads run on the store reader's worker: each picture waits for them.
desktop_ui::StoreReader* g_reader = nullptr;

void Settle() {
  if (g_reader != nullptr) g_reader->Wait();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Popups and dialogs are top-level windows of their own on the offscreen platform, so
// the frame's grab lacks them; they are painted over it where they stand.
QImage Compose(QWidget& frame, QWidget& over) {
  QImage image = frame.grab().toImage();
  QPainter painter(&image);
  const QPoint at = over.mapToGlobal(QPoint(0, 0)) - frame.mapToGlobal(QPoint(0, 0));
  painter.drawPixmap(at, over.grab());
  painter.end();
  return image;
}

bool Save(const QImage& image, const QDir& folder, const char* name, bool photos = false) {
  const QString path = folder.filePath(QString::fromUtf8(name));
  // Indexed colours keep the pictures small; the window has few colours anyway, unless
  // it shows photos.
  const QImage small = photos ? image.convertToFormat(QImage::Format_RGB888)
                              : image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  if (!small.save(path, "PNG", 0)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

QTreeWidgetItem* FindItem(QTreeWidgetItem* root, const QString& prefix) {
  for (int i = 0; i < root->childCount(); ++i) {
    QTreeWidgetItem* child = root->child(i);
    if (child->text(0).startsWith(prefix)) return child;
    if (QTreeWidgetItem* inner = FindItem(child, prefix)) return inner;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [WEB_PAGE [PICTURES_PAGE]]\n", argv[0]);
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }

  QTemporaryDir temp;
  if (!temp.isValid()) return 1;
  // The pictures do not depend on where the user last left the window.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, temp.path());
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, temp.path());
  std::u16string error;
  const std::u16string demo = temp.filePath(QStringLiteral("demo.usms")).toStdU16String();
  if (!WriteDemoFile(demo, error)) {
    std::fprintf(stderr, "demo file: %s\n", QString::fromStdU16String(error).toUtf8().constData());
    return 1;
  }
  korr::CSqliteDatabase db;
  if (!desktop_store::OpenMessageStore(db, temp.filePath(QStringLiteral("db2.smsdb2")).toStdU16String(), error)) {
    std::fprintf(stderr, "store: %s\n", QString::fromStdU16String(error).toUtf8().constData());
    return 1;
  }

  DemoPrompts prompts;
  prompts.file = QString::fromStdU16String(demo);
  desktop_ui::CMainFrame frame(db, prompts);
  g_reader = &frame.Reader();
  frame.SetProgressTick(std::chrono::milliseconds(10));
  frame.resize(1000, 650);
  frame.show();
  Settle();
  // The menu's own path: chooser, worker thread, progress window, tree rebuilt.
  frame.CommandAction(desktop_ui::kCmdImportUsms)->trigger();
  Settle();

  desktop_ui::CChatledgerView& view = *frame.View();
  QTreeWidget& tree = *frame.LeftForm()->Tree();
  tree.expandAll();
  QTreeWidgetItem* inbox = FindItem(frame.LeftForm()->FoldersRoot(), QStringLiteral("Inbox"));
  if (inbox == nullptr) {
    std::fprintf(stderr, "the import left no Inbox\n");
    return 1;
  }
  tree.setCurrentItem(inbox);
  view.Tabs()->setCurrentIndex(desktop_ui::CChatledgerView::kViewModeTab);
  view.KeywordEdit()->setText(QStringLiteral("dinner"));
  view.Search();
  Settle();
  if (!Save(frame.grab().toImage(), out, "view-mode.png")) return 1;
  // Through the list menu's item, progress window and all; whether the page is there.
  const auto export_page = [&](int command, const char* path) {
    prompts.save_as = QString::fromLocal8Bit(path);
    view.ListAction(command)->trigger();
    Settle();
    prompts.save_as.clear();
    return QFileInfo(QString::fromLocal8Bit(path)).isFile();
  };
  if (argc >= 3 && !export_page(desktop_ui::kCmdExportAllHtml, argv[2])) {
    std::fprintf(stderr, "the web page was not written\n");
    return 1;
  }

  // Anna's conversation ends with pictures, shown inline.
  prompts.file = temp.filePath(QStringLiteral("pictures.xml"));
  if (!WriteDemoPictures(prompts.file)) {
    std::fprintf(stderr, "cannot write the pictures' backup\n");
    return 1;
  }
  frame.CommandAction(desktop_ui::kCmdImportAndroidXml)->trigger();
  Settle();
  tree.expandAll();
  view.KeywordEdit()->clear();
  QTreeWidgetItem* anna = FindItem(frame.LeftForm()->ContactsRoot(), QStringLiteral("+49 151 00000142"));
  if (anna == nullptr) {
    std::fprintf(stderr, "the tree shows no Anna\n");
    return 1;
  }
  tree.setCurrentItem(anna);
  Settle();
  // From the first picture message on.
  QScrollBar& bar = *view.Viewer()->verticalScrollBar();
  bar.setValue(bar.maximum());
  const QTextCursor first = view.Viewer()->document()->find(QStringLiteral("2025-01-03 20:00"));
  if (!first.isNull()) bar.setValue(bar.value() + view.Viewer()->cursorRect(first).top() - 4);
  // Drawn once to ask for the pictures in view, then again when they are decoded.
  frame.grab();
  view.Pictures().Wait();
  Settle();
  if (!Save(frame.grab().toImage(), out, "pictures.png", true)) return 1;
  if (argc == 4) {
    // Her picture messages of that day, chosen in the list and exported as the list
    // menu's selection export does.
    view.Tabs()->setCurrentIndex(desktop_ui::CChatledgerView::kEditModeTab);
    Settle();
    QTableWidget& list = *view.List();
    list.clearSelection();
    int chosen = 0;
    for (int r = 0; r < list.rowCount(); ++r) {
      for (int c = 0; c < list.columnCount(); ++c) {
        const QTableWidgetItem* item = list.item(r, c);
        if (item == nullptr || !item->text().contains(QStringLiteral("2025-01-03"))) continue;
        list.selectionModel()->select(list.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ++chosen;
        break;
      }
    }
    if (chosen == 0) {
      std::fprintf(stderr, "the list shows none of the picture messages\n");
      return 1;
    }
    view.UpdateListMenu();
    if (!export_page(desktop_ui::kCmdExportHtml, argv[3])) {
      std::fprintf(stderr, "the pictures' web page was not written\n");
      return 1;
    }
    view.Tabs()->setCurrentIndex(desktop_ui::CChatledgerView::kViewModeTab);
    Settle();
  }

  // The import built the tree again: its items are new.
  inbox = FindItem(frame.LeftForm()->FoldersRoot(), QStringLiteral("Inbox"));
  if (inbox == nullptr) {
    std::fprintf(stderr, "the pictures' import left no Inbox\n");
    return 1;
  }
  // The Range box keeps no contact from the conversation.
  view.RangeBox()->setCurrentIndex(0);
  // Choosing the item already chosen would not ask the pane again.
  tree.clearSelection();
  view.KeywordEdit()->clear();
  tree.setCurrentItem(inbox);
  view.Tabs()->setCurrentIndex(desktop_ui::CChatledgerView::kEditModeTab);
  Settle();
  QTableWidget& list = *view.List();
  const int rows = list.rowCount();
  if (rows < 4) {
    std::fprintf(stderr, "the list shows only %d rows\n", rows);
    return 1;
  }
  // Rows near the top, so that the whole menu opens inside the window.
  list.scrollToTop();
  list.clearSelection();
  for (int r : {2, 3}) {
    list.selectionModel()->select(list.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  list.setCurrentCell(3, 0, QItemSelectionModel::NoUpdate);
  list.setFocus();
  Settle();
  view.UpdateListMenu();
  const QRect row = list.visualItemRect(list.item(3, 1));
  view.ListMenu()->popup(list.viewport()->mapToGlobal(row.center()));
  Settle();
  const bool edit_saved = Save(Compose(frame, *view.ListMenu()), out, "edit-mode.png");
  view.ListMenu()->hide();
  if (!edit_saved) return 1;

  // A window over frozen counters: the moment 57 of the 150 messages are in.
  std::atomic<bool> done{false};
  std::atomic<int32_t> total{150};
  std::atomic<int32_t> current{57};
  const std::u16string result;
  desktop_ui::CProgressView progress(done, total, current, result, prompts, &frame);
  progress.SetTickInterval(std::chrono::milliseconds(10));
  progress.show();
  // A loop of its own: quitting the application would ask the window to close, which
  // it refuses while the job runs.
  QEventLoop loop;
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
  Settle();
  const bool progress_saved = Save(Compose(frame, progress), out, "progress.png");
  // Only the worker's end closes the window.
  done.store(true, std::memory_order_release);
  progress.hide();
  return progress_saved ? 0 : 1;
}
