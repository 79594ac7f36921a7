// The phone's screen scale: layouts are given for a 240-pixel-wide screen and
// multiplied by the factor, 1 on a 240-pixel screen and 2 on a 480-pixel one.
#pragma once

#include <QSize>

namespace device_app {

// max(1, min(width, height) / 240), integer division.
int ScaleFactor(const QSize& screen);
// The factor of the primary screen; 1 when there is none.
int ScreenScaleFactor();
// The phone-sized main window: 240 × 320 times the factor.
inline QSize PhoneWindowSize(int factor) { return QSize(240 * factor, 320 * factor); }

}  // namespace device_app
