// The main window's client: the product name, the Backup and Restore buttons with
// their pictures and two lines of text beside each, and the maker's web address,
// over a painted background.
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
