/*
 * Paints the Backup and Restore button pictures onto a transparent square pixmap with
 * antialiasing: a phone on the left, a page with ruled lines on the right, and an arrow between
 * them. The arrow's direction and colour depend on the id. All drawing uses a 48-unit space that
 * is scaled to the size asked for.
 */
#include "device/app/button_images.h"

#include <QPainter>
#include <QPainterPath>

namespace device_app {
namespace {

// Drawn on a 48-unit square and scaled to the size asked for.
void DrawPhone(QPainter& p) {
  p.setPen(QPen(QColor(30, 30, 30), 1.5));
  p.setBrush(QColor(60, 64, 72));
  p.drawRoundedRect(QRectF(3, 6, 16, 34), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 210, 255));
  p.drawRect(QRectF(5.5, 10, 11, 18));
  p.setBrush(QColor(200, 200, 200));
  p.drawEllipse(QPointF(11, 34), 2.2, 2.2);
}

void DrawFile(QPainter& p) {
  QPainterPath page;
  page.moveTo(30, 10);
  page.lineTo(40, 10);
  page.lineTo(46, 16);
  page.lineTo(46, 40);
  page.lineTo(30, 40);
  page.closeSubpath();
  p.setPen(QPen(QColor(70, 70, 70), 1.2));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setBrush(QColor(220, 220, 220));
  p.drawPolygon(QPolygonF({QPointF(40, 10), QPointF(40, 16), QPointF(46, 16)}));
  p.setPen(QPen(QColor(120, 140, 170), 1.4));
  for (int y = 21; y <= 35; y += 4) p.drawLine(QPointF(33, y), QPointF(43, y));
}

void DrawArrow(QPainter& p, bool to_the_right, const QColor& colour) {
  // Drawn pointing right from its origin: a shaft from 0 to 6 and a head reaching x = 12, 13 units
  // tall.
  QPolygonF arrow({QPointF(0, -2.5), QPointF(6, -2.5), QPointF(6, -6.5), QPointF(12, 0), QPointF(6, 6.5),
                   QPointF(6, 2.5), QPointF(0, 2.5)});
  p.save();
  // Backup puts the origin at 18.5, so the tip lands at 30.5 by the page. Restore puts it at 30.5
  // and mirrors it, so the tip lands at 18.5 by the phone.
  p.translate(to_the_right ? 18.5 : 30.5, 25);
  if (!to_the_right) p.scale(-1, 1);
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(colour);
  p.drawPolygon(arrow);
  p.restore();
}

}  // namespace

QPixmap ButtonImage(int id, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A size of 24 gives 0.5, so the 48-unit drawing fills the pixmap exactly.
  p.scale(size / 48.0, size / 48.0);
  DrawPhone(p);
  DrawFile(p);
  // Any id other than kIdbRestore draws the green backup arrow.
  if (id == kIdbRestore) {
    DrawArrow(p, false, QColor(235, 140, 30));
  } else {
    DrawArrow(p, true, QColor(60, 170, 70));
  }
  return pixmap;
}

}  // namespace device_app
