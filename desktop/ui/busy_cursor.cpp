/*
 * Pushes the wait cursor over the whole application on construction and pops it on destruction.
 */
#include "desktop/ui/busy_cursor.h"

#include <QApplication>

namespace desktop_ui {

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
// Qt stacks override cursors, so each nested guard undoes only its own.
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace desktop_ui
