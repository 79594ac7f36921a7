// The main window: its size and title, the soft-key menu in order with every command
// id, the entries by click and by keyboard, the soft keys' keys, Ctrl+Q, the focus
// frame, the folder-selection dialog over settings.dat, and the program's start and
// end.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "device/app/app_start.h"
#include "device/app/command_ids.h"
#include "device/app/device_commands.h"
#include "device/app/folder_select_dialog.h"
#include "device/app/main_frame.h"
#include "device/app/main_view.h"
#include "device/app/screen_scale.h"
#include "device/app/skinned_button.h"
#include "device/app/soft_key_bar.h"
#include "device/app/widgets_test_support.h"
#include "platform/system_message.h"

namespace device_app {
namespace {

// The caption result boxes are expected to carry.
const QString kCaption = QStringLiteral("Quillbright Parcelkeep v3.1");

// Records the commands that would start jobs.
class RecordingCommands final : public DeviceCommands {
 public:
  // One line per call, in order: the format's cli name, and a marker when no window was passed, so
  // a test also sees whether the frame passed itself.
  QStringList calls;
  void Backup(QWidget* window, formats::FileFormat format) override {
    calls << QStringLiteral("backup %1%2").arg(formats::InfoOf(format).cli_name).arg(window ? "" : " without window");
  }
  void Restore(QWidget* window) override { calls << QStringLiteral("restore%1").arg(window ? "" : " without window"); }
};

// The menu as "text=id" lines, submenus indented by their path.
void Describe(const QMenu* menu, const QString& prefix, QStringList& out) {
  // Depth first: a submenu's own line comes before its items, and each item's path joins the
  // submenu texts with a bar.
  for (const QAction* action : menu->actions()) {
    const QString path = prefix + action->text();
    if (action->menu() != nullptr) {
      out << path;
      Describe(action->menu(), path + u'|', out);
    } else {
      // Leaf items show the integer data, which AddItem set to the command id.
      out << QStringLiteral("%1=%2").arg(path).arg(action->data().toInt());
    }
  }
}

// Reads the whole file in binary mode, so the bytes compare exactly with nothing converted.
std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

class MainFrameTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testing::TestPhone> phone_;
  std::unique_ptr<testing::ScriptedPrompts> prompts_;
  std::unique_ptr<RecordingCommands> commands_;
  std::unique_ptr<CParcelkeepFrame> frame_;

  // Lives in the test phone's directory; the settings tests that need it absent or present set
  // that up themselves.
  std::filesystem::path SettingsFile() const { return phone_->Dir() / "settings.dat"; }

  // Keyboard tests need the window active, not only exposed; this returns false if the window
  // never becomes active.
  bool Activate() {
    frame_->show();
    frame_->activateWindow();
    return QTest::qWaitForWindowActive(frame_.get());
  }

 private slots:
  // The frame is shown and exposed before each test, so geometry, grabs and clicks work on a real
  // window.
  void init() {
    phone_ = std::make_unique<testing::TestPhone>();
    prompts_ = std::make_unique<testing::ScriptedPrompts>();
    commands_ = std::make_unique<RecordingCommands>();
    frame_ = std::make_unique<CParcelkeepFrame>(*commands_, *prompts_, SettingsFile());
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
  }
  // The frame goes first because it holds references to the commands and the prompts.
  void cleanup() {
    frame_.reset();
    commands_.reset();
    prompts_.reset();
    phone_.reset();
  }

