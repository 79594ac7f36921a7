#include "device/app/screen_scale.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace device_app {
namespace {

// The text size of a 240-pixel screen.
constexpr int kBaseFontPixels = 12;

// The toolkit's own style with every size that stands beside text multiplied by the
// factor: check boxes, radio buttons, arrows, scroll bars, icons and menu margins.
class ScaledStyle final : public QProxyStyle {
 public:
  explicit ScaledStyle(int factor) : factor_(factor) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
      case PM_MenuButtonIndicator:
      case PM_ScrollBarExtent:
      case PM_ScrollBarSliderMin:
      case PM_SmallIconSize:
      case PM_ButtonIconSize:
      case PM_ListViewIconSize:
      case PM_MenuHMargin:
      case PM_MenuVMargin:
      case PM_MenuDesktopFrameWidth:
      case PM_CheckBoxLabelSpacing:
      case PM_RadioButtonLabelSpacing:
      case PM_ButtonMargin:
        return base * factor_;
      default:
        return base;
    }
  }

 private:
  int factor_;
};

}  // namespace

int ScaleFactor(const QSize& available, const QSize& frame) {
  const QSize phone = PhoneWindowSize(1);
  const int across = (available.width() - frame.width()) / phone.width();
  const int down = (available.height() - frame.height()) / phone.height();
  return std::max(1, std::min(across, down));
}

int ScreenScaleFactor() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 1;
  // The window manager's frame is known only once a window is shown: a title bar
  // and a border each way, as the style would draw them, stand in for it.
  const QStyle* style = QApplication::style();
  const int border = style ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
  const int title = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
  return ScaleFactor(screen->availableGeometry().size(), QSize(2 * border, title + 2 * border));
}

QRect KeptInside(const QRect& window, const QRect& available) {
  if (available.isEmpty()) return window;
  QRect kept(window.topLeft(), window.size().boundedTo(available.size()));
  kept.moveLeft(std::clamp(kept.left(), available.left(), available.right() + 1 - kept.width()));
  kept.moveTop(std::clamp(kept.top(), available.top(), available.bottom() + 1 - kept.height()));
  return kept;
}

QRect AvailableScreenArea(const QWidget* window) {
  const QScreen* screen = window != nullptr && window->screen() != nullptr ? window->screen()
                                                                          : QGuiApplication::primaryScreen();
  return screen == nullptr ? QRect() : screen->availableGeometry();
}

void ApplyScreenScale(int factor) {
  if (factor > 1) QApplication::setStyle(new ScaledStyle(factor));
  QFont font = QApplication::font();
  font.setPixelSize(kBaseFontPixels * factor);
  QApplication::setFont(font);
}

}  // namespace device_app
