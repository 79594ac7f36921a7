// Message boxes of both programs. A box sizes itself to its text alone, so a short
// text under a long caption left the caption cut off in the title bar.
#pragma once

#include <QMessageBox>

namespace shared_widgets {

// Widens |box| so that its caption fits into a title bar beside the window
// manager's buttons, in the box's own font. Call before the box is shown.
void FitCaption(QMessageBox& box);

// Runs a modal box over |owner|'s window with |caption| fitted; returns the button
// pressed. |default_button| is what Enter presses (NoButton: the toolkit's choice).
// Once the box is gone, |owner|'s window is the active one again (ActivateAgain).
QMessageBox::StandardButton ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton default_button = QMessageBox::NoButton);

}  // namespace shared_widgets
