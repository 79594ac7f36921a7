/*
 * Keeps a form's background as a fill colour plus an optional bitmap, and caches the rendered
 * surface in background_. Setting the colour or the bitmap empties that cache. Paint rebuilds it
 * whenever the form's size no longer matches and then copies only the requested rectangle.
 */
#include "desktop/ui/skinned_form.h"

#include <QPainter>
#include <QRect>

namespace desktop_ui {

void CTransForm::SetBackgroundColor(const QColor& color) {
  color_ = color;
  background_ = QPixmap();
}

void CTransForm::SetBackgroundBitmap(const QPixmap& bitmap, bool tile, QSize stretch_to) {
  bitmap_ = stretch_to.isValid() && !bitmap.isNull()
                ? bitmap.scaled(stretch_to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                : bitmap;
  tile_ = tile;
  background_ = QPixmap();
}

void CTransForm::BuildBackground(QSize size) {
  // The size is at least 1x1, so an empty form still gets a fillable pixmap, and Paint compares
  // against that same expanded size.
  background_ = QPixmap(size.expandedTo(QSize(1, 1)));
  background_.fill(color_);
  if (bitmap_.isNull()) return;
  QPainter painter(&background_);
  if (tile_) {
    // Full copies row by row; the last row and column are cut by the image's edge.
    for (int y = 0; y < size.height(); y += bitmap_.height()) {
      for (int x = 0; x < size.width(); x += bitmap_.width()) painter.drawPixmap(x, y, bitmap_);
    }
  } else {
    painter.drawPixmap(0, 0, bitmap_);
  }
}

void CTransForm::Paint(QPainter& painter, const QRect& rect, QSize form_size) {
  if (background_.size() != form_size.expandedTo(QSize(1, 1))) BuildBackground(form_size);
  painter.drawPixmap(rect, background_, rect);
}

}  // namespace desktop_ui
