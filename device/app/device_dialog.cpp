#include "device/app/device_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "device/app/screen_scale.h"
#include "device/app/soft_key_bar.h"

namespace device_app {

CDeviceDialog::CDeviceDialog(QWidget* owner, const QString& title, const QString& left_text,
                             int left_command, const QString& right_text, int right_command)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), owner_(owner), factor_(ScreenScaleFactor()) {
  setModal(true);
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Qt::white);
  setPalette(background);
  setFont(ScaledFont(12));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The dialog takes its owner's size whatever its contents would like.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  if (!title.isEmpty()) {
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(ScaledFont(14, true));
    title_->setWordWrap(true);
    title_->setContentsMargins(6 * factor_, 4 * factor_, 6 * factor_, 4 * factor_);
    title_->setStyleSheet(QStringLiteral("color: #0a3c82; border-bottom: 1px solid #0a3c82;"));
    layout->addWidget(title_);
  }
  body_ = new QVBoxLayout;
  body_->setContentsMargins(6 * factor_, 6 * factor_, 6 * factor_, 6 * factor_);
  body_->setSpacing(4 * factor_);
  layout->addLayout(body_, 1);
  if (!left_text.isEmpty()) {
    soft_keys_ = new CSoftKeyBar(left_text, left_command, right_text, right_command, factor_, this);
    layout->addWidget(soft_keys_);
    connect(soft_keys_, &CSoftKeyBar::Command, this, [this](int id) { OnCommand(id); });
  }
}

QFont CDeviceDialog::ScaledFont(int pixels, bool bold) const {
  QFont font = QDialog::font();
  font.setPixelSize(pixels * factor_);
  font.setBold(bold);
  return font;
}

void CDeviceDialog::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && soft_keys_ != nullptr && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    soft_keys_->LeftKey()->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDeviceDialog::FocusFirstControl() {
  for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
    const bool soft_key = soft_keys_ != nullptr && (widget == soft_keys_ || soft_keys_->isAncestorOf(widget));
    if (!soft_key && (widget->focusPolicy() & Qt::TabFocus) != 0) {
      widget->setFocus();
      return;
    }
  }
}

void CDeviceDialog::setVisible(bool visible) {
  // Dialogs take the whole window they are opened over, as on the phone's screen,
  // and stay on the screen where the window reaches past its edge. The place is set
  // before the dialog's own window is made: one made at the screen's origin and
  // moved while it was being shown could be left, under a window manager, with the
  // program believing it still stood at the origin, and the boxes centred on it
  // then went to the screen's edge.
  if (visible && owner_ != nullptr) {
    const QWidget* window = owner_->window();
    setGeometry(KeptInside(window->frameGeometry(), AvailableScreenArea(window)));
  }
  // The soft keys were made before the derived dialog's controls, so the focus chain
  // runs from the keys through the controls and round again: the keyboard starts on
  // the first control, and Tab reaches the keys after the last.
  if (visible && focusWidget() == nullptr) FocusFirstControl();
  QDialog::setVisible(visible);
}

}  // namespace device_app
