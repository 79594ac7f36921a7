#include "desktop/ui/ui_prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "desktop/ui/edit_sms_form.h"
#include "widgets/message_box.h"

namespace desktop_ui {

QString DialogPrompts::OpenFile(QWidget* owner, const QString& filter) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

QString DialogPrompts::SaveFile(QWidget* owner, const QString& filter, const QString& default_name,
                                const QString& default_suffix) {
  // Overwrite confirmation is the dialog's default; the writer would replace the file
  // without a word otherwise.
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(default_suffix);
  dialog.selectFile(default_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

void DialogPrompts::Information(QWidget* owner, const QString& caption, const QString& text) {
  shared_widgets::ShowMessageBox(owner, QMessageBox::Information, caption, text);
}

void DialogPrompts::Error(QWidget* owner, const QString& caption, const QString& text) {
  shared_widgets::ShowMessageBox(owner, QMessageBox::Critical, caption, text);
}

bool DialogPrompts::Question(QWidget* owner, const QString& caption, const QString& text) {
  return shared_widgets::ShowMessageBox(owner, QMessageBox::Question, caption, text,
                                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool DialogPrompts::Offer(QWidget* owner, const QString& caption, const QString& text, const QString& action) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, owner);
  QPushButton* offered = box.addButton(action, QMessageBox::AcceptRole);
  // Enter only closes the box; the offer takes a deliberate choice.
  box.setDefaultButton(QMessageBox::Ok);
  shared_widgets::FitCaption(box);
  box.exec();
  return box.clickedButton() == offered;
}

bool DialogPrompts::EditMessage(CEditSMSForm& form) { return form.exec() == QDialog::Accepted; }

}  // namespace desktop_ui
