// The skinned surfaces: a form's surface behind its labels, the paging buttons'
// frame while pressed, and the labels' text attributes.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include "desktop/ui/paging_bar.h"
#include "desktop/ui/skinned_form.h"
#include "desktop/ui/skinned_form_button.h"
#include "desktop/ui/skinned_form_label.h"

namespace desktop_ui {
namespace {

// A form with a tiled two-colour bitmap and one label in its middle.
class TiledForm final : public QWidget {
 public:
  // A 4x4 red tile with its top-left 2x2 quarter green, tiled over the form. The label covers x
  // 10..69 and y 10..39.
  TiledForm() {
    QPixmap tile(4, 4);
    tile.fill(Qt::red);
    QPainter painter(&tile);
    painter.fillRect(0, 0, 2, 2, Qt::green);
    painter.end();
    surface.SetBackgroundBitmap(tile, true);
    label = new CTransLabel(QStringLiteral("."), this);
    label->setGeometry(10, 10, 60, 30);
  }
  // The tiled surface's colour at p: green only where both coordinates modulo 4 are 0 or 1. For
  // example (50,12) is red and (61,13) is green.
  QColor Expected(QPoint p) const { return (p.x() % 4 < 2 && p.y() % 4 < 2) ? Qt::green : Qt::red; }

  CTransForm surface;
  CTransLabel* label;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    // Only the damaged rectangle is copied; the surface rebuilds itself when the form's size
    // changes.
    surface.Paint(painter, event->rect(), size());
  }
};

class SkinTest final : public QObject {
  Q_OBJECT

 private slots:
  void LabelShowsTheFormsBitmapBehindItsText() {
    TiledForm form;
    // 157x93 is not a multiple of the tile, so the last row and column of tiles are cut. Its
    // corner (156,0) is green, while 100x60 gives (99,0) red.
    for (const QSize size : {QSize(100, 60), QSize(157, 93)}) {
      form.resize(size);
      const QImage image = form.grab().toImage();
      // The label's right half holds no glyph: only the surface can be there.
      for (const QPoint p : {QPoint(50, 12), QPoint(61, 13), QPoint(69, 38), QPoint(size.width() - 1, 0)}) {
        QCOMPARE(image.pixelColor(p), form.Expected(p));
      }
    }
  }

  void PressedPagingButtonSwapsItsFrame() {
    CPagingBar bar;
    bar.resize(500, CPagingBar::kHeight);
    CTransBtn* button = bar.Button(kIdNextPageButton);
    const QColor light(255, 255, 255);
    const QColor dark(113, 111, 100);
    // The top-left pixel shows the top/left edge colour and the bottom-right pixel shows the
    // bottom/right one.
    const auto corners = [button] {
      const QImage image = button->grab().toImage();
      return std::pair(image.pixelColor(0, 0), image.pixelColor(button->width() - 1, button->height() - 1));
    };
    QCOMPARE(corners(), std::pair(light, dark));
    button->setDown(true);
    // While down, the three-D frame's colours swap; releasing restores them.
    QCOMPARE(corners(), std::pair(dark, light));
    button->setDown(false);
    QCOMPARE(corners(), std::pair(light, dark));
  }

  // Height and slant are set after family and bold, and must keep both.
  void FontHeightStartsFromTheLabelsFont() {
    CTransLabel label(QStringLiteral("0 /  0"));
    QFont font = label.font();
    font.setFamily(QStringLiteral("Serif"));
    font.setBold(true);
    label.setFont(font);
    label.SetFontHeight(20);
    label.SetItalic(true);
    QCOMPARE(label.font().pixelSize(), 20);
    QVERIFY(label.font().bold());
    QVERIFY(label.font().italic());
    QCOMPARE(label.font().family(), font.family());
  }

  void MeasuredTextCarriesItsMargin() {
    CTransLabel label(QStringLiteral("Quillbright Parcelkeep"));
    const QFontMetrics metrics(label.font());
    const int width = metrics.horizontalAdvance(label.text());
    // The default margin is 3 each way; an 800x640 form gives 0.0125*800 = 10 and 0.009375*640 =
    // 6.
    QCOMPARE(label.MeasureText(), QSize(width + 3, metrics.height() + 3));
    QCOMPARE(label.MeasureText(QSize(800, 640)), QSize(width + 10, metrics.height() + 6));
  }
};

}  // namespace
}  // namespace desktop_ui

QTEST_MAIN(desktop_ui::SkinTest)
#include "skin_test.moc"
