// Where the main window was left: its size, position and maximised state and the
// splitter's position, kept in the toolkit's settings store under the organisation
// and application names set at start-up.
#pragma once

#include <QRect>

class QMainWindow;
class QSplitter;

namespace desktop_ui {

// The frame's place on the first start: three quarters of the screen's available
// area each way, centred in it.
QRect FirstStartGeometry(const QRect& available);

// Puts |frame| and |splitter| where they were when last saved; on the first start,
// the frame at FirstStartGeometry of its screen and the splitter as it is. Call
// before the frame is shown.
void RestoreFrameState(QMainWindow& frame, QSplitter& splitter);
// Remembers both for the next start.
void SaveFrameState(const QMainWindow& frame, const QSplitter& splitter);

}  // namespace desktop_ui