  void windowIsPhoneSizedWithTitleAndSoftKeys() {
    QCOMPARE(frame_->windowTitle(), kCaption);
    // The expected size comes from the same scale functions the frame uses, so the check holds at
    // any screen scale.
    QCOMPARE(frame_->size(), PhoneWindowSize(ScreenScaleFactor()));
    QCOMPARE(frame_->SoftKeys()->LeftKey()->text(), QStringLiteral("&Exit"));
    QCOMPARE(frame_->SoftKeys()->LeftCommand(), kCmdAppExit);
    QCOMPARE(frame_->SoftKeys()->RightKey()->text(), QStringLiteral("&Menu"));
    // Checked on its own first, so a missing label fails here instead of dereferencing null on the
    // next line.
    QVERIFY(frame_->MainView()->findChild<QLabel*>(QStringLiteral("title")));
    QCOMPARE(frame_->MainView()->findChild<QLabel*>(QStringLiteral("title"))->text(),
             QStringLiteral("Quillbright Parcelkeep"));
    QStringList labels;
    for (const char* name : {"backupLabel", "backupText", "restoreLabel", "restoreText"}) {
      // The labels are found by object name across the whole view, including those placed inside
      // the entry buttons.
      const QLabel* label = frame_->MainView()->findChild<QLabel*>(QString::fromUtf8(name));
      labels << label->text();
      // White on the blue view, also inside the entries' buttons.
      QCOMPARE(label->palette().color(label->foregroundRole()), QColor(Qt::white));
    }
    QCOMPARE(labels, (QStringList{"Backup", "Backup messages", "Restore", "Restore messages"}));
    QVERIFY(!frame_->MainView()->BackupButton()->icon().isNull());
    QVERIFY(!frame_->MainView()->RestoreButton()->icon().isNull());
  }

  void menuHoldsEveryItemInOrder() {
    QStringList items;
    Describe(frame_->SoftKeyMenu(), QString(), items);
    // The ids are compared as numbers, so this list fixes the values of the command constants as
    // well as the menu's order and nesting.
    QCOMPARE(items, (QStringList{
                        "Backup SMS",
                        "Backup SMS|SMS File(.sms file)=32773",
                        "Backup SMS|Unicode SMS File(.usms file)=32779",
                        "Backup SMS|Text File(.txt file)",
                        "Backup SMS|Text File(.txt file)|ANSI Encoding=32774",
                        "Backup SMS|Text File(.txt file)|UTF8 Encoding=32781",
                        "Backup SMS|Text File(.txt file)|Unicode Encoding=32782",
                        "Backup SMS|CSV File(.csv file)",
                        "Backup SMS|CSV File(.csv file)|ANSI Encoding=32788",
                        "Backup SMS|CSV File(.csv file)|UTF8 Encoding=32789",
                        "Backup SMS|Android XML (.xml)=32790",
                        "Restore SMS",
                        "Restore SMS|SMS File(.sms file)=32775",
                        "Restore SMS|Unicode SMS File(.usms file)=32784",
                        "Settings=32777",
                        "About Parcelkeep=57664",
                    }));

    // The right soft key must open the menu; it is hidden again so that no popup is left open.
    frame_->SoftKeys()->RightKey()->click();
    QTRY_VERIFY(frame_->SoftKeyMenu()->isVisible());
    frame_->SoftKeyMenu()->hide();
  }

  void itemsAndButtonsReachTheirCommands() {
    // Triggering actions by id runs the commands without opening menus; Settings and About are
    // left out because they open dialogs instead of recording a call.
    for (const int id : {kCmdBackupSms, kCmdBackupUsms, kCmdBackupTxtAnsi, kCmdBackupTxtUtf8, kCmdBackupTxtUnicode,
                         kCmdBackupCsvAnsi, kCmdBackupCsvUtf8, kCmdBackupAndroidXml, kCmdRestoreSms,
                         kCmdRestoreUsms}) {
      frame_->CommandAction(id)->trigger();
    }
    // The buttons go last, so their two calls end the expected list, and the Backup button records
    // a Unicode backup.
    frame_->MainView()->BackupButton()->click();
    frame_->MainView()->RestoreButton()->click();
    QCOMPARE(commands_->calls,
             (QStringList{"backup sms", "backup usms", "backup txt-ansi", "backup txt-utf8", "backup txt-unicode",
                          "backup csv-ansi", "backup csv-utf8", "backup android-xml", "restore", "restore",
                          "backup usms", "restore"}));
    // RecordingCommands shows no boxes, so any box here would have to come from the frame itself.
    QVERIFY(prompts_->boxes.empty());
  }

