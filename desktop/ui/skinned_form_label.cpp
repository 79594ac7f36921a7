/*
 * Sets the label's text colour, height and slant by copying its palette or font, changing one
 * attribute and setting it back, so every other attribute is kept. It also measures its text with
 * a margin.
 */
#include "desktop/ui/skinned_form_label.h"

#include <QFontMetrics>
#include <algorithm>

namespace desktop_ui {

CTransLabel::CTransLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setAutoFillBackground(false);
}

void CTransLabel::SetTextColor(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, color);
  setPalette(palette);
}

void CTransLabel::SetFontHeight(int pixels) {
  QFont changed = font();
  // Zero or negative heights become one pixel.
  changed.setPixelSize(std::max(1, pixels));
  setFont(changed);
}

void CTransLabel::SetItalic(bool italic) {
  QFont changed = font();
  changed.setItalic(italic);
  setFont(changed);
}

QSize CTransLabel::MeasureText(QSize form_size) const {
  const QFontMetrics metrics(font());
  const double width = metrics.horizontalAdvance(text());
  const double height = metrics.height();
  // With no form size the margin is a fixed 3 pixels; otherwise it scales, so an 800x640 form
  // gives 10 and 6.
  if (!form_size.isValid()) return QSize(static_cast<int>(width) + 3, static_cast<int>(height) + 3);
  return QSize(static_cast<int>(width + 0.0125 * form_size.width()),
               static_cast<int>(height + 0.009375 * form_size.height()));
}

}  // namespace desktop_ui
