// A button drawn in the phone program's own look over whatever lies behind it: no
// panel of its own, a light shade while it is pressed or under the pointer, and a
// focus frame while it has the keyboard focus, so that the focus is always seen.
// Enter and Return click it as Space does, and the arrow keys walk the window's
// focus chain (Up and Left back, Down and Right on), as a phone's navigation keys
// do. It shows its icon, where it has one, at its left edge, and its text centred
// with the mnemonic underlined. Child widgets drawn over it that should leave the
// clicks to it set Qt::WA_TransparentForMouseEvents. User-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace device_app {

class CSkinnedButton final : public QAbstractButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CSkinnedButton)

 public:
  // The focus frame's colour: the warm orange of the pictures' restore arrow, seen
  // on the blue view and on the dark soft-key bar alike.
  static constexpr QRgb kFocusFrameColour = qRgb(255, 190, 60);

  // |factor| is the screen scale; the margins and the frame grow with it.
  CSkinnedButton(int factor, QWidget* parent);

  // The width of the focus frame's line, along the button's edges.
  int FocusFrameWidth() const;
  // Space between the edge and the icon or text, outside the frame's line.
  int Padding() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int factor_;
};

}  // namespace device_app
