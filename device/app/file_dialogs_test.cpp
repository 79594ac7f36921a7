// The "Save as" and "Open" dialogs over a simulated phone: what they list, the paths
// they build, the boxes they answer bad input with, and their keys.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include "device/app/open_dialog.h"
#include "device/app/save_as_dialog.h"
#include "device/app/soft_key_bar.h"
#include "device/app/widgets_test_support.h"
#include "device/model/file_locations.h"

namespace device_app {
namespace {

using testing::ScriptedPrompts;
using testing::TestPhone;

// The disallowed-name message as the string table holds it, compared below with the text actually
// shown.
const QString kDisallowed = QString::fromStdU16String(std::u16string(device_model::kDisallowedCharactersText));
// One "description|pattern" pair, the filter form the dialogs take.
const QString kUsms = QStringLiteral("Unicode Chatledger File(*.usms)|*.usms");

// Lists a combo box's entries in order, for whole-list comparisons.
QStringList Items(const QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

// The same for a list widget's rows.
QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

}  // namespace

class FileDialogsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TestPhone> phone_;
  std::unique_ptr<ScriptedPrompts> prompts_;

  // The proposed name ends in ".*", which the first test shows is dropped from the name box.
  // Dialogs have no owner, so showing them skips the placement over a window.
  std::unique_ptr<CSaveAsDialog> SaveAs(const QString& proposed = QStringLiteral("Parcelkeep_20093397.*"),
                                        const QString& filter = kUsms) {
    auto dialog = std::make_unique<CSaveAsDialog>(phone_->phone(), *prompts_, QStringLiteral("Save as"), proposed,
                                                  filter.toStdU16String(), nullptr);
    dialog->show();
    return dialog;
  }
  std::unique_ptr<COpenDialog> Open() {
    auto dialog = std::make_unique<COpenDialog>(phone_->phone(), *prompts_, QStringLiteral("Open"), u"*.usms", nullptr);
    dialog->show();
    return dialog;
  }
  // QVERIFY inside a helper only returns from the helper, so a failure here is reported but the
  // calling test goes on.
  void SetCard(const std::u16string& folder) {
    std::u16string error;
    QVERIFY(phone_->phone().SetRegistryValue(device::kStorageCardKey, device::kStorageCardValueName, folder, error));
  }

 private slots:
  // Runs before each test function and each data row, so made folders and recorded boxes never
  // carry over.
  void init() {
    phone_ = std::make_unique<TestPhone>();
    prompts_ = std::make_unique<ScriptedPrompts>();
  }
  void cleanup() {
    prompts_.reset();
    phone_.reset();
  }

  // The dot folder, the nested "Deeper" and the loose file must all be left out. Only the
  // top-level plain folders under My Documents follow a "NONE" entry for the root.
  void saveAsOpensWithNameTypesAndPlainFolders() {
    phone_->MakeFolder("My Documents/Work");
    phone_->MakeFolder("My Documents/.Hidden");
    phone_->MakeFolder("My Documents/Work/Deeper");
    phone_->MakeFile("My Documents/loose.usms");
    const auto dialog = SaveAs(QStringLiteral("Parcelkeep_20093397.*"),
                               QStringLiteral("Text File(*.txt)|*.txt|CSV File(*.csv)|*.csv"));

    QCOMPARE(dialog->TitleLabel()->text(), QStringLiteral("Save as"));
    QCOMPARE(dialog->NameEdit()->text(), QStringLiteral("Parcelkeep_20093397"));
    QCOMPARE(Items(dialog->TypeList()), (QStringList{"Text File(*.txt)", "CSV File(*.csv)"}));
    QCOMPARE(dialog->TypeList()->currentIndex(), 0);
    QCOMPARE(Items(dialog->FolderList()), (QStringList{"NONE", "Work"}));
    QCOMPARE(dialog->FolderList()->currentIndex(), 0);
    QCOMPARE(dialog->SoftKeys()->LeftKey()->text(), QStringLiteral("&Save"));
    // These are kCmdSaveAsSave and kCmdFileCancel.
    QCOMPARE(dialog->SoftKeys()->LeftCommand(), 40003);
    QCOMPARE(dialog->SoftKeys()->RightKey()->text(), QStringLiteral("&Cancel"));
    QCOMPARE(dialog->SoftKeys()->RightCommand(), 40005);
  }

  void saveAsBuildsRootFolderNameAndExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("folder");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    // Folder 0 is "NONE", so the file goes straight into My Documents; the type index picks the
    // extension from the filter's pattern.
    QTest::newRow("root") << "Parcelkeep_20093397" << 0 << 0 << "\\My Documents\\Parcelkeep_20093397.txt";
    QTest::newRow("folder") << "x" << 1 << 0 << "\\My Documents\\Work\\x.txt";
    QTest::newRow("second type") << "x" << 0 << 1 << "\\My Documents\\x.csv";
    // An extension already in the name is not recognised, so "x.txt" with the .txt type becomes
    // "x.txt.txt".
    QTest::newRow("extension appended again") << "x.txt" << 0 << 0 << "\\My Documents\\x.txt.txt";
    // Blanks are neither trimmed nor refused.
    QTest::newRow("blanks only") << "   " << 0 << 0 << "\\My Documents\\   .txt";
  }
  void saveAsBuildsRootFolderNameAndExtension() {
    QFETCH(QString, name);
    QFETCH(int, folder);
    QFETCH(int, type);
    QFETCH(QString, path);
    phone_->MakeFolder("My Documents/Work");
    const auto dialog = SaveAs(QStringLiteral("p"), QStringLiteral("Text File(*.txt)|*.txt|CSV File(*.csv)|*.csv"));
    dialog->NameEdit()->setText(name);
    dialog->FolderList()->setCurrentIndex(folder);
    dialog->TypeList()->setCurrentIndex(type);
    dialog->SoftKeys()->LeftKey()->click();

    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(prompts_->boxes.empty());
    QCOMPARE(QString::fromStdU16String(dialog->DevicePath()), path);
    std::filesystem::path expected;
    // The host path must equal the phone's own mapping of the device path, and lie under its
    // file-system root; rfind at position 0 is a prefix test.
    QVERIFY(phone_->phone().MapDevicePath(path.toStdU16String(), expected));
    QCOMPARE(dialog->HostPath(), expected);
    QVERIFY(dialog->HostPath().string().rfind(phone_->phone().FileSystemRoot().string(), 0) == 0);
  }

  void saveAsRefusesUnusableNamesAndStaysOpen_data() {
    QTest::addColumn<QString>("name");
    // Each row is empty or holds a character from the disallowed set, and every one must bring the
    // same single box.
    QTest::newRow("empty") << "";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash climbing") << "..\\..\\x";
    QTest::newRow("colon") << "c:x";
    QTest::newRow("star") << "*";
    QTest::newRow("question mark") << "a?";
    QTest::newRow("quote") << "a\"b";
    QTest::newRow("less") << "<";
    QTest::newRow("greater") << ">";
    QTest::newRow("bar") << "|";
  }
  void saveAsRefusesUnusableNamesAndStaysOpen() {
    QFETCH(QString, name);
    const auto dialog = SaveAs();
    dialog->NameEdit()->setText(name);
    dialog->SoftKeys()->LeftKey()->click();

    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->DevicePath().empty());
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    // The text is checked against the literal and against the string table's entry, so a change to
    // either fails here.
    QCOMPARE(prompts_->boxes[0].text,
             QStringLiteral("This file name cannot be used.It contains one or more of the following disallowed "
                            "characters:\\/:*?\"<>|."));
    QCOMPARE(prompts_->boxes[0].text, kDisallowed);
    // An empty caption and kNone: the box is shown with neither.
    QCOMPARE(prompts_->boxes[0].caption, QString());
    QCOMPARE(prompts_->boxes[0].icon, BoxIcon::kNone);

