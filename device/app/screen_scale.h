// The phone's screen scale: layouts are given for a 240 × 320 screen and multiplied by
// the factor, the largest whole number at which the phone-sized window still fits the
// screen's available area, frame included; never less than 1.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace device_app {

// The phone-sized main window: 240 × 320 times the factor.
inline QSize PhoneWindowSize(int factor) { return QSize(240 * factor, 320 * factor); }

// The largest factor at which PhoneWindowSize plus |frame| (what the window manager
// adds around a window) fits into |available|; at least 1.
int ScaleFactor(const QSize& available, const QSize& frame = {});
// The factor of the primary screen's available area, with room for a title bar and
// borders; 1 when there is no screen.
int ScreenScaleFactor();

// |window| moved, and shrunk where it is larger, so that it lies inside |available|.
QRect KeptInside(const QRect& window, const QRect& available);
// The available area of the screen |window| is on, or of the primary screen; empty
// when there is none.
QRect AvailableScreenArea(const QWidget* window);

// Makes the whole program follow |factor|: its default font, so that menus, message
// boxes and tooltips scale, and its style's sizes of check boxes, scroll bars,
// arrows and margins. Call once at start-up, before the first window.
void ApplyScreenScale(int factor);

}  // namespace device_app
