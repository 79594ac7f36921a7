// Message boxes of both programs. A box sizes itself to its text alone, so a short
// text under a long caption left the caption cut off in the title bar.
#pragma once

#include <QMessageBox>

namespace shared_widgets {

// Widens |box| so that its caption fits into a title bar beside the window
// manager's buttons, in the box's own font. Call before the box is shown.
void FitCaption(QMessageBox& box);

// Runs a modal box over |owner| with |caption| fitted; returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace shared_widgets
