// Which window is active once a dialog closes is the window manager's choice, and some
// choose a window that is already gone (a result box and the progress window under it
// closing together), which leaves the keyboard nowhere until the user clicks.
#pragma once

class QWidget;

namespace shared_widgets {

// Raises |widget|'s window and makes it the active one, when it is shown and not
// minimised; nothing for null.
void ActivateAgain(QWidget* widget);

}  // namespace shared_widgets
