#include "device/app/soft_key_bar.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace device_app {

CSoftKeyBar::CSoftKeyBar(const QString& left_text, int left_command, const QString& right_text,
                         int right_command, int factor, QWidget* parent)
    : QWidget(parent), left_command_(left_command), right_command_(right_command) {
  setObjectName(QStringLiteral("softKeys"));
  setAutoFillBackground(true);
  QPalette bar = palette();
  bar.setColor(QPalette::Window, QColor(24, 24, 24));
  bar.setColor(QPalette::Button, QColor(24, 24, 24));
  bar.setColor(QPalette::ButtonText, Qt::white);
  setPalette(bar);

  QFont font = this->font();
  font.setPixelSize(13 * factor);
  font.setBold(true);
  setFont(font);

  left_ = new QPushButton(left_text, this);
  left_->setObjectName(QStringLiteral("leftSoftKey"));
  right_ = new QPushButton(right_text, this);
  right_->setObjectName(QStringLiteral("rightSoftKey"));
  for (QPushButton* key : {left_, right_}) {
    key->setFlat(true);
    key->setAutoDefault(false);
    key->setFocusPolicy(Qt::NoFocus);
    key->setMinimumHeight(26 * factor);
  }

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4 * factor, 0, 4 * factor, 0);
  layout->addWidget(left_, 1);
  layout->addWidget(right_, 1);

  connect(left_, &QPushButton::clicked, this, [this] { emit Command(left_command_); });
  connect(right_, &QPushButton::clicked, this, [this] {
    if (right_menu_ != nullptr) {
      OpenRightMenu();
    } else {
      emit Command(right_command_);
    }
  });
}

void CSoftKeyBar::OpenRightMenu() {
  const QSize size = right_menu_->sizeHint();
  const QPoint corner = right_->mapToGlobal(QPoint(right_->width(), 0));
  right_menu_->popup(QPoint(corner.x() - size.width(), corner.y() - size.height()));
}

}  // namespace device_app
