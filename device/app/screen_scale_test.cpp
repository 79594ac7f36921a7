// The phone program on an 800 × 900 screen: the scale factor that fits the window on
// it, the window and every dialog inside the screen and made where it shows, message
// boxes centred on the window, and everything drawn in the factor's size: menus,
// check boxes and message boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "device/app/device_commands.h"
#include "device/app/device_prompts.h"
#include "device/app/folder_select_dialog.h"
#include "device/app/main_frame.h"
#include "device/app/open_dialog.h"
#include "device/app/progress_dialog.h"
#include "device/app/save_as_dialog.h"
#include "device/app/screen_scale.h"
#include "device/app/soft_key_bar.h"
#include "device/app/widgets_test_support.h"
#include "widgets/message_box.h"

namespace device_app {
namespace {

constexpr char kScreen[] = R"({"screens": [{"name": "Tall", "x": 0, "y": 0, "width": 800, "height": 900,
                                            "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

class NoCommands final : public DeviceCommands {
 public:
  void Backup(QWidget*, formats::FileFormat) override {}
  void Restore(QWidget*) override {}
};

bool Inside(const QRect& inner, const QRect& outer) { return outer.contains(inner); }

// Records where a widget's native window stands when it is made.
class CreationPlace final : public QObject {
 public:
  explicit CreationPlace(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
  QRect place;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &widget_ && event->type() == QEvent::WinIdChange && widget_.windowHandle() != nullptr) {
      place = widget_.windowHandle()->geometry();
    }
    return false;
  }

 private:
  QWidget& widget_;
};

// Runs |open|, which returns once the message box it brings up has closed, and
// returns where that box stood: it is closed as soon as it is on the screen.
QRect PlaceOfBox(const std::function<void()>& open) {
  QRect place;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&place] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || !box->windowHandle()->isExposed()) return;
    place = box->frameGeometry();
    box->done(QMessageBox::Ok);
  });
  poll.start();
  open();
  return place;
}

