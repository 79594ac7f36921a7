// The label of a skinned form (class CTransLabel).
//
// A label on a skinned form: no background of its own, so the form's surface shows
// behind its text; its text colour, height and slant are set here.
#pragma once

#include <QLabel>
#include <QSize>

namespace desktop_ui {

class CTransLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit CTransLabel(const QString& text, QWidget* parent = nullptr);

  void SetTextColor(const QColor& color);
  // A character height in pixels (at least one), on top of the label's current font.
  void SetFontHeight(int pixels);
  void SetItalic(bool italic);

  // The current text's extent in the current font plus a margin: 3 pixels each way,
  // or 0.0125 of the form's width and 0.009375 of its height when |form_size| is given.
  QSize MeasureText(QSize form_size = {}) const;
};

}  // namespace desktop_ui