    // The person corrects the name: the same dialog now closes with it.
    dialog->NameEdit()->setText(QStringLiteral("ok"));
    // The same dialog, still open after the box, now accepts and builds the path from the
    // corrected name.
    dialog->SoftKeys()->LeftKey()->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->DevicePath(), u"\\My Documents\\ok.usms");
  }

  void saveAsRefusesANameThatWouldLeaveThePhone() {
    const auto dialog = SaveAs(QStringLiteral("x"), QStringLiteral("Anything|*"));
    // ".." holds none of the listed characters, yet it is refused with the same text.
    dialog->NameEdit()->setText(QStringLiteral(".."));
    dialog->SoftKeys()->LeftKey()->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].text, kDisallowed);
  }

  void saveAsOffersTheStorageCardOnlyWhenItHoldsSomething() {
    {
      const auto dialog = SaveAs();
      // With no card value set, only main memory is offered.
      QCOMPARE(Items(dialog->LocationList()), QStringList{"Main memory"});
    }
    SetCard(u"SD");
    phone_->MakeFolder("SD/Backups");
    // A dot folder on the card is hidden like those in main memory.
    phone_->MakeFolder("SD/.trash");
    const auto dialog = SaveAs();
    QCOMPARE(Items(dialog->LocationList()), (QStringList{"Main memory", "Storage Card"}));
    QCOMPARE(dialog->LocationList()->currentIndex(), 0);
    dialog->LocationList()->setCurrentIndex(1);
    QCOMPARE(Items(dialog->FolderList()), (QStringList{"NONE", "Backups"}));
    dialog->FolderList()->setCurrentIndex(1);
    dialog->NameEdit()->setText(QStringLiteral("b"));
    dialog->SoftKeys()->LeftKey()->click();
    // Paths on the card begin with the card folder's name, here "\SD".
    QCOMPARE(dialog->DevicePath(), u"\\SD\\Backups\\b.usms");
    QCOMPARE(dialog->HostPath(), phone_->Host("SD/Backups/b.usms"));
  }

  void askSaveAsReturnsThePathsOrNothing() {
    std::u16string device_path = u"unchanged";
    std::filesystem::path host_path = "unchanged";
    // With no script queued, the dialog is not accepted: AskSaveAs returns false and leaves both
    // outputs untouched.
    QVERIFY(!AskSaveAs(nullptr, phone_->phone(), *prompts_, u"Save as", u"Parcelkeep_1.*", kUsms.toStdU16String(),
                       device_path, host_path));
    QCOMPARE(device_path, u"unchanged");

    // The script stands in for the person: it shows the dialog, presses Save and returns the
    // result code, as RunDialog would.
    prompts_->scripts.push_back([](QDialog& dialog) {
      auto& save_as = static_cast<CSaveAsDialog&>(dialog);
      save_as.show();
      save_as.SoftKeys()->LeftKey()->click();
      return save_as.result();
    });
    QVERIFY(AskSaveAs(nullptr, phone_->phone(), *prompts_, u"Save as", u"Parcelkeep_1.*", kUsms.toStdU16String(),
                      device_path, host_path));
    QCOMPARE(device_path, u"\\My Documents\\Parcelkeep_1.usms");
    QCOMPARE(host_path, phone_->Host("My Documents/Parcelkeep_1.usms"));
    // Both calls reached RunDialog, recorded by class name, the unscripted one included.
    QCOMPARE(prompts_->dialogs, (QStringList{"device_app::CSaveAsDialog", "device_app::CSaveAsDialog"}));
  }

  // The name takes the keyboard first, and Tab reaches every control and both soft
  // keys.
  void saveAsTabReachesEveryControl() {
    const auto dialog = SaveAs();
    dialog->activateWindow();
    // Focus is only given inside an active window, so the test waits for activation before reading
    // it.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QCOMPARE(testing::FocusName(), QStringLiteral("name"));
    QStringList walked;
    // Six presses cover three lists, the two soft keys and a return to the name, showing that the
    // chain wraps.
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked << testing::FocusName();
    }
    QCOMPARE(walked, (QStringList{"folder", "type", "location", "leftSoftKey", "rightSoftKey", "name"}));
  }

  void saveAsAnswersItsKeys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("saved");
    // Enter accepts from any control but the Cancel key. F1/F2 and Alt+S/Alt+C reach the two soft
    // keys, the Alt keys by the "&Save" and "&Cancel" mnemonics.
    QTest::newRow("Enter in the name") << "name" << Qt::Key_Return << Qt::KeyboardModifiers() << true;
    QTest::newRow("keypad Enter on a list") << "type" << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                            << true;
    QTest::newRow("Enter on Save") << "leftSoftKey" << Qt::Key_Return << Qt::KeyboardModifiers() << true;
    QTest::newRow("Enter on Cancel") << "rightSoftKey" << Qt::Key_Return << Qt::KeyboardModifiers() << false;
    QTest::newRow("Space on Cancel") << "rightSoftKey" << Qt::Key_Space << Qt::KeyboardModifiers() << false;
    QTest::newRow("F1") << "name" << Qt::Key_F1 << Qt::KeyboardModifiers() << true;
    QTest::newRow("F2") << "name" << Qt::Key_F2 << Qt::KeyboardModifiers() << false;
    QTest::newRow("Alt+S") << "name" << Qt::Key_S << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    QTest::newRow("Alt+C") << "name" << Qt::Key_C << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("Escape") << "location" << Qt::Key_Escape << Qt::KeyboardModifiers() << false;
  }
  void saveAsAnswersItsKeys() {
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, saved);
    const auto dialog = SaveAs();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // TabFocusReason gives the focus as a person tabbing there would.
    dialog->findChild<QWidget*>(focus)->setFocus(Qt::TabFocusReason);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    // Polls the event loop until the dialog has finished exactly once.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(dialog->result(), int(saved ? QDialog::Accepted : QDialog::Rejected));
    // A cancel leaves the path empty; a save uses the proposed name with the filter's .usms.
    QCOMPARE(dialog->DevicePath(), std::u16string(saved ? u"\\My Documents\\Parcelkeep_20093397.usms" : u""));
    QVERIFY(prompts_->boxes.empty());
  }

  void openListsFoldersAndSortedFiles() {
    phone_->MakeFolder("My Documents/Work");
    phone_->MakeFolder("My Documents/.Old.usms");
    phone_->MakeFile("My Documents/b.usms");
    phone_->MakeFile("My Documents/A.usms");
    phone_->MakeFile("My Documents/c.sms");
    phone_->MakeFile("My Documents/Work/inner.usms");
    const auto dialog = Open();

    QCOMPARE(dialog->TitleLabel()->text(), QStringLiteral("Open"));
    QCOMPARE(Items(dialog->LocationList()), (QStringList{"Main memory", "Storage Card"}));
    // Open's root entry is an empty string, where Save as shows "NONE".
    QCOMPARE(Items(dialog->FolderList()), (QStringList{"", "Work"}));
    // The hidden folder is no folder here, but its name matches: listed as a file.
    QCOMPARE(Items(dialog->FileList()), (QStringList{".Old.usms", "A.usms", "b.usms"}));
    QCOMPARE(dialog->SoftKeys()->LeftKey()->text(), QStringLiteral("&Done"));
    QCOMPARE(dialog->SoftKeys()->LeftCommand(), 40008);
    QCOMPARE(dialog->SoftKeys()->RightCommand(), 40005);

    dialog->FolderList()->setCurrentIndex(1);
    // Choosing a folder relists only that folder's files.
    QCOMPARE(Items(dialog->FileList()), QStringList{"inner.usms"});
    dialog->FileList()->setCurrentRow(0);
    dialog->SoftKeys()->LeftKey()->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->DevicePath(), u"\\My Documents\\Work\\inner.usms");
    QCOMPARE(dialog->HostPath(), phone_->Host("My Documents/Work/inner.usms"));
  }

  // The file list does not keep Enter to itself.
  void openTakesTheFileOnEnter() {
    phone_->MakeFile("My Documents/a.usms");
    const auto dialog = Open();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    dialog->FileList()->setFocus(Qt::TabFocusReason);
    dialog->FileList()->setCurrentRow(0);
    // The key goes to the list itself, and the dialog must still accept.
    QTest::keyClick(dialog->FileList(), Qt::Key_Return);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->DevicePath(), u"\\My Documents\\a.usms");
  }

  void openWithoutAFileSaysItCannotBeUsed() {
    phone_->MakeFile("My Documents/a.usms");
    const auto dialog = Open();
    // No row is selected yet, so Done brings the box and the dialog stays open.
    dialog->SoftKeys()->LeftKey()->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("This file cannot be used."));
    QCOMPARE(prompts_->boxes[0].caption, QString());
    QCOMPARE(prompts_->boxes[0].icon, BoxIcon::kNone);

    dialog->FileList()->setCurrentRow(0);
    dialog->SoftKeys()->LeftKey()->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->DevicePath(), u"\\My Documents\\a.usms");
  }

  void openOffersAMissingStorageCardAndListsNothing() {
    // The card's folder is removed on the host: unlike Save as, Open still offers the location and
    // lists nothing in it.
    std::filesystem::remove(phone_->Host("Storage Card"));
    const auto dialog = Open();
    QCOMPARE(Items(dialog->LocationList()), (QStringList{"Main memory", "Storage Card"}));
    dialog->LocationList()->setCurrentIndex(1);
    QCOMPARE(Items(dialog->FolderList()), QStringList{""});
    QCOMPARE(dialog->FileList()->count(), 0);

    // A card with files lists them.
    phone_->MakeFolder("Storage Card");
    phone_->MakeFile("Storage Card/card.usms");
    // Switching away and back rebuilds the lists after the card was made.
    dialog->LocationList()->setCurrentIndex(0);
    dialog->LocationList()->setCurrentIndex(1);
    QCOMPARE(Items(dialog->FileList()), QStringList{"card.usms"});
  }

  void openCancelGivesNoPath() {
    phone_->MakeFile("My Documents/a.usms");
    // A file is selected before Cancel, and that selection must not reach the outputs.
    prompts_->scripts.push_back([](QDialog& dialog) {
      auto& open = static_cast<COpenDialog&>(dialog);
      open.show();
      open.FileList()->setCurrentRow(0);
      open.SoftKeys()->RightKey()->click();
      return open.result();
    });
    std::u16string device_path;
    std::filesystem::path host_path;
    QVERIFY(!AskOpen(nullptr, phone_->phone(), *prompts_, u"Open", u"*.usms", device_path, host_path));
    QVERIFY(device_path.empty());
    QVERIFY(prompts_->boxes.empty());
  }
};

}  // namespace device_app

// Supplies main with the QApplication that the widgets need.
QTEST_MAIN(device_app::FileDialogsTest)
#include "file_dialogs_test.moc"
