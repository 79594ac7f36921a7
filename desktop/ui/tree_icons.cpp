/*
 * Draws each tree icon as vector shapes into a transparent, antialiased square of kTreeIconSize
 * pixels, so no picture files are needed. TreeIcon picks a drawing routine by id and turns the
 * finished image into a pixmap. The folder routines share DrawFolderBack and paint the back first,
 * then the front over it. Painting order is what makes the shapes overlap correctly. DrawPerson
 * places a body and a head from one head point and a scale, so a single routine serves the single
 * contact and the two-person root.
 */
#include "desktop/ui/tree_icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace desktop_ui {
namespace {

// Shared by every folder picture: the back's fill, the lighter front, and the outline.
const QColor kFolderFill(246, 200, 72);
const QColor kFolderFront(252, 222, 120);
const QColor kFolderEdge(176, 128, 24);

// A folder's back with its tab; the front goes on top of it.
void DrawFolderBack(QPainter& p, const QRectF& body) {
  // The tab rises 2 to 4 units above body.top(); with the closed folder's top of 6.5, the back's
  // upper edge is at 4.5 and the tab's top at 2.5.
  QPainterPath back;
  back.moveTo(body.left(), body.top() - 2);
  back.lineTo(body.left() + 1.5, body.top() - 4);
  back.lineTo(body.left() + 6.5, body.top() - 4);
  back.lineTo(body.left() + 8, body.top() - 2);
  back.lineTo(body.right(), body.top() - 2);
  back.lineTo(body.right(), body.bottom());
  back.lineTo(body.left(), body.bottom());
  back.closeSubpath();
  p.setPen(QPen(kFolderEdge, 1));
  p.setBrush(kFolderFill);
  p.drawPath(back);
}

void DrawClosedFolder(QPainter& p, const QRectF& body) {
  DrawFolderBack(p, body);
  p.setBrush(kFolderFront);
  // The front starts one unit below the body's top, so a strip of the darker back shows between
  // the tab and the front.
  p.drawRect(QRectF(body.left(), body.top() + 1, body.width(), body.height() - 1));
}

void DrawOpenFolder(QPainter& p) {
  const QRectF body(1.5, 6.5, 15, 11);
  DrawFolderBack(p, body);
  // A sheet of paper shows where the front has swung down.
  p.setPen(QPen(QColor(150, 150, 150), 1));
  p.setBrush(Qt::white);
  // Drawn after the back and before the front, so the front covers the paper's lower part.
  p.drawRect(QRectF(4.5, 4.5, 10, 8));
  QPainterPath front;
  front.moveTo(1.5, 17.5);
  front.lineTo(5.5, 9.5);
  front.lineTo(19.5, 9.5);
  front.lineTo(15.5, 17.5);
  front.closeSubpath();
  p.setPen(QPen(kFolderEdge, 1));
  p.setBrush(kFolderFront);
  p.drawPath(front);
}

void DrawFoldersRoot(QPainter& p) {
  // A second folder behind the first: the root holds all of them.
  DrawClosedFolder(p, QRectF(4.5, 5.5, 14, 9));
  DrawClosedFolder(p, QRectF(1.5, 8.5, 15, 10));
}

void DrawPerson(QPainter& p, const QPointF& head, qreal scale, const QColor& fill, const QColor& edge) {
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  QPainterPath body;
  // For head (10, 6) at scale 1: w = 7, top = 10, bottom = 18, so the shoulders span x 3 to 17.
  const qreal w = 7 * scale, top = head.y() + 4 * scale, bottom = head.y() + 12 * scale;
  body.moveTo(head.x() - w, bottom);
  // Both control points sit at the top, which gives a rounded hump; closeSubpath adds the flat
  // base.
  body.cubicTo(head.x() - w, top, head.x() + w, top, head.x() + w, bottom);
  body.closeSubpath();
  p.drawPath(body);
  p.drawEllipse(head, 3.5 * scale, 3.5 * scale);
}

void DrawWasteBin(QPainter& p) {
  const QColor edge(90, 96, 104);
  p.setPen(QPen(edge, 1));
  p.setBrush(QColor(196, 202, 210));
  QPainterPath bin;
  bin.moveTo(4.5, 6.5);
  bin.lineTo(15.5, 6.5);
  bin.lineTo(14.5, 18.5);
  bin.lineTo(5.5, 18.5);
  bin.closeSubpath();
  p.drawPath(bin);
  // Three ribs down the bin's side.
  for (qreal x : {7.5, 10.0, 12.5}) p.drawLine(QPointF(x, 8.5), QPointF(x, 16.5));
  p.setBrush(QColor(150, 158, 168));
  // Lid, then handle, drawn last in a darker grey over the bin's top.
  p.drawRect(QRectF(3.5, 4.5, 13, 2));
  p.drawRect(QRectF(8.5, 2.5, 3, 2));
}

}  // namespace

QPixmap TreeIcon(int id) {
  QImage image(kTreeIconSize, kTreeIconSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage's pixels are uninitialised, so it must be cleared before painting.
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Coordinates ending in .5 centre the 1-pixel outlines on pixels.
  p.setRenderHint(QPainter::Antialiasing);
  switch (id) {
    case kIconFolderClosed:
      DrawClosedFolder(p, QRectF(1.5, 6.5, 17, 11));
      break;
    case kIconFolderOpen:
      DrawOpenFolder(p);
      break;
    case kIconFoldersRoot:
      DrawFoldersRoot(p);
      break;
    case kIconWasteBin:
      DrawWasteBin(p);
      break;
    case kIconContactSelected:
      DrawPerson(p, QPointF(10, 6), 1.0, QColor(220, 48, 40), QColor(140, 20, 16));
      break;
    case kIconContact:
      DrawPerson(p, QPointF(10, 6), 1.0, QColor(160, 164, 170), QColor(96, 100, 106));
      break;
    case kIconContactsRoot:
      DrawPerson(p, QPointF(13, 5), 0.85, QColor(160, 164, 170), QColor(96, 100, 106));
      DrawPerson(p, QPointF(7.5, 8), 0.85, QColor(92, 140, 210), QColor(40, 80, 140));
      break;
    default:
      return QPixmap();
  }
  // Painting must end before the image is copied into the pixmap.
  p.end();
  return QPixmap::fromImage(image);
}

}  // namespace desktop_ui
