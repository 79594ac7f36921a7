// The button of a skinned form (class CTransBtn).
//
// A button on a skinned form that draws itself: the form's surface or a picture, a
// one-pixel frame whose light and dark edges swap while it is pressed, and its text
// centred over the picture.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace desktop_ui {

class CTransBtn final : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Picture { kNone, kBitmap, kIcon };
  enum class Frame { kThreeD = 1, kRectangle = 2 };

  explicit CTransBtn(QWidget* parent = nullptr);

  // A null |pressed| takes |normal|. Switches the picture mode to bitmap.
  void SetPictures(const QPixmap& normal, const QPixmap& pressed, bool stretch);
  void SetIcon(const QPixmap& icon);
  void SetFrameStyle(Frame frame) { frame_ = frame; update(); }
  void SetFrameColors(const QColor& light, const QColor& dark);
  // Frame style 2 fills a pressed button with |fill| and writes with |text|; an
  // invalid colour for either leaves the pressed button as it is drawn released.
  void SetPressedColors(const QColor& text, const QColor& fill);
  void SetFocusFrame(bool on) { focus_frame_ = on; update(); }
  void SetTextOffset(int pixels) { text_offset_ = pixels; update(); }
  void SetTextColor(const QColor& color) { text_color_ = color; update(); }

  Picture PictureMode() const { return picture_; }
  const QColor& LightColor() const { return light_; }
  const QColor& DarkColor() const { return dark_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Picture picture_ = Picture::kNone;
  Frame frame_ = Frame::kThreeD;
  QColor light_{255, 255, 255};
  QColor dark_{113, 111, 100};
  QColor text_color_{0, 0, 0};
  QColor pressed_text_{255, 255, 255};
  QColor pressed_fill_{0, 0, 0};
  bool focus_frame_ = false;
  QPixmap normal_;
  QPixmap pressed_;
  bool stretch_ = false;
  int text_offset_ = 0;
};

}  // namespace desktop_ui
