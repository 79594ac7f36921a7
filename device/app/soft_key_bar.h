// The bar of two soft keys along the bottom of the main window and of the dialogs:
// each key carries a text and a command id, and the right one may open a menu.
#pragma once

#include <QWidget>

class QMenu;
class QPushButton;

namespace device_app {

class CSoftKeyBar final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CSoftKeyBar)

 public:
  CSoftKeyBar(const QString& left_text, int left_command, const QString& right_text, int right_command,
              int factor, QWidget* parent);

  // The right key opens |menu| (not owned) above the bar instead of giving its command.
  void SetRightMenu(QMenu* menu) { right_menu_ = menu; }

  QPushButton* LeftKey() const { return left_; }
  QPushButton* RightKey() const { return right_; }
  int LeftCommand() const { return left_command_; }
  int RightCommand() const { return right_command_; }

 signals:
  void Command(int id);

 private:
  void OpenRightMenu();

  QPushButton* left_;
  QPushButton* right_;
  int left_command_;
  int right_command_;
  QMenu* right_menu_ = nullptr;
};

}  // namespace device_app
