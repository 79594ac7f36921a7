// What the phone program's dialogs share: they cover the window they are opened
// over, lay out in the screen's scale, show a title line and, where they have them,
// two soft keys along the bottom, which Tab reaches after the dialog's own controls.
// Enter gives the left soft key's command ("Save", "Done") wherever the focus is,
// except on the right key itself; Escape cancels.
#pragma once

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace device_app {

class CSoftKeyBar;

class CDeviceDialog : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CDeviceDialog)

 public:
  // Null for a dialog without soft keys.
  CSoftKeyBar* SoftKeys() const { return soft_keys_; }
  QLabel* TitleLabel() const { return title_; }
  int Factor() const { return factor_; }

  // Showing places the dialog over the owner's whole window, frame included, kept
  // on the screen, before it appears.
  void setVisible(bool visible) override;

 protected:
  // |title| empty: no title line. |left_text| empty: no soft keys.
  CDeviceDialog(QWidget* owner, const QString& title, const QString& left_text, int left_command,
                const QString& right_text, int right_command);

  // Where the derived dialog puts its controls, between the title and the soft keys.
  QVBoxLayout* Body() const { return body_; }
  // A font |pixels| high in the 240-pixel scale.
  QFont ScaledFont(int pixels, bool bold = false) const;
  // The soft keys' commands arrive here.
  virtual void OnCommand(int id) = 0;

  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FocusFirstControl();

  QWidget* owner_;
  int factor_;
  QLabel* title_ = nullptr;
  QVBoxLayout* body_;
  CSoftKeyBar* soft_keys_ = nullptr;
};

}  // namespace device_app
