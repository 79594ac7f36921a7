#include "desktop/ui/ui_prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "desktop/ui/edit_sms_form.h"
#include "desktop/ui/window_state.h"
#include "widgets/message_box.h"
#include "widgets/window_focus.h"

namespace desktop_ui {
namespace {

// Runs |dialog| and, when a file was chosen, keeps its folder for the next chooser of
// |kind|.
QString ChosenFile(QFileDialog& dialog, QWidget* owner, FileKind kind) {
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  shared_widgets::ActivateAgain(owner);
  if (!chosen) return {};
  const QString file = dialog.selectedFiles().front();
  RememberFolder(kind, file);
  return file;
}

}  // namespace

QString DialogPrompts::OpenFile(QWidget* owner, const QString& filter) {
  QFileDialog dialog(owner ? owner->window() : nullptr);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  dialog.setDirectory(LastFolder(FileKind::kImport));
  return ChosenFile(dialog, owner, FileKind::kImport);
}

QString DialogPrompts::SaveFile(QWidget* owner, const QString& filter, const QString& default_name,
                                const QString& default_suffix) {
  // Overwrite confirmation is the dialog's default; the writer would replace the file
  // without a word otherwise.
  QFileDialog dialog(owner ? owner->window() : nullptr);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(default_suffix);
  dialog.setDirectory(LastFolder(FileKind::kExport));
  dialog.selectFile(default_name);
  return ChosenFile(dialog, owner, FileKind::kExport);
}

QString DialogPrompts::ChooseFolder(QWidget* owner) {
  QFileDialog dialog(owner ? owner->window() : nullptr);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setDirectory(LastFolder(FileKind::kExport));
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  shared_widgets::ActivateAgain(owner);
  if (!chosen) return {};
  const QString folder = dialog.selectedFiles().front();
  // The next chooser starts in the chosen folder itself.
  RememberFolder(FileKind::kExport, folder + QStringLiteral("/."));
  return folder;
}

void DialogPrompts::Information(QWidget* owner, const QString& caption, const QString& text) {
  shared_widgets::ShowMessageBox(owner, QMessageBox::Information, caption, text);
}

void DialogPrompts::Error(QWidget* owner, const QString& caption, const QString& text) {
  shared_widgets::ShowMessageBox(owner, QMessageBox::Critical, caption, text);
}

bool DialogPrompts::Question(QWidget* owner, const QString& caption, const QString& text) {
  // Every question asks before something is deleted: Enter must not say Yes.
  return shared_widgets::ShowMessageBox(owner, QMessageBox::Question, caption, text,
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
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

bool DialogPrompts::EditMessage(CEditSMSForm& form) {
  const bool accepted = form.exec() == QDialog::Accepted;
  shared_widgets::ActivateAgain(form.parentWidget());
  return accepted;
}

}  // namespace desktop_ui
