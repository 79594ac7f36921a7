#include "device/app/screen_scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace device_app {

int ScaleFactor(const QSize& screen) { return std::max(1, std::min(screen.width(), screen.height()) / 240); }

int ScreenScaleFactor() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? 1 : ScaleFactor(screen->size());
}

}  // namespace device_app
