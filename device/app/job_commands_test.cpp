// The backup and restore commands as the window runs them: the file dialog, the job
// on its worker thread, the progress dialog and the result box, over a real message
// store inside a simulated phone.
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "device/app/job_commands.h"
#include "device/app/open_dialog.h"
#include "device/app/save_as_dialog.h"
#include "device/app/soft_key_bar.h"
#include "device/app/widgets_test_support.h"
#include "device/messaging/sqlite_platform.h"
#include "device/model/settings.h"
#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/folder_path.h"
#include "formats/usms_io.h"
#include "platform/wide_text.h"

namespace device_app {
namespace {

using testing::ScriptedPrompts;
using testing::TestPhone;

// The caption every result box is expected to carry.
const QString kCaption = QStringLiteral("Quillbright Parcelkeep v3.1");

// tm_year counts years from 1900 and tm_mon counts from zero, so these values differ from the
// digits that appear in the expected file name.
std::tm March3rd2009At0907() {
  std::tm t{};
  t.tm_year = 109;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 7;
  return t;
}

}  // namespace

// init builds a new phone, prompts, store and commands before each test, and cleanup destroys them
// in the order that drops each borrower before what it borrows.
class JobCommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TestPhone> phone_;
  std::unique_ptr<ScriptedPrompts> prompts_;
  std::unique_ptr<messaging::SqliteMessagingPlatform> store_;
  std::unique_ptr<JobCommands> commands_;
  std::filesystem::path settings_;

  // Adds one message to the folder at |path| through a local session, which ends when the function
  // returns and before any command opens the store. A path that does not resolve fails the test.
  void Put(std::u16string_view path, const std::u16string& text, uint64_t delivery) {
    device::DeviceStoreSession session(*store_);
    session.Open(device::kSmsStoreName);
    const device::ResolvedFolder folder = device::ResolveFolderPath(session, path);
    QVERIFY(folder);
    auto message = folder.folder->NewMessage();
    QVERIFY(message != nullptr);
    message->SetText(text);
    message->SetDeliveryTime(delivery);
    QVERIFY(message->Save());
  }

  // Accepts "Save as" with the name it proposes, after checking it.
  void AnswerSaveAs(const QString& expected_name) {
    // A wrong proposed name rejects the dialog, so the mismatch shows up as a missing progress
    // dialog and result box in the test's later checks.
    prompts_->scripts.push_back([expected_name](QDialog& dialog) {
      auto& save_as = dynamic_cast<CSaveAsDialog&>(dialog);
      if (save_as.NameEdit()->text() != expected_name) return int(QDialog::Rejected);
      save_as.show();
      // Clicking the left soft key runs the dialog's own save path and sets its result, which the
      // script returns to the prompts.
      save_as.SoftKeys()->LeftKey()->click();
      return save_as.result();
    });
  }

  formats::testing::ReadResult ReadBackup(const char* name) {
    formats::CUSmsIo io(formats::DeviceTexts());
    // Reads from My Documents on the phone's host side, where the Save as dialog writes backups.
    const std::filesystem::path file = phone_->Host(std::filesystem::path("My Documents") / name);
    return formats::testing::ReadAll(io, platform::Utf8ToUtf16(file.string()));
  }

 private slots:
  void init() {
    phone_ = std::make_unique<TestPhone>();
    prompts_ = std::make_unique<ScriptedPrompts>();
    store_ = std::make_unique<messaging::SqliteMessagingPlatform>(
        platform::Utf8ToUtf16(phone_->phone().MessageStoreFile().string()));
    settings_ = phone_->Dir() / "settings.dat";
    commands_ = std::make_unique<JobCommands>(*store_, phone_->phone(), *prompts_, settings_);
    // A fixed clock makes the proposed name predictable.
    commands_->SetLocalClock(March3rd2009At0907);
  }
  void cleanup() {
    // Commands go first because they borrow the store, the prompts and the phone; the store goes
    // before the phone whose folder holds its file.
    commands_.reset();
    store_.reset();
    prompts_.reset();
    phone_.reset();
  }

