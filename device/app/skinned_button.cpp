/*
 * Implements the skinned button's sizing, painting and key handling. With no layout of children,
 * the size hint is the icon beside the text plus Padding on every side, and Padding grows with the
 * scale factor through FocusFrameWidth. Painting draws, in order, the press or hover shade, the
 * icon at the left padding, the centred text and, while focused, the frame. Plain Enter, Return
 * and arrow keys are handled here; every other key goes to QAbstractButton.
 */
#include "device/app/skinned_button.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace device_app {

CSkinnedButton::CSkinnedButton(int factor, QWidget* parent) : QAbstractButton(parent), factor_(factor) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
}

// Half as wide again as the factor, never under 2: factor 1 gives 2, factor 2 gives 3, factor 3
// gives 4.
int CSkinnedButton::FocusFrameWidth() const { return std::max(2, 3 * factor_ / 2); }

// The frame sits inside the padding: factor 2 gives 3 + 4 = 7 pixels.
int CSkinnedButton::Padding() const { return FocusFrameWidth() + 2 * factor_; }

QSize CSkinnedButton::sizeHint() const {
  // When child widgets are laid out over the button, their layout decides the size.
  if (layout() != nullptr) return QAbstractButton::sizeHint();
  const QSize words = fontMetrics().size(Qt::TextShowMnemonic, text());
  const QSize image = icon().isNull() ? QSize() : iconSize();
  return QSize(image.width() + words.width(), std::max(image.height(), words.height())) +
         QSize(2 * Padding(), 2 * Padding());
}

QSize CSkinnedButton::minimumSizeHint() const {
  return layout() != nullptr ? QAbstractButton::minimumSizeHint() : sizeHint();
}

void CSkinnedButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal radius = 4 * factor_;
  // A pressed button is shaded even while disabled; a disabled one gets no hover shade.
  if (isDown() || (underMouse() && isEnabled())) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isDown() ? 60 : 25));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
  }
  if (!icon().isNull()) {
    const QRect at(QPoint(Padding(), (height() - iconSize().height()) / 2), iconSize());
    icon().paint(&painter, at, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }
  if (!text().isEmpty()) {
    style()->drawItemText(&painter, rect(), Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
  }
  if (hasFocus()) {
    // The line lies wholly inside the button, flush with its edges.
    const qreal line = FocusFrameWidth();
    painter.setPen(QPen(QColor(kFocusFrameColour), line));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting it by half the line keeps the whole stroke
    // inside the button.
    painter.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), radius, radius);
  }
}

void CSkinnedButton::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter and arrows arrive with KeypadModifier, which is masked off; any other modifier
  // leaves the key to the base class.
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QAbstractButton::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: click(); break;
    case Qt::Key_Up:
    case Qt::Key_Left: focusNextPrevChild(false); break;
    case Qt::Key_Down:
    case Qt::Key_Right: focusNextPrevChild(true); break;
    // Returns without accepting here, since the base class decides.
    default: QAbstractButton::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace device_app
