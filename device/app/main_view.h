// The main window's client: the product name, the Backup and Restore entries and
// the maker's web address, over a painted background. Each entry is one button, its
// picture with two lines of text beside it: a click anywhere on it runs it, Tab and
// the arrow keys move between the entries, and Enter or Space runs the one with the
// focus.
#pragma once

#include <QWidget>

class QAbstractButton;

namespace device_app {

class CMainView final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CMainView)

 public:
  CMainView(int factor, QWidget* parent);

  QAbstractButton* BackupButton() const { return backup_; }
  QAbstractButton* RestoreButton() const { return restore_; }

 signals:
  // kCmdBackupButton or kCmdRestoreButton.
  void Command(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* backup_;
  QAbstractButton* restore_;
};

}  // namespace device_app