  // Through the window, as a pointer's click arrives: whatever lies under the
  // pointer gets it.
  void aClickAnywhereOnAnEntryRunsIt_data() {
    // Each entry is clicked on its picture, its two labels and its right end, so every part of the
    // button area must pass the click to the button.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("call");
    for (const auto& [entry, call] : {std::pair{"backup", "backup usms"}, std::pair{"restore", "restore"}}) {
      for (const char* part : {"picture", "Label", "Text", "right end"}) {
        QTest::addRow("%s %s", entry, part) << entry << part << call;
      }
    }
  }
  void aClickAnywhereOnAnEntryRunsIt() {
    QFETCH(QString, entry);
    QFETCH(QString, part);
    QFETCH(QString, call);
    QAbstractButton* button =
        entry == u"backup" ? frame_->MainView()->BackupButton() : frame_->MainView()->RestoreButton();
    QPoint at;
    if (part == u"picture") {
      // Half an icon width plus 4 pixels in from the button's left edge, at mid height, a point on
      // the picture.
      at = button->mapTo(frame_.get(), QPoint(button->iconSize().width() / 2 + 4, button->height() / 2));
    } else if (part == u"right end") {
      const QRect entry_area(button->mapTo(frame_.get(), QPoint(0, 0)), button->size());
      // 4 pixels in from the right edge, at mid height, beyond the labels.
      at = QPoint(entry_area.right() - 4, entry_area.center().y());
    } else {
      // Label object names join the entry and the part, such as backupLabel or restoreText.
      const QLabel* label = frame_->MainView()->findChild<QLabel*>(entry + part);
      at = label->mapTo(frame_.get(), label->rect().center());
    }
    // Clicking through the window handle lets Qt choose the widget under the point, as with a real
    // pointer, instead of sending the event to a chosen widget.
    QTest::mouseClick(frame_->windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(commands_->calls, QStringList{call});
  }

  // The keyboard starts on Backup; Tab walks the entries and then the soft keys, the
  // arrows walk the same chain, and Enter or Space runs the entry with the focus.
  void keyboardWalksTheEntriesAndRunsThem() {
    QVERIFY(Activate());
    QCOMPARE(testing::FocusName(), QStringLiteral("backup"));
    QStringList walked;
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked << testing::FocusName();
    }
    // Tab wraps from the right soft key back to backup.
    QCOMPARE(walked, (QStringList{"restore", "leftSoftKey", "rightSoftKey", "backup"}));
    walked.clear();
    // Down and Right move forward and Up and Left move back along the same chain, and Up from
    // backup wraps round to the right soft key.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up}) {
      QTest::keyClick(QApplication::focusWidget(), key);
      walked << testing::FocusName();
    }
    QCOMPARE(walked, (QStringList{"restore", "backup", "restore", "backup", "rightSoftKey"}));
    // Moving the focus alone must run nothing.
    QVERIFY(commands_->calls.isEmpty());

    // Return, keypad Enter and Space each run the focused entry; keypad Enter is sent with
    // KeypadModifier, as it comes from a keypad.
    const struct {
      QAbstractButton* entry;
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
    } runs[] = {
        {frame_->MainView()->BackupButton(), Qt::Key_Return, Qt::NoModifier},
        {frame_->MainView()->RestoreButton(), Qt::Key_Enter, Qt::KeypadModifier},
        {frame_->MainView()->RestoreButton(), Qt::Key_Space, Qt::NoModifier},
        {frame_->MainView()->BackupButton(), Qt::Key_Space, Qt::NoModifier},
    };
    for (const auto& run : runs) {
      // TabFocusReason gives the focus as keyboard navigation would.
      run.entry->setFocus(Qt::TabFocusReason);
      QTest::keyClick(run.entry, run.key, run.modifiers);
    }
    QCOMPARE(commands_->calls, (QStringList{"backup usms", "restore", "restore", "backup usms"}));
  }

