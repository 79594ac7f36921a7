// A message box is at least as wide as its caption needs, whatever its text.
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>

#include "widgets/message_box.h"

// Checks FitCaption on shown boxes. The box must be at least as wide as its bold caption plus four
// line heights, with short text, empty text and a long caption. A box whose text is already wider
// must keep the width it would have without FitCaption.
class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void captionFitsBesideTheButtons_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("short text") << "Quillbright Chatledger v3.1" << "Import Completed.";
    QTest::newRow("empty text") << "Quillbright Parcelkeep v3.1" << "";
    QTest::newRow("long caption") << QString(40, u'W') << "OK";
  }

  void captionFitsBesideTheButtons() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok);
    shared_widgets::FitCaption(box);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The test asks for four line heights, fewer than the seven FitCaption adds, so it does not
    // depend on the exact margins subtracted from the spacer.
    QVERIFY2(box.width() >= metrics.horizontalAdvance(caption) + 4 * metrics.height(),
             qPrintable(QStringLiteral("%1 px").arg(box.width())));
  }

  void longTextStillDecidesWhenWider() {
    const QString text(300, u'x');
    QMessageBox plain(QMessageBox::Information, QStringLiteral("C"), text, QMessageBox::Ok);
    QMessageBox fitted(QMessageBox::Information, QStringLiteral("C"), text, QMessageBox::Ok);
    shared_widgets::FitCaption(fitted);
    plain.show();
    fitted.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fitted));
    // The 300-character text needs more width than the caption "C", so the added spacer row must
    // leave the width unchanged.
    QCOMPARE(fitted.width(), plain.width());
  }
};

QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
