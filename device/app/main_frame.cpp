/*
 * Builds the phone-sized main window: a main view above a soft-key bar, a soft-key menu whose
 * items carry command ids, and a Ctrl+Q action. The menu items, both soft keys, the view's buttons
 * and the shortcut all lead to RunCommand. RunCommand maps the id to a backup format, a restore,
 * the settings dialog, the About box or closing the window, and then makes the window active
 * again. actions_ maps each id to its QAction, so CommandAction can hand out the action that
 * triggers a command by id.
 */
#include "device/app/main_frame.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>

#include "device/app/command_ids.h"
#include "device/app/device_commands.h"
#include "device/app/folder_select_dialog.h"
#include "device/app/main_view.h"
#include "device/app/screen_scale.h"
#include "device/app/soft_key_bar.h"
#include "device/app/device_prompts.h"
#include "device/model/string_table.h"
#include "widgets/about_box.h"
#include "widgets/window_focus.h"

namespace device_app {
namespace {

// Turns a UTF-16 string-table entry into a QString.
QString Text(uint32_t id) { return QString::fromStdU16String(device_model::LoadString(id)); }

constexpr char kProgramName[] = "Parcelkeep";

// Shows the path's native narrow string in the About text.
QString PathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

CParcelkeepFrame::CParcelkeepFrame(DeviceCommands& commands, DevicePrompts& prompts,
                                   std::filesystem::path settings_file, QWidget* parent)
    : QWidget(parent), commands_(commands), prompts_(prompts), settings_file_(std::move(settings_file)) {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowTitle(Text(device_model::kIdsAppTitle));
  // One scale factor sizes the window, the view, the soft keys and the menu font alike.
  const int factor = ScreenScaleFactor();
  resize(PhoneWindowSize(factor));

  view_ = new CMainView(factor, this);
  // The right key gets command 0; it opens menu_ once SetRightMenu is called below.
  soft_keys_ =
      new CSoftKeyBar(Text(device_model::kIdsExit), kCmdAppExit, Text(device_model::kIdsMenu), 0, factor, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The phone's screen has one size; the contents fit themselves into it.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(view_, 1);
  layout->addWidget(soft_keys_);

  menu_ = new QMenu(Text(device_model::kIdsMenu), this);
  menu_->setObjectName(QStringLiteral("menu"));
  // Items are added in display order, and AddItem stores each id both as the action's data and as
  // its key in actions_.
  QMenu* backup = menu_->addMenu(QStringLiteral("Backup SMS"));
  AddItem(backup, QStringLiteral("SMS File(.sms file)"), kCmdBackupSms);
  AddItem(backup, QStringLiteral("Unicode SMS File(.usms file)"), kCmdBackupUsms);
  QMenu* text = backup->addMenu(QStringLiteral("Text File(.txt file)"));
  AddItem(text, QStringLiteral("ANSI Encoding"), kCmdBackupTxtAnsi);
  AddItem(text, QStringLiteral("UTF8 Encoding"), kCmdBackupTxtUtf8);
  AddItem(text, QStringLiteral("Unicode Encoding"), kCmdBackupTxtUnicode);
  QMenu* csv = backup->addMenu(QStringLiteral("CSV File(.csv file)"));
  AddItem(csv, QStringLiteral("ANSI Encoding"), kCmdBackupCsvAnsi);
  AddItem(csv, QStringLiteral("UTF8 Encoding"), kCmdBackupCsvUtf8);
  AddItem(backup, QStringLiteral("Android XML (.xml)"), kCmdBackupAndroidXml);
  QMenu* restore = menu_->addMenu(QStringLiteral("Restore SMS"));
  AddItem(restore, QStringLiteral("SMS File(.sms file)"), kCmdRestoreSms);
  AddItem(restore, QStringLiteral("Unicode SMS File(.usms file)"), kCmdRestoreUsms);
  AddItem(menu_, QStringLiteral("Settings"), kCmdSettings);
  AddItem(menu_, shared_widgets::AboutCaption(QString::fromUtf8(kProgramName)), kCmdAppAbout);
  // Popups take the application's font, not the window's: without their own, the menus
  // would keep a 240-pixel screen's size on a larger one.
  QFont menu_font = font();
  // 12 pixels at factor 1, 24 at factor 2, so the menu text scales with the screen.
  menu_font.setPixelSize(12 * factor);
  menu_->setFont(menu_font);
  // findChildren searches recursively, so the text and CSV submenus nested under Backup get the
  // font too.
  for (QMenu* submenu : menu_->findChildren<QMenu*>()) submenu->setFont(menu_font);
  soft_keys_->SetRightMenu(menu_);

  // Ctrl+Q: the accelerator of the Exit command, active wherever the focus is in the
  // window.
  auto* exit = new QAction(Text(device_model::kIdsExit), this);
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  exit->setShortcutContext(Qt::WindowShortcut);
  addAction(exit);
  // Ctrl+Q is stored under the Exit id, so CommandAction(kCmdAppExit) returns this action; the
  // Exit soft key reaches the same id through its Command signal.
  actions_[kCmdAppExit] = exit;
  connect(exit, &QAction::triggered, this, [this] { RunCommand(kCmdAppExit); });

  // The soft keys and the view both emit command ids, so every source ends in RunCommand.
  connect(soft_keys_, &CSoftKeyBar::Command, this, &CParcelkeepFrame::RunCommand);
  connect(view_, &CMainView::Command, this, &CParcelkeepFrame::RunCommand);
  // The keyboard starts on the first entry, where its frame shows it.
  view_->BackupButton()->setFocus();
}

// Adding an id a second time replaces the earlier entry in actions_, but the earlier action stays
// connected.
QAction* CParcelkeepFrame::AddItem(QMenu* menu, const QString& text, int id) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  actions_[id] = action;
  connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
  return action;
}

QAction* CParcelkeepFrame::CommandAction(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CParcelkeepFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The soft keys along the bottom are the way out: the whole window stays on the
  // screen.
  const QRect frame = frameGeometry();
  // KeptInside gets the frame geometry, title bar included, and move() positions top-level windows
  // by that same outer frame; the window moves only when it would leave the available area.
  const QRect kept = KeptInside(frame, AvailableScreenArea(this));
  if (kept.topLeft() != frame.topLeft()) move(kept.topLeft());
}

void CParcelkeepFrame::RunCommand(int id) {
  switch (id) {
    case kCmdBackupSms: commands_.Backup(this, formats::FileFormat::kSms); break;
    case kCmdBackupUsms:
    // The view's Backup button makes a Unicode SMS backup, the same as that menu item.
    case kCmdBackupButton: commands_.Backup(this, formats::FileFormat::kUsms); break;
    case kCmdBackupTxtAnsi: commands_.Backup(this, formats::FileFormat::kTxtAnsi); break;
    case kCmdBackupTxtUtf8: commands_.Backup(this, formats::FileFormat::kTxtUtf8); break;
    case kCmdBackupTxtUnicode: commands_.Backup(this, formats::FileFormat::kTxtUnicode); break;
    case kCmdBackupCsvAnsi: commands_.Backup(this, formats::FileFormat::kCsvAnsi); break;
    case kCmdBackupCsvUtf8: commands_.Backup(this, formats::FileFormat::kCsvUtf8); break;
    case kCmdBackupAndroidXml: commands_.Backup(this, formats::FileFormat::kAndroidXml); break;
    case kCmdRestoreSms:
    case kCmdRestoreUsms:
    // Both restore items and the Restore button run one restore, and the format is chosen inside
    // Restore.
    case kCmdRestoreButton: commands_.Restore(this); break;
    case kCmdSettings: RunFolderSelection(this, settings_file_, prompts_); break;
    case kCmdAppAbout: ShowAbout(); break;
    case kCmdAppExit: close(); break;
    default: break;
  }
  // This runs after every command, including ids that match no case, because a dialog closing may
  // leave no window active.
  shared_widgets::ActivateAgain(this);
}

void CParcelkeepFrame::ShowAbout() {
  // An empty phone_root_ means SetPhoneRoot was never called, so the root is looked up from the
  // environment each time About is shown.
  const std::filesystem::path phone =
      phone_root_.empty() ? device::PhoneFolder::FromEnvironment().Root() : phone_root_;
  const QString program = QString::fromUtf8(kProgramName);
  prompts_.MessageBox(this, shared_widgets::AboutCaption(program),
                      shared_widgets::AboutText({program,
                                                 QStringLiteral(SMSKEEP_VERSION),
                                                 {{QStringLiteral("Phone"), PathText(phone)},
                                                  {QStringLiteral("Settings"), PathText(settings_file_)}}}),
                      BoxIcon::kNone);
}

}  // namespace device_app
