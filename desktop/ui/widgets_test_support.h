// What the window tests share: prompts that answer in place of a person and record
// every box that would have been shown.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "desktop/ui/edit_sms_form.h"
#include "desktop/ui/ui_prompts.h"

namespace desktop_ui::testing {

struct Box {
  QString kind, caption, text;
  // The progress window's counter at the moment its result box came up.
  QString counter;
};

class ScriptedPrompts final : public UiPrompts {
 public:
  QStringList answers;  // for the choosers, in order; "" cancels
  bool yes = true;
  QStringList filters, default_names, default_suffixes;
  std::vector<Box> boxes;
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
  bool EditMessage(CEditSMSForm& form) override {
    dialogs.push_back({form.SenderText()->text(), form.RecipientsText()->text(), form.TimeText()->text(),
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
    const QLabel* counter = owner ? owner->findChild<QLabel*>(QStringLiteral("counter")) : nullptr;
    boxes.push_back({QString::fromUtf8(kind), caption, text, counter ? counter->text() : QString()});
  }
};

}  // namespace desktop_ui::testing
