#include "widgets/message_box.h"

#include "widgets/window_focus.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace shared_widgets {
namespace {

// Title bars draw their text bold, and keep an icon and three buttons beside it:
// about seven lines' height in all.
constexpr int kTitleBarExtraLines = 7;

}  // namespace

void FitCaption(QMessageBox& box) {
  QFont title_font = box.font();
  title_font.setBold(true);
  const QFontMetrics metrics(title_font);
  const int wanted = metrics.horizontalAdvance(box.windowTitle()) + kTitleBarExtraLines * metrics.height();
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) {
    box.setMinimumWidth(wanted);
    return;
  }
  // The box fixes its own size from its layout, so the width goes in as a row of
  // empty space across every column.
  const QMargins margins = grid->contentsMargins();
  const int inner = std::max(0, wanted - margins.left() - margins.right());
  grid->addItem(new QSpacerItem(inner, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, caption, text, buttons, owner ? owner->window() : nullptr);
  if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
  FitCaption(box);
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  ActivateAgain(owner);
  return pressed;
}

}  // namespace shared_widgets
