/*
 * Keeps the main window's geometry, its splitter's state and one file-chooser folder per file kind
 * in the default QSettings store, and reads them back. RestoreFrameState is meant to run before
 * the frame is shown. When the stored geometry cannot be restored, it places the frame at a
 * centred three-quarter rectangle; SaveFrameState writes both values for the next start.
 * LastFolder and RememberFolder read and write the same per-kind keys that FolderKey picks.
 */
#include "desktop/ui/window_state.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QSplitter>

namespace desktop_ui {
namespace {

const QString kGeometryKey = QStringLiteral("mainFrame/geometry");
const QString kSplitterKey = QStringLiteral("mainFrame/splitter");

QString FolderKey(FileKind kind) {
  return kind == FileKind::kImport ? QStringLiteral("fileChooser/importFolder")
                                   : QStringLiteral("fileChooser/exportFolder");
}

}  // namespace

QRect FirstStartGeometry(const QRect& available) {
  // Integer division truncates: an area 1366×768 gives 4098/4 = 1024 wide and 2304/4 = 576 high.
  QRect placed(0, 0, available.width() * 3 / 4, available.height() * 3 / 4);
  placed.moveCenter(available.center());
  return placed;
}

void RestoreFrameState(QMainWindow& frame, QSplitter& splitter) {
  const QSettings settings;
  // A saved state that cannot be read counts as none: the window still opens
  // somewhere sensible.
  if (!frame.restoreGeometry(settings.value(kGeometryKey).toByteArray())) {
    // The frame may have no screen yet, so the primary screen is used; with neither, the geometry
    // stays as Qt gave it.
    const QScreen* screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) frame.setGeometry(FirstStartGeometry(screen->availableGeometry()));
  }
  // On the first start the stored value is empty, and the splitter is left as it is.
  splitter.restoreState(settings.value(kSplitterKey).toByteArray());
}

void SaveFrameState(const QMainWindow& frame, const QSplitter& splitter) {
  QSettings settings;
  settings.setValue(kGeometryKey, frame.saveGeometry());
  settings.setValue(kSplitterKey, splitter.saveState());
}

bool HasSavedSplitter() { return QSettings().contains(kSplitterKey); }

QString LastFolder(FileKind kind) {
  const QString kept = QSettings().value(FolderKey(kind)).toString();
  // A folder since removed or unmounted would open the chooser on nothing.
  if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
  // Both a folder never stored and one that no longer exists end up here.
  return QDir::homePath();
}

void RememberFolder(FileKind kind, const QString& chosen_file) {
  // An empty name leaves the folder kept earlier in place.
  if (chosen_file.isEmpty()) return;
  // Only the containing folder is kept: choosing "/home/u/b/x.usms" stores "/home/u/b".
  QSettings().setValue(FolderKey(kind), QFileInfo(chosen_file).absolutePath());
}

}  // namespace desktop_ui
