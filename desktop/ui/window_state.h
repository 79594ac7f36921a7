// Where the main window was left: its size, position and maximised state and the
// splitter's position, kept in the toolkit's settings store under the organisation
// and application names set at start-up.
#pragma once

#include <QRect>
#include <QString>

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
// Whether a splitter position was kept from an earlier run: until one is, the tree
// pane takes the width its labels need.
bool HasSavedSplitter();

// The file choosers remember one folder for each kind of file: backups come from one
// place and exports go to another.
enum class FileKind { kImport, kExport };
// The folder of the file last chosen for |kind|, while it still exists; else the
// user's home folder.
QString LastFolder(FileKind kind);
// Keeps the folder of |chosen_file| for the next chooser of |kind|.
void RememberFolder(FileKind kind, const QString& chosen_file);

}  // namespace desktop_ui
