// The painted surface of a skinned form (class CTransForm).
//
// The painted surface under a skinned form: a fill colour, optionally a bitmap tiled
// over it or drawn once at the top-left corner. The form paints it in its own paint
// event; labels and buttons placed on the form paint no background of their own, so
// the surface shows through them wherever the form is moved or resized.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

class QPainter;
class QRect;

namespace desktop_ui {

class CTransForm final {
 public:
  void SetBackgroundColor(const QColor& color);
  // |stretch_to|, when valid, scales the bitmap once as it is set.
  void SetBackgroundBitmap(const QPixmap& bitmap, bool tile = true, QSize stretch_to = {});

  const QColor& BackgroundColor() const { return color_; }

  // Renders the surface for a form of |size|; the form calls it when it is resized.
  void BuildBackground(QSize size);
  // Paints the part |rect| of the surface; builds it first if the form's size changed.
  void Paint(QPainter& painter, const QRect& rect, QSize form_size);
  const QPixmap& Background() const { return background_; }

 private:
  QColor color_{255, 255, 255};
  bool tile_ = true;
  QPixmap bitmap_;
  QPixmap background_;
};

}  // namespace desktop_ui
