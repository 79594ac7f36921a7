// parcelkeep_screenshots: draws the phone program's window and dialogs over a simulated
// phone of its own and saves the pictures README shows, so that they can be made again
// after the screens change. Usage: parcelkeep_screenshots OUTPUT_FOLDER
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "device/app/device_prompts.h"
#include "device/app/job_commands.h"
#include "device/app/main_frame.h"
#include "device/app/main_view.h"
#include "device/app/progress_dialog.h"
#include "device/app/save_as_dialog.h"
#include "device/app/screen_scale.h"
#include "device/app/soft_key_bar.h"
#include "device/messaging/sqlite_platform.h"
#include "device/phone/phone_folder.h"
#include "platform/wide_text.h"

namespace {

constexpr char kPhoneScreen[] = R"({
  "synchronousWindowSystemEvents": false,
  "windowFrameMargins": false,
  "screens": [{"name": "Phone", "x": 0, "y": 0, "width": 500, "height": 700,
               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]
}
)";

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Lets timers run without quitting the application, which would ask the window to
// close.
void Wait(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  Settle();
}

// Popups and dialogs are top-level windows of their own on the offscreen platform, so
// the window's grab lacks them; they are painted over it where they stand, in order.
QImage Compose(QWidget& frame, std::initializer_list<QWidget*> over) {
  QImage image = frame.grab().toImage();
  QPainter painter(&image);
  for (QWidget* widget : over) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0)) - frame.mapToGlobal(QPoint(0, 0));
    painter.drawPixmap(at, widget->grab());
  }
  painter.end();
  return image;
}

bool Save(const QImage& image, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromUtf8(name));
  // The gradient behind the main view would band in indexed colours; PNG's own
  // compression keeps the files small enough.
  if (!image.convertToFormat(QImage::Format_RGB32).save(path, "PNG", 0)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// Keeps every box silent and hands each dialog the run shows to |on_dialog|, which
// takes its picture; the dialog then closes as if cancelled, so no job starts.
class PicturePrompts final : public device_app::DevicePrompts {
 public:
  std::function<void(QDialog&)> on_dialog;

  void MessageBox(QWidget*, const QString& caption, const QString& text, device_app::BoxIcon) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
  }
  int RunDialog(QDialog& dialog) override {
    if (on_dialog) on_dialog(dialog);
    dialog.hide();
    return QDialog::Rejected;
  }
};

// The simulated phone's files: a few folders in "My Documents" and a storage card
// with a folder of earlier backups, so that the Save as dialog offers both locations.
bool FillPhone(const device::PhoneFolder& phone, std::u16string& error) {
  if (!phone.Prepare(error)) return false;
  const std::filesystem::path root = phone.FileSystemRoot();
  std::error_code code;
  for (const char* folder : {"My Documents/Backups", "My Documents/Personal", "My Documents/Work",
                             "Storage Card/Backups", "Storage Card/Photos"}) {
    std::filesystem::create_directories(root / folder, code);
    if (code) {
      error = platform::Utf8ToUtf16(code.message());
      return false;
    }
  }
  return true;
}

int SelectItem(QComboBox& list, const QString& text) {
  const int index = list.findText(text);
  if (index >= 0) list.setCurrentIndex(index);
  return index;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir temp;
  if (!temp.isValid()) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  // The screens take their scale from the screen: offscreen, that is a 500 × 700 one,
  // where a 480 × 640 window and its title bar fit, a phone's at factor 2. A platform named with options, or another one, is kept.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    const QString config = temp.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(kPhoneScreen) != qint64(sizeof(kPhoneScreen) - 1)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(config));
      return 1;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
  }
  QApplication app(argc, argv);
  device_app::ApplyScreenScale(device_app::ScreenScaleFactor());
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }

  // A phone of its own in the temporary folder: the user's phone folder and settings
  // stay untouched whatever PARCELKEEP_PHONE_DIR says.
  const std::filesystem::path temp_path = temp.path().toStdU16String();
  const device::PhoneFolder phone(temp_path / "phone");
  std::u16string error;
  if (!FillPhone(phone, error)) {
    std::fprintf(stderr, "phone: %s\n", QString::fromStdU16String(error).toUtf8().constData());
    return 1;
  }
  messaging::SqliteMessagingPlatform store(platform::Utf8ToUtf16(phone.MessageStoreFile().string()));
  PicturePrompts prompts;
  const std::filesystem::path settings = temp_path / "settings.dat";
  device_app::JobCommands commands(store, phone, prompts, settings);
  // The proposed file name is made of this moment: 14 June 2025, 18:30.
  commands.SetLocalClock([] {
    std::tm local{};
    local.tm_year = 2025 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 14;
    local.tm_hour = 18;
    local.tm_min = 30;
    return local;
  });

  device_app::CParcelkeepFrame frame(commands, prompts, settings);
  // Against the screen's right edge, so that submenus open to the left, over the
  // window, as they do on the phone.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    frame.move(area.right() + 1 - frame.width(), area.top());
  }
  frame.show();
  Settle();
  if (!Save(frame.grab().toImage(), out, "parcelkeep-main.png")) return 1;

  // The soft key's own path opens the menu; the Down key then marks Backup SMS. Its
  // submenu stays shut: on a 480-pixel screen it opens over the whole menu.
  QMenu& menu = *frame.SoftKeyMenu();
  frame.SoftKeys()->RightKey()->click();
  Settle();
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&menu, &down);
  Settle();
  const QAction* marked = menu.activeAction();
  if (!menu.isVisible() || marked == nullptr || marked->text() != QStringLiteral("Backup SMS")) {
    std::fprintf(stderr, "the menu did not open with Backup SMS marked\n");
    return 1;
  }
  const bool menu_saved = Save(Compose(frame, {&menu}), out, "parcelkeep-menu.png");
  menu.hide();
  Settle();
  if (!menu_saved) return 1;

  // The Backup button's own path asks Save as; the picture is taken with a folder
  // chosen and the location list open.
  bool save_as_saved = false;
  prompts.on_dialog = [&](QDialog& dialog) {
    auto* save_as = qobject_cast<device_app::CSaveAsDialog*>(&dialog);
    if (save_as == nullptr) return;
    save_as->show();
    Settle();
    if (SelectItem(*save_as->FolderList(), QStringLiteral("Backups")) < 0 || save_as->LocationList()->count() < 2) {
      std::fprintf(stderr, "Save as lacks the phone's folders or its storage card\n");
      return;
    }
    QComboBox& locations = *save_as->LocationList();
    locations.showPopup();
    Wait(100);
    QWidget* popup = locations.view()->window();
    save_as_saved = Save(Compose(frame, {save_as, popup}), out, "parcelkeep-save-as.png");
    locations.hidePopup();
  };
  frame.MainView()->BackupButton()->click();
  prompts.on_dialog = nullptr;
  Settle();
  if (!save_as_saved) return 1;

  // A dialog over frozen counters: the moment 137 of 500 messages are done.
  std::atomic<uint32_t> current{137};
  std::atomic<uint32_t> total{500};
  std::atomic<bool> done{false};
  const std::u16string result;
  device_app::CProgressDialog progress(current, total, done, result, prompts, &frame);
  progress.SetTickInterval(std::chrono::milliseconds(10));
  progress.show();
  Wait(100);
  const bool progress_saved = Save(Compose(frame, {&progress}), out, "parcelkeep-progress.png");
  progress.hide();
  return progress_saved ? 0 : 1;
}
