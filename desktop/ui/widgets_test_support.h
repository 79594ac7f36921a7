// What the window tests share: prompts that answer in place of a person and record
// every box that would have been shown.
#pragma once

#include <QLabel>
#include <QObject>
#include <QTest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/jobs/import_job.h"
#include "formats/message_file.h"
#include "desktop/store/store_file.h"
#include "desktop/ui/edit_sms_form.h"
#include "desktop/ui/ui_prompts.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"

namespace desktop_ui::testing {

struct Box {
  QString kind, caption, text;
  // The progress window's counter at the moment its result box came up.
  QString counter;
  // The title of the window the box belongs to ("Importing phone.usms").
  QString owner_title;
  // An offer's button.
  QString action;
};

class ScriptedPrompts final : public UiPrompts {
 public:
  QStringList answers;  // for the choosers, in order; "" cancels
  bool yes = true;
  // Offers are shown as the real box, for the test to press one of its buttons.
  bool real_offers = false;
  QStringList filters, default_names, default_suffixes;
  std::vector<Box> boxes;
  // Runs as each box would come up, with the box's owner.
  std::function<void(QWidget* owner)> on_box;
  // For the message dialog, in order: the text to type before "Save"; a null text
  // presses "Cancel". Each dialog's sender, recipients, time and text as it opened.
  QStringList edits;
  std::vector<QStringList> dialogs;

  QString OpenFile(QWidget*, const QString& filter) override {
    filters << filter;
    return Next();
  }
  QString SaveFile(QWidget*, const QString& filter, const QString& default_name,
                   const QString& default_suffix) override {
    filters << filter;
    default_names << default_name;
    default_suffixes << default_suffix;
    return Next();
  }
  QString ChooseFolder(QWidget*) override { return Next(); }
  void Information(QWidget* owner, const QString& caption, const QString& text) override {
    Record("information", owner, caption, text);
  }
  void Error(QWidget* owner, const QString& caption, const QString& text) override {
    Record("error", owner, caption, text);
  }
  bool Question(QWidget* owner, const QString& caption, const QString& text) override {
    Record("question", owner, caption, text);
    return yes;
  }
  bool Offer(QWidget* owner, const QString& caption, const QString& text, const QString& action) override {
    Record("offer", owner, caption, text);
    boxes.back().action = action;
    return real_offers && DialogPrompts().Offer(owner, caption, text, action);
  }
  bool EditMessage(CEditSMSForm& form) override {
    dialogs.push_back({form.SenderText()->text(), form.RecipientsText()->toPlainText(), form.TimeText()->text(),
                       form.MessageEdit()->toPlainText()});
    const QString answer = edits.isEmpty() ? QString() : edits.takeFirst();
    form.show();
    if (answer.isNull()) {
      form.CancelButton()->click();
    } else {
      form.MessageEdit()->setPlainText(answer);
      form.SaveButton()->click();
    }
    return form.result() == QDialog::Accepted;
  }

 private:
  QString Next() { return answers.isEmpty() ? QString() : answers.takeFirst(); }
  void Record(const char* kind, QWidget* owner, const QString& caption, const QString& text) {
    if (on_box) on_box(owner);
    const QLabel* counter = owner ? owner->findChild<QLabel*>(QStringLiteral("counter")) : nullptr;
    boxes.push_back({QString::fromUtf8(kind), caption, text, counter ? counter->text() : QString(),
                     owner ? owner->window()->windowTitle() : QString(), QString()});
  }
};

// Points the toolkit's settings store into |folder|, so that no test reads or writes
// the user's own settings, and starts it empty.
inline void UseSettingsIn(const QString& folder) {
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, folder);
    QSettings::setPath(format, QSettings::SystemScope, folder + QStringLiteral("/system"));
  }
  QSettings().clear();
}

// A fresh store and fresh settings in a fresh folder and scripted prompts for every
// test function: call
// OpenStore from init() and CloseStore from cleanup(), after any window is gone.
class StoreTest : public QObject {
 protected:
  void OpenStore() {
    dir_ = std::make_unique<formats::testing::TempDir>();
    db_ = std::make_unique<korr::CSqliteDatabase>();
    std::u16string error;
    QVERIFY2(desktop_store::OpenMessageStore(*db_, dir_->File("db2.smsdb2"), error),
             QString::fromStdU16String(error).toUtf8());
    prompts_ = std::make_unique<ScriptedPrompts>();
    UseSettingsIn(QString::fromStdU16String(dir_->File("settings")));
  }

  void CloseStore() {
    prompts_.reset();
    db_.reset();
    dir_.reset();
  }

  // Writes |messages| as a .usms file and imports it through the import job.
  void ImportThroughJob(const std::vector<formats::testing::StoredMessage>& messages) {
    const std::u16string path = dir_->File("phone.usms");
    formats::CUSmsIo writer;
    QCOMPARE(QString::fromStdU16String(formats::testing::WriteAll(writer, path, messages)), QString());
    formats::MessageFile reader(formats::FileFormat::kUsms);
    desktop_store::ImportProgress progress;
    QVERIFY2(desktop_jobs::RunImportWorker(*db_, path, reader.io(), progress),
             QString::fromStdU16String(progress.result).toUtf8().constData());
  }

  int StoredCount() {
    int64_t n = -1;
    if (db_->QueryInt(&n, "select count(*) from SMSMsg") != 0) return -1;
    return static_cast<int>(n);
  }

  QString TempFile(const char* name) const { return QString::fromStdU16String(dir_->File(name)); }

  std::unique_ptr<formats::testing::TempDir> dir_;
  std::unique_ptr<korr::CSqliteDatabase> db_;
  std::unique_ptr<ScriptedPrompts> prompts_;
};

}  // namespace desktop_ui::testing