  // F1 and F2 are the soft keys, and so are Alt and the letters their texts underline.
  void softKeysAnswerToFunctionKeysAndTheirLetters_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opens_menu");  // else the window closes
    QTest::newRow("F1 is Exit") << Qt::Key_F1 << Qt::KeyboardModifiers() << false;
    QTest::newRow("Alt+E is Exit") << Qt::Key_E << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("F2 is Menu") << Qt::Key_F2 << Qt::KeyboardModifiers() << true;
    QTest::newRow("Alt+M is Menu") << Qt::Key_M << Qt::KeyboardModifiers(Qt::AltModifier) << true;
  }
  void softKeysAnswerToFunctionKeysAndTheirLetters() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opens_menu);
    QVERIFY(Activate());
    // Sent to the frame rather than to a key, so these keys must work from anywhere in the window.
    QTest::keyClick(frame_.get(), key, modifiers);
    if (opens_menu) {
      QTRY_VERIFY(frame_->SoftKeyMenu()->isVisible());
      QVERIFY(frame_->isVisible());
      frame_->SoftKeyMenu()->hide();
    } else {
      // Exit closes the window, so the test waits until it is hidden.
      QTRY_VERIFY(!frame_->isVisible());
    }
    // Neither Exit nor Menu is a job command, so nothing is recorded.
    QVERIFY(commands_->calls.isEmpty());
  }

  // Each key underlines a letter of its own, so that Alt and the letter is never
  // ambiguous.
  void softKeysNeverShareALetter_data() {
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("left_shown");
    QTest::addColumn<QString>("right_shown");
    // The cases show the rule: the left key underlines its first letter, and the right key
    // underlines its first letter not already taken, compared without case. A literal ampersand is
    // doubled, and when no letter is free the text gets no mnemonic.
    QTest::newRow("different first letters") << "Save" << "Cancel" << "&Save" << "&Cancel";
    QTest::newRow("same first letter") << "Save" << "Skip" << "&Save" << "S&kip";
    QTest::newRow("either case") << "menu" << "More" << "&menu" << "M&ore";
    QTest::newRow("an ampersand") << "R&D" << "Rest" << "&R&&D" << "R&est";
    QTest::newRow("no letter left") << "A" << "a" << "&A" << "a";
  }
  void softKeysNeverShareALetter() {
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, left_shown);
    QFETCH(QString, right_shown);
    // Built on its own at scale 1 with no parent; only the key texts are checked.
    const CSoftKeyBar bar(left, 1, right, 2, 1, nullptr);
    QCOMPARE(bar.LeftKey()->text(), left_shown);
    QCOMPARE(bar.RightKey()->text(), right_shown);
  }

  // The entry or key with the focus is framed in the focus colour along its edges,
  // and only that one.
  void theFocusIsFramed() {
    QVERIFY(Activate());
    const QList<QAbstractButton*> buttons = {frame_->MainView()->BackupButton(), frame_->MainView()->RestoreButton(),
                                             frame_->SoftKeys()->LeftKey(), frame_->SoftKeys()->RightKey()};
    // Samples the left, top and right edges one pixel in from each side; a framed button must show
    // the focus colour at all three.
    const auto edge = [](QWidget* widget) {
      const QImage image = widget->grab().toImage();
      return QList<QRgb>{image.pixel(1, image.height() / 2), image.pixel(image.width() / 2, 1),
                         image.pixel(image.width() - 2, image.height() / 2)};
    };
    const QList<QRgb> framed(3, CSkinnedButton::kFocusFrameColour);
    for (QAbstractButton* focused : buttons) {
      focused->setFocus(Qt::TabFocusReason);
      QVERIFY(focused->hasFocus());
      for (QAbstractButton* button : buttons) {
        if (button == focused) {
          QCOMPARE(edge(button), framed);
        } else {
          // The message carries the object name of the button that shows the colour.
          QVERIFY2(!edge(button).contains(CSkinnedButton::kFocusFrameColour), qPrintable(button->objectName()));
        }
      }
    }
  }

  // A dialog closing leaves the next active window to the window manager, which may
  // choose none: the window takes the keyboard back after every command.
  void theWindowIsActiveAgainAfterACommand() {
    QVERIFY(Activate());
    bool dialog_was_active = false;
    // The script shows the dialog and checks that it became active, hides it, and then activates
    // another window. When the dialog returns, the frame is not active, so RunCommand must make it
    // active again.
    prompts_->scripts.push_back([&](QDialog& dialog) {
      dialog.show();
      dialog.activateWindow();
      dialog_was_active = QTest::qWaitForWindowActive(&dialog);
      dialog.hide();
      // The window manager's choice: a window of its own, then none.
      QWidget elsewhere;
      elsewhere.show();
      elsewhere.activateWindow();
      // If the other window never became active, the step proved nothing, so the flag fails the
      // test.
      if (!QTest::qWaitForWindowActive(&elsewhere)) dialog_was_active = false;
      return int(QDialog::Rejected);
    });
    // Settings runs a real dialog through the prompts, while the job commands here only record.
    frame_->RunCommand(kCmdSettings);
    QVERIFY(dialog_was_active);
    QTRY_VERIFY(frame_->isActiveWindow());
    // Becoming active again also gives the focus back to the entry that had it, backup.
    QCOMPARE(testing::FocusName(), QStringLiteral("backup"));
  }

  void aboutNamesVersionPhoneSettingsAndLicences() {
    // A fixed root makes the Phone line predictable instead of depending on the environment.
    frame_->SetPhoneRoot(phone_->Dir() / "phone");
    frame_->CommandAction(kCmdAppAbout)->trigger();
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].caption, QStringLiteral("About Parcelkeep"));
    const QString text = prompts_->boxes[0].text;
    const QString phone = QString::fromStdString((phone_->Dir() / "phone").string());
    const QString settings = QString::fromStdString(SettingsFile().string());
    // The version part comes from the same build macro the frame uses.
    for (const QString& part : {QStringLiteral("Parcelkeep " SMSKEEP_VERSION), QStringLiteral("Phone: ") + phone,
                                QStringLiteral("Settings: ") + settings, QStringLiteral("Apache License 2.0"),
                                QStringLiteral("All rights reserved.")}) {
      QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in:\n") + text));
    }
  }

  void exitAndCtrlQCloseTheWindow() {
    // Clicking Exit closes the window before click() returns, so the check follows directly.
    frame_->SoftKeys()->LeftKey()->click();
    QVERIFY(!frame_->isVisible());

    // Shown and activated again, because a window shortcut fires only while its window is active.
    frame_->show();
    frame_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
    QTest::keyClick(frame_.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!frame_->isVisible());
    QVERIFY(commands_->calls.isEmpty());
  }

  void settingsShowAllOnWithoutAFileAndSaveTheTicks() {
    // Starts with no settings file, which is why all five boxes are expected ticked.
    QVERIFY(!std::filesystem::exists(SettingsFile()));
    QList<bool> shown;
    QRect covered;
    prompts_->scripts.push_back([&](QDialog& dialog) {
      // static_cast relies on the folder dialog being the only dialog run; the dialogs list
      // checked afterwards confirms that.
      auto& select = static_cast<CFolderSelectDialog&>(dialog);
      select.show();
      // Taken while the dialog is shown, and later compared with the frame's geometry, so the
      // dialog must cover the window exactly.
      covered = select.geometry();
      for (size_t i = 0; i < device_model::kFolderCount; ++i) shown << select.Box(i)->isChecked();
      // Draft and Outbox are unticked and the other three stay on; the file compared below must
      // hold exactly this selection.
      select.Box(device_model::kDraft)->setChecked(false);
      select.Box(device_model::kOutbox)->setChecked(false);
      select.SoftKeys()->LeftKey()->click();
      return select.result();
    });
    frame_->CommandAction(kCmdSettings)->trigger();

    QCOMPARE(prompts_->dialogs, QStringList{"device_app::CFolderSelectDialog"});
    QCOMPARE(shown, (QList<bool>{true, true, true, true, true}));
    QCOMPARE(covered, frame_->frameGeometry());
    // The exact bytes are compared, which fixes the file format SaveSettings writes.
    QCOMPARE(Bytes(SettingsFile()), std::string("\x00\x01\x00\x01\x01", 5));
    // No box means the save succeeded and the dialog accepted.
    QVERIFY(prompts_->boxes.empty());
  }

  void settingsShowTheFileAndCancelKeepsIt() {
    // The file written here must be what the boxes show; its bytes are compared again after Cancel
    // to show that nothing was written.
    std::ofstream(SettingsFile(), std::ios::binary) << std::string("\x02\x00\x00\x00\xff", 5);
    QStringList texts;
    QList<bool> shown;
    prompts_->scripts.push_back([&](QDialog& dialog) {
      auto& select = static_cast<CFolderSelectDialog&>(dialog);
      select.show();
      for (size_t i = 0; i < device_model::kFolderCount; ++i) {
        texts << select.Box(i)->text();
        shown << select.Box(i)->isChecked();
      }
      // Inbox is ticked before Cancel, so an unchanged file shows the change was discarded.
      select.Box(device_model::kInbox)->setChecked(true);
      select.SoftKeys()->RightKey()->click();
      return select.result();
    });
    frame_->RunCommand(kCmdSettings);

    QCOMPARE(texts, (QStringList{"Draft", "Inbox", "Outbox", "Sent items", "Deleted items"}));
    QCOMPARE(shown, (QList<bool>{true, false, false, false, true}));
    QCOMPARE(Bytes(SettingsFile()), std::string("\x02\x00\x00\x00\xff", 5));
  }

  void failedSaveShowsTheSystemsReasonAndStaysOpen() {
    // A folder in the settings file's place: it can be neither read nor replaced.
    std::filesystem::create_directory(SettingsFile());
    bool still_open = false;
    prompts_->scripts.push_back([&](QDialog& dialog) {
      auto& select = static_cast<CFolderSelectDialog&>(dialog);
      select.show();
      // Save fails against the directory, and the dialog must still be visible right after the
      // click.
      select.SoftKeys()->LeftKey()->click();
      still_open = select.isVisible();
      // Cancel then closes it, so the script can return a result.
      select.SoftKeys()->RightKey()->click();
      return select.result();
    });
    frame_->RunCommand(kCmdSettings);

    QVERIFY(still_open);
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    QCOMPARE(prompts_->boxes[0].icon, BoxIcon::kStop);
    // The box text is the system message for EISDIR, the error this test expects from writing
    // where a directory stands.
    QCOMPARE(prompts_->boxes[0].text, QString::fromStdU16String(platform::SystemMessageFor(EISDIR)));
  }

  void programRunsUntilItsWindowCloses() {
    // The frame made by init is destroyed, so the only visible frame is the one RunDeviceApp
    // creates.
    frame_.reset();
    bool shown = false;
    // Queued with zero delay, this runs once the event loop runs, finds the visible frame and
    // triggers Exit so that RunDeviceApp returns.
    QTimer::singleShot(0, this, [&shown] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<CParcelkeepFrame*>(widget);
        if (frame == nullptr || !frame->isVisible()) continue;
        shown = true;
        frame->CommandAction(kCmdAppExit)->trigger();
      }
    });
    // A phone folder that does not exist yet, so RunDeviceApp must create it; My Documents inside
    // it is checked below.
    const device::PhoneFolder fresh(phone_->Dir() / "fresh-phone");
    QCOMPARE(RunDeviceApp(fresh, *commands_, *prompts_, SettingsFile()), kExitClosed);
    QVERIFY(shown);
    QVERIFY(std::filesystem::is_directory(fresh.FileSystemRoot() / "My Documents"));
    QVERIFY(prompts_->boxes.empty());
  }

  void unpreparablePhoneShowsTheReasonAndNoWindow() {
    frame_.reset();
    // A plain file named blocker makes any folder below it impossible to create, so preparing the
    // phone fails.
    std::ofstream(phone_->Dir() / "blocker") << "x";
    const device::PhoneFolder blocked(phone_->Dir() / "blocker" / "phone");
    QCOMPARE(RunDeviceApp(blocked, *commands_, *prompts_, SettingsFile()), kExitNoPhone);
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    QVERIFY(prompts_->boxes[0].text.startsWith(QStringLiteral("Cannot prepare the phone folder, ")));
    // When the phone cannot be prepared, no window may be shown.
    for (QWidget* widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible());
  }
};

}  // namespace device_app

QTEST_MAIN(device_app::MainFrameTest)
#include "main_frame_test.moc"