  void backupWritesTheChosenFileAndShowsTheResult() {
    Put(u"Inbox", u"hello", 1);
    // A nested, backslash-separated folder shows that the full folder path reaches the backup
    // record.
    Put(u"Sentedbox\\Work", u"report", 2);
    AnswerSaveAs(QStringLiteral("Parcelkeep_20090303_0907"));
    commands_->Backup(nullptr, formats::FileFormat::kUsms);
    QCOMPARE(prompts_->dialogs, QStringList({"device_app::CSaveAsDialog", "device_app::CProgressDialog"}));
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Backup Completed."));
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    // Two messages were put, so both the written count and the total are 2 and the bar reaches
    // 100.
    QCOMPARE(prompts_->boxes[0].count, QStringLiteral("2 / 2"));
    QCOMPARE(prompts_->boxes[0].bar, 100);
    const formats::testing::ReadResult read = ReadBackup("Parcelkeep_20090303_0907.usms");
    QCOMPARE(read.error, std::u16string());
    QCOMPARE(read.messages.size(), size_t{2});
    QCOMPARE(read.messages[1].record.Folder, std::u16string(u"Sentedbox\\Work"));
  }

  void backupHonoursTheSettings() {
    Put(u"Inbox", u"hello", 1);
    device_model::FolderSelection none;
    // With every folder off, the job has nothing to write, yet it still reports completion, with a
    // 0 / 0 count.
    none.folders.fill(false);
    QVERIFY(device_model::SaveSettings(settings_, none));
    AnswerSaveAs(QStringLiteral("Parcelkeep_20090303_0907"));
    commands_->Backup(nullptr, formats::FileFormat::kUsms);
    QCOMPARE(prompts_->boxes.at(0).text, QStringLiteral("Backup Completed."));
    QCOMPARE(prompts_->boxes.at(0).count, QStringLiteral("0 / 0"));
    QCOMPARE(ReadBackup("Parcelkeep_20090303_0907.usms").total, 0);
  }

  // No scripts are queued, so neither dialog supplies a file, and the test checks that no result
  // box appears.
  void cancelledDialogsStartNoJob() {
    commands_->Backup(nullptr, formats::FileFormat::kCsvUtf8);
    commands_->Restore(nullptr);
    QCOMPARE(prompts_->dialogs, QStringList({"device_app::CSaveAsDialog", "device_app::COpenDialog"}));
    QVERIFY(prompts_->boxes.empty());
  }

  void restoreReadsTheChosenFileIntoTheStore() {
    formats::CUSmsIo io(formats::DeviceTexts());
    formats::testing::StoredMessage archived = formats::testing::SampleMessage(3);
    archived.record.Folder = u"Outbox\\Archive";
    const std::filesystem::path file = phone_->Host("My Documents/old.usms");
    QCOMPARE(formats::testing::WriteAll(io, platform::Utf8ToUtf16(file.string()),
                                        {formats::testing::SampleMessage(1), archived}),
             std::u16string());
    prompts_->scripts.push_back([](QDialog& dialog) {
      auto& open = dynamic_cast<COpenDialog&>(dialog);
      open.show();
      const QList<QListWidgetItem*> items = open.FileList()->findItems(QStringLiteral("old.usms"), Qt::MatchExactly);
      // Anything other than exactly one match rejects the dialog, so a missing file fails the
      // later box checks instead of crashing on items[0].
      if (items.size() != 1) return int(QDialog::Rejected);
      open.FileList()->setCurrentItem(items[0]);
      open.SoftKeys()->LeftKey()->click();
      return open.result();
    });
    commands_->Restore(nullptr);
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Restore Completed."));
    QCOMPARE(prompts_->boxes[0].count, QStringLiteral("2 / 2"));

    // The restored store is checked by backing it up again and reading that file back, so the
    // check goes through the same commands.
    AnswerSaveAs(QStringLiteral("Parcelkeep_20090303_0907"));
    commands_->Backup(nullptr, formats::FileFormat::kUsms);
    const formats::testing::ReadResult read = ReadBackup("Parcelkeep_20090303_0907.usms");
    QCOMPARE(read.messages.size(), size_t{2});
    QCOMPARE(read.messages[0].record.Subject, std::u16string(u"Message number 1"));
    QCOMPARE(read.messages[1].record.Folder, std::u16string(u"Outbox\\Archive"));
  }

  void proposedNameHasAFixedWidthTime() {
    QCOMPARE(DefaultBackupName(March3rd2009At0907()), std::u16string(u"Parcelkeep_20090303_0907.*"));
  }
};

}  // namespace device_app

QTEST_MAIN(device_app::JobCommandsTest)
#include "job_commands_test.moc"
