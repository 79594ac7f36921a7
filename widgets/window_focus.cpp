/*
 * Gives focus back to a widget's window after a dialog closes, unless that window is null, hidden
 * or minimised.
 */
#include "widgets/window_focus.h"

#include <QWidget>

namespace shared_widgets {

void ActivateAgain(QWidget* widget) {
  QWidget* window = widget ? widget->window() : nullptr;
  if (window == nullptr || !window->isVisible() || window->isMinimized()) return;
  window->raise();
  window->activateWindow();
}

}  // namespace shared_widgets
