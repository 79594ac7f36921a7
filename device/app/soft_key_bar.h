// The bar of two soft keys along the bottom of the main window and of the dialogs:
// each key carries a text and a command id, and the right one may open a menu. F1
// and F2 press the left and the right key, as phone emulators map a keyboard's
// keys to a phone's soft keys, and so do Alt and the letter each key's text
// underlines: its first letter, or for the right key the first one the left key
// does not underline. Both work wherever the focus is in the bar's window. Tab
// reaches the keys; a click leaves the focus where it was.
#pragma once

#include <QWidget>

class QAbstractButton;
class QMenu;

namespace device_app {

class CSkinnedButton;

class CSoftKeyBar final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CSoftKeyBar)

 public:
  CSoftKeyBar(const QString& left_text, int left_command, const QString& right_text, int right_command,
              int factor, QWidget* parent);

  // The right key opens |menu| (not owned) above the bar instead of giving its command.
  void SetRightMenu(QMenu* menu) { right_menu_ = menu; }

  // Their text() carries the mnemonic mark: "&Save".
  QAbstractButton* LeftKey() const;
  QAbstractButton* RightKey() const;
  int LeftCommand() const { return left_command_; }
  int RightCommand() const { return right_command_; }

 signals:
  void Command(int id);

 private:
  void OpenRightMenu();

  CSkinnedButton* left_;
  CSkinnedButton* right_;
  int left_command_;
  int right_command_;
  QMenu* right_menu_ = nullptr;
};

}  // namespace device_app
