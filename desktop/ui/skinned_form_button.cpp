/*
 * Paints a skinned button in layers: an optional picture, an optional focus rectangle, a frame,
 * and then the text. The picture is the normal or pressed bitmap, stretched or cropped, or a fixed
 * icon. Setters only store state and call update(), so the next paint picks the change up. The
 * frame is either three-D edges, whose light and dark colours swap while the button is down, or a
 * light rectangle. When pressed, that rectangle fills its inside and recolours the text if both
 * pressed colours are valid.
 */
#include "desktop/ui/skinned_form_button.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace desktop_ui {
namespace {

// Top and left edges in |top_left|, bottom and right in |bottom_right|, inside |r|.
void DrawEdges(QPainter& painter, const QRect& r, const QColor& top_left, const QColor& bottom_right) {
  painter.setPen(top_left);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottom_right);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

CTransBtn::CTransBtn(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

void CTransBtn::SetPictures(const QPixmap& normal, const QPixmap& pressed, bool stretch) {
  normal_ = normal;
  // Falling back to the normal picture keeps a pressed button from showing an empty surface.
  pressed_ = pressed.isNull() ? normal : pressed;
  stretch_ = stretch;
  picture_ = Picture::kBitmap;
  update();
}

void CTransBtn::SetIcon(const QPixmap& icon) {
  normal_ = pressed_ = icon;
  picture_ = Picture::kIcon;
  update();
}

void CTransBtn::SetFrameColors(const QColor& light, const QColor& dark) {
  light_ = light;
  dark_ = dark;
  update();
}

void CTransBtn::SetPressedColors(const QColor& text, const QColor& fill) {
  pressed_text_ = text;
  pressed_fill_ = fill;
  update();
}

QSize CTransBtn::sizeHint() const {
  // A set picture decides the size; otherwise it is the text's extent plus 8 pixels across and 6
  // down.
  if (picture_ != Picture::kNone && !normal_.isNull()) return normal_.size();
  return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(8, 6);
}

void CTransBtn::paintEvent(QPaintEvent*) {
  // No fill of our own: what lies under the picture is the form's surface.
  QPainter painter(this);
  QRect r = rect();
  const bool pressed = isDown();
  if (picture_ == Picture::kBitmap) {
    const QPixmap& picture = pressed ? pressed_ : normal_;
    if (stretch_) {
      painter.drawPixmap(r, picture);
    } else {
      // Unstretched, only the bitmap's top-left part the size of the button is drawn, at the
      // origin.
      painter.drawPixmap(QPoint(0, 0), picture, r);
    }
  } else if (picture_ == Picture::kIcon) {
    painter.drawPixmap(0, 0, normal_);
  }

  const bool focus_frame = focus_frame_ && hasFocus();
  const auto draw_focus = [&] {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = r;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  };
  if (focus_frame) {
    draw_focus();
    // Frame and text move one pixel in, so they stay inside the focus rectangle just drawn.
    r.adjust(1, 1, -1, -1);
  }

  QColor text_color = text_color_;
  // A one-pixel pen outlines a rectangle one pixel wider and taller than it.
  const QRect outline = r.adjusted(0, 0, -1, -1);
  if (pressed) {
    if (frame_ == Frame::kThreeD) {
      DrawEdges(painter, r, dark_, light_);
    } else {
      painter.setPen(light_);
      painter.drawRect(outline);
      r.adjust(1, 1, -1, -1);
      if (pressed_text_.isValid() && pressed_fill_.isValid()) {
        painter.fillRect(r, pressed_fill_);
        text_color = pressed_text_;
      }
    }
    if (focus_frame) draw_focus();
  } else if (frame_ == Frame::kThreeD) {
    DrawEdges(painter, r, light_, dark_);
  } else {
    painter.setPen(light_);
    painter.drawRect(outline);
  }

  if (!text().isEmpty()) {
    painter.setPen(text_color);
    // text_offset_ shifts only the horizontal position; the text stays vertically centred.
    painter.drawText(r.translated(text_offset_, 0), Qt::AlignCenter, text());
  }
}

}  // namespace desktop_ui