QString Describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class ScreenScaleTest : public QObject {
  Q_OBJECT

 private:
  QRect Screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

 private slots:
  void initTestCase() {
    QCOMPARE(Screen().size(), QSize(800, 900));
    ApplyScreenScale(ScreenScaleFactor());
  }

  void factorIsTheLargestThatFits_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("factor");
    QTest::newRow("phone") << QSize(240, 320) << QSize() << 1;
    QTest::newRow("smaller than a phone") << QSize(176, 220) << QSize() << 1;
    QTest::newRow("480 x 640") << QSize(480, 640) << QSize() << 2;
    QTest::newRow("480 x 640 with a title bar") << QSize(480, 640) << QSize(8, 30) << 1;
    // Three times would be 720 × 960.
    QTest::newRow("800 x 900") << QSize(800, 900) << QSize(8, 30) << 2;
    QTest::newRow("1280 x 800") << QSize(1280, 800) << QSize(8, 30) << 2;
    QTest::newRow("1920 x 1080") << QSize(1920, 1050) << QSize(8, 30) << 3;
    QTest::newRow("landscape phone") << QSize(320, 240) << QSize() << 1;
  }
  void factorIsTheLargestThatFits() {
    QFETCH(QSize, available);
    QFETCH(QSize, frame);
    QFETCH(int, factor);
    QCOMPARE(ScaleFactor(available, frame), factor);
  }

  void windowAndEveryDialogStayOnTheScreen() {
    QCOMPARE(ScreenScaleFactor(), 2);
    testing::TestPhone phone;
    testing::ScriptedPrompts prompts;
    NoCommands commands;
    CParcelkeepFrame frame(commands, prompts, phone.Dir() / "settings.dat");
    // Placed half off the bottom of the screen, as a window manager might.
    frame.move(300, 600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.size(), PhoneWindowSize(2));
    QTRY_VERIFY2(Inside(frame.frameGeometry(), Screen()), qPrintable(Describe(frame.frameGeometry())));
    const QRect exit_key(frame.SoftKeys()->LeftKey()->mapToGlobal(QPoint(0, 0)),
                         frame.SoftKeys()->LeftKey()->size());
    QVERIFY(Inside(exit_key, Screen()));

    // Had the window stayed past the edge, its dialogs would still be whole. Each is
    // made where it shows: a window manager places a window where it was made, and a
    // dialog made at the screen's origin and moved while it was being shown was left,
    // under some, with the program believing it still stood there, so that the boxes
    // centred on it went to the screen's edge.
    frame.setGeometry(QRect(QPoint(500, 500), frame.size()));
    const std::function<void(CDeviceDialog&)> check = [&](CDeviceDialog& dialog) {
      const CreationPlace made(dialog);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QVERIFY2(Inside(dialog.frameGeometry(), Screen()), qPrintable(Describe(dialog.frameGeometry())));
      QCOMPARE(made.place, dialog.frameGeometry());
      if (dialog.SoftKeys() != nullptr) {
        QAbstractButton* key = dialog.SoftKeys()->RightKey();
        QVERIFY(Inside(QRect(key->mapToGlobal(QPoint(0, 0)), key->size()), Screen()));
      }
      dialog.hide();
    };
    CFolderSelectDialog select(phone.Dir() / "settings.dat", prompts, &frame);
    check(select);
    CSaveAsDialog save_as(phone.phone(), prompts, QStringLiteral("Save as"), QStringLiteral("b.usms"),
                          u"Unicode SMS File(*.usms)|*.usms", &frame);
    check(save_as);
    COpenDialog open(phone.phone(), prompts, QStringLiteral("Open"), u"*.usms", &frame);
    check(open);
    std::atomic<uint32_t> current{0}, total{0};
    std::atomic<bool> done{false};
    const std::u16string result;
    CProgressDialog progress(current, total, done, result, prompts, &frame);
    check(progress);
  }

  // The result box and every error box, as the program shows them, over a window away
  // from the screen's origin.
  void boxesAreCentredOnTheWindow() {
    testing::TestPhone phone;
    DeviceDialogPrompts prompts;
    NoCommands commands;
    // A folder in the settings file's place: saving the folder choice fails.
    const std::filesystem::path settings = phone.Dir() / "settings.dat";
    std::filesystem::create_directory(settings);
    CParcelkeepFrame frame(commands, prompts, settings);
    frame.move(250, 150);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    std::atomic<uint32_t> current{3}, total{3};
    std::atomic<bool> done{true};
    const std::u16string result = u"Backup Completed.";
    const std::vector<std::pair<const char*, std::function<void()>>> boxes = {
        {"the job's result",
         [&] {
           CProgressDialog progress(current, total, done, result, prompts, &frame);
           progress.SetTickInterval(std::chrono::milliseconds(5));
           progress.exec();
         }},
        {"a name Save as refuses",
         [&] {
           CSaveAsDialog save_as(phone.phone(), prompts, QStringLiteral("Save as"), QStringLiteral("b.usms"),
                                 u"Unicode SMS File(*.usms)|*.usms", &frame);
           save_as.show();
           save_as.NameEdit()->setText(QStringLiteral("a/b"));
           save_as.SoftKeys()->LeftKey()->click();
         }},
        {"Open without a file",
         [&] {
           COpenDialog open(phone.phone(), prompts, QStringLiteral("Open"), u"*.usms", &frame);
           open.show();
           open.SoftKeys()->LeftKey()->click();
         }},
        {"settings that cannot be written",
         [&] {
           CFolderSelectDialog select(settings, prompts, &frame);
           select.show();
           select.SoftKeys()->LeftKey()->click();
         }},
    };
    const QPoint centre = frame.frameGeometry().center();
    for (const auto& [name, open] : boxes) {
      const QRect box = PlaceOfBox(open);
      QVERIFY2(!box.isEmpty(), name);
      const QPoint off = box.center() - centre;
      QVERIFY2(std::abs(off.x()) <= 4 && std::abs(off.y()) <= 4,
               qPrintable(QStringLiteral("%1: box at %2, window at %3")
                              .arg(QString::fromUtf8(name), Describe(box), Describe(frame.frameGeometry()))));
    }
  }

  void everythingScalesWithTheFactor() {
    testing::TestPhone phone;
    testing::ScriptedPrompts prompts;
    NoCommands commands;
    CParcelkeepFrame frame(commands, prompts, phone.Dir() / "settings.dat");
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    // Every submenu is wide enough for its items in the scaled font.
    for (QMenu* menu : frame.SoftKeyMenu()->findChildren<QMenu*>()) {
      QCOMPARE(menu->font().pixelSize(), 24);
      menu->popup(QPoint(0, 0));
      QVERIFY(QTest::qWaitForWindowExposed(menu));
      for (QAction* action : menu->actions()) {
        const int text = QFontMetrics(menu->font()).horizontalAdvance(action->text());
        QVERIFY2(menu->actionGeometry(action).width() > text, qPrintable(action->text()));
      }
      menu->hide();
    }

    // Check boxes' indicators grow with their text.
    CFolderSelectDialog select(phone.Dir() / "settings.dat", prompts, &frame);
    select.show();
    QVERIFY(QTest::qWaitForWindowExposed(&select));
    QCheckBox* box = select.Box(device_model::kInbox);
    const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box);
    QVERIFY2(indicator >= box->fontMetrics().ascent() * 2 / 3, qPrintable(QString::number(indicator)));
    select.hide();

    // Message boxes take the program's scaled text.
    QMessageBox message(QMessageBox::Information, QStringLiteral("Quillbright Parcelkeep v3.1"),
                        QStringLiteral("Backup Completed."), QMessageBox::Ok, &frame);
    shared_widgets::FitCaption(message);
    message.show();
    QVERIFY(QTest::qWaitForWindowExposed(&message));
    const QLabel* text = nullptr;
    for (const QLabel* label : message.findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("Backup Completed.")) text = label;
    }
    QVERIFY(text != nullptr);
    QCOMPARE(QFontInfo(text->font()).pixelSize(), 24);
  }
};

}  // namespace device_app

int main(int argc, char** argv) {
  // A screen of its own: the test needs one taller than the platform's default.
  QTemporaryDir dir;
  QFile config(dir.filePath(QStringLiteral("screen.json")));
  if (!dir.isValid() || !config.open(QIODevice::WriteOnly) || config.write(device_app::kScreen) < 0) return 1;
  config.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
  QApplication app(argc, argv);
  device_app::ScreenScaleTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "screen_scale_test.moc"
