/*
 * Builds a dark bar holding a left and a right CSkinnedButton scaled by |factor|, each labelled
 * with a mnemonic letter and tied to a command id. WithMnemonic marks the first usable letter of
 * each text, and MnemonicOf reads back the left key's letter so the right key avoids it. F1 and F2
 * shortcuts click the keys, so keyboard and mouse share one path. A click emits Command with the
 * key's id, unless a menu was set for the right key, which then opens above it through
 * OpenRightMenu.
 */
#include "device/app/soft_key_bar.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QShortcut>

#include "device/app/skinned_button.h"

namespace device_app {
namespace {

// |text| with its first letter other than |taken| marked as the mnemonic; unmarked
// when it has none.
QString WithMnemonic(const QString& text, QChar taken) {
  // Literal ampersands are doubled first so they show as text and never act as the mark; "Save &
  // Exit" with |taken| 's' becomes "Save && Exit", then "S&ave && Exit".
  QString marked = text;
  marked.replace(u'&', QStringLiteral("&&"));
  for (qsizetype i = 0; i < marked.size(); ++i) {
    const QChar c = marked[i];
    if (c == u'&') {
      // Together with the loop's own step this jumps over both characters of a doubled pair.
      ++i;  // an escaped ampersand
    } else if (c.isLetterOrNumber() && c.toLower() != taken.toLower()) {
      marked.insert(i, u'&');
      break;
    }
  }
  return marked;
}

// Returns the character after the first single ampersand, skipping doubled pairs, or a null QChar
// when nothing is marked; "S&ave && Exit" gives 'a'.
QChar MnemonicOf(const QString& marked) {
  for (qsizetype i = 0; i + 1 < marked.size(); ++i) {
    if (marked[i] != u'&') continue;
    if (marked[i + 1] != u'&') return marked[i + 1];
    ++i;
  }
  return {};
}

}  // namespace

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

  const QString left_marked = WithMnemonic(left_text, QChar());
  left_ = new CSkinnedButton(factor, this);
  left_->setText(left_marked);
  left_->setObjectName(QStringLiteral("leftSoftKey"));
  right_ = new CSkinnedButton(factor, this);
  // The right key skips the left key's letter so the two Alt shortcuts differ; a left text with no
  // letter yields a null QChar, leaving the right key its own first letter.
  right_->setText(WithMnemonic(right_text, MnemonicOf(left_marked)));
  right_->setObjectName(QStringLiteral("rightSoftKey"));
  for (CSkinnedButton* key : {left_, right_}) {
    key->setFocusPolicy(Qt::TabFocus);
    key->setMinimumHeight(26 * factor);
  }

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4 * factor, 0, 4 * factor, 0);
  layout->addWidget(left_, 1);
  layout->addWidget(right_, 1);

  // Parented to the bar, each shortcut uses Qt's default window context; without auto-repeat, a
  // held key clicks only once.
  for (const auto& [key, button] : {std::pair{Qt::Key_F1, left_}, std::pair{Qt::Key_F2, right_}}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
  }

  connect(left_, &QAbstractButton::clicked, this, [this] { emit Command(left_command_); });
  // The menu is looked up at click time, so SetRightMenu may be called any time after
  // construction.
  connect(right_, &QAbstractButton::clicked, this, [this] {
    if (right_menu_ != nullptr) {
      OpenRightMenu();
    } else {
      emit Command(right_command_);
    }
  });
}

QAbstractButton* CSoftKeyBar::LeftKey() const { return left_; }
QAbstractButton* CSoftKeyBar::RightKey() const { return right_; }

// Places the menu's bottom-right corner on the key's top-right corner: with the key's right edge
// at global x 480, its top at y 600 and a 200 × 150 hint, the menu pops up at (280, 450).
void CSoftKeyBar::OpenRightMenu() {
  const QSize size = right_menu_->sizeHint();
  const QPoint corner = right_->mapToGlobal(QPoint(right_->width(), 0));
  right_menu_->popup(QPoint(corner.x() - size.width(), corner.y() - size.height()));
}

}  // namespace device_app
