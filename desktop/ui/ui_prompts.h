// Every modal question the desktop window asks goes through here, so that tests can
// answer in place of a person and read what would have been shown.
#pragma once

#include <QString>

class QWidget;

namespace desktop_ui {

class CEditSMSForm;

class UiPrompts {
 public:
  virtual ~UiPrompts() = default;

  // A chooser for a backup to import with exactly the one |filter| ("Text File(*.txt)"),
  // starting in the folder of the last backup chosen; "" when cancelled.
  virtual QString OpenFile(QWidget* owner, const QString& filter) = 0;
  // A chooser for the file to export to, starting at |default_name| in the folder of
  // the last export; a name typed without extension gets |default_suffix| ("txt").
  // Asks before replacing a file. "" when cancelled.
  virtual QString SaveFile(QWidget* owner, const QString& filter, const QString& default_name,
                           const QString& default_suffix) = 0;
  // A chooser for a folder to save files in, starting in the folder of the last
  // export; "" when cancelled.
  virtual QString ChooseFolder(QWidget* owner) = 0;

  // Message boxes: the end of a job (or the About box), a failure, a confirmation
  // (true only for Yes; No is the default button).
  virtual void Information(QWidget* owner, const QString& caption, const QString& text) = 0;
  virtual void Error(QWidget* owner, const QString& caption, const QString& text) = 0;
  virtual bool Question(QWidget* owner, const QString& caption, const QString& text) = 0;
  // The end of a job with a way on: an information box with a button |action| beside
  // OK; true only when |action| was pressed.
  virtual bool Offer(QWidget* owner, const QString& caption, const QString& text, const QString& action) = 0;

  // Runs the message dialog modally; true when it ended with a changed text.
  virtual bool EditMessage(CEditSMSForm& form) = 0;
};

// The real dialogs. Each is owned by |owner|'s window, and once it closes that window
// is the active one again.
class DialogPrompts final : public UiPrompts {
 public:
  QString OpenFile(QWidget* owner, const QString& filter) override;
  QString SaveFile(QWidget* owner, const QString& filter, const QString& default_name,
                   const QString& default_suffix) override;
  QString ChooseFolder(QWidget* owner) override;
  void Information(QWidget* owner, const QString& caption, const QString& text) override;
  void Error(QWidget* owner, const QString& caption, const QString& text) override;
  bool Question(QWidget* owner, const QString& caption, const QString& text) override;
  bool Offer(QWidget* owner, const QString& caption, const QString& text, const QString& action) override;
  bool EditMessage(CEditSMSForm& form) override;
};

}  // namespace desktop_ui
